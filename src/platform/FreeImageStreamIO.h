#pragma once
// FreeImage's I/O procedures over a std::iostream, for FreeImage_SaveToHandle and
// FreeImage_LoadFromHandle with the stream's address as the handle.
#include <FreeImage.h>

#include <iosfwd>

namespace platform {

// read and write return the bytes moved divided by the item size; seek returns 0 when the
// stream was good and -1 otherwise. Every call clears the stream's state afterwards.
FreeImageIO StreamFreeImageIO();

inline fi_handle StreamHandle(std::iostream& stream) { return &stream; }

}  // namespace platform
