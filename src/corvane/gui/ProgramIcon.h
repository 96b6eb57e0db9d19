#pragma once
// The program's icon, from its built-in picture: the frame's icon and the About box's picture.
#include <wx/bitmap.h>

namespace Orvex {

// An invalid bitmap when the picture cannot be decoded.
wxBitmap ProgramIconBitmap();

}  // namespace Orvex
