/*
 * Adapts a std::iostream to the four callbacks through which FreeImage does its input and output.
 * The handle is the stream's address, so the stream must outlive the calls made with it. A failure
 * is reported in the return value and then cleared from the stream, because a state bit left set
 * would make later calls fail as well.
 */
#include "platform/FreeImageStreamIO.h"

#include <iostream>

namespace platform {
namespace {

// The cast back from void* is valid only for a handle made from a std::iostream pointer, as
// StreamHandle makes it.
std::iostream& StreamOf(fi_handle handle) { return *static_cast<std::iostream*>(handle); }

unsigned Read(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  std::iostream& stream = StreamOf(handle);
  if (size == 0) return 0;
  stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size) * count);
  const std::streamsize got = stream.gcount();
  stream.clear();
  // Counts whole items: 10 bytes read with a size of 4 give 2.
  return static_cast<unsigned>(got / size);
}

unsigned Write(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  std::iostream& stream = StreamOf(handle);
  if (size == 0) return 0;
  // The stream does not tell how much it wrote, so the count comes from how far the write position
  // moved.
  const std::streampos before = stream.tellp();
  stream.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(size) * count);
  const std::streampos after = stream.tellp();
  const bool good = stream.good();
  stream.clear();
  if (!good || before < 0 || after < 0) return 0;
  return static_cast<unsigned>((after - before) / size);
}

int Seek(fi_handle handle, long offset, int origin) {
  std::iostream& stream = StreamOf(handle);
  const std::ios_base::seekdir direction =
      origin == SEEK_SET ? std::ios_base::beg : origin == SEEK_CUR ? std::ios_base::cur : std::ios_base::end;
  // Both positions move together: FreeImage reads back what it wrote (TIFF directories).
  stream.seekg(offset, direction);
  stream.seekp(stream.tellg());
  const bool good = stream.good();
  stream.clear();
  return good ? 0 : -1;
}

long Tell(fi_handle handle) {
  std::iostream& stream = StreamOf(handle);
  const std::streampos position = stream.tellp();
  stream.clear();
  return static_cast<long>(position);
}

}  // namespace

FreeImageIO StreamFreeImageIO() { return FreeImageIO{Read, Write, Seek, Tell}; }

}  // namespace platform
