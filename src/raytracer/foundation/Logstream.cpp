#include "foundation/Logstream.h"

#include "foundation/FileSystemPath.h"

namespace Orvex {

Logstream::Logstream() : std::ostream(nullptr), lines(filter, file) {}

Logstream::~Logstream() = default;

void Logstream::OpenFile(const std::wstring& path) {
  exceptions(std::ios_base::goodbit);
  if (file.is_open()) file.close();
  // A failed open (also of a path that cannot name a file exactly) leaves the file in its fail
  // state, so its writes are dropped.
  file.open(FileSystemPathOrEmpty(path), std::ios_base::out | std::ios_base::trunc);
  // Attaching the buffer clears the bad state left by earlier writes.
  rdbuf(&lines);
}

boost::signals2::connection Logstream::Connect(const TextSignal::slot_type& slot) {
  return filter.Connect(slot);
}

Logstream& GetLogstream() {
  static Logstream stream;
  return stream;
}

}  // namespace Orvex
