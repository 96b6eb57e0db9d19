#pragma once
// The cancel event of a socket connection: once set, every wait on it ends at once, for good.
#include "platform/SocketFd.h"

namespace platform {

class CancelEvent {
 public:
  // Throws std::system_error when no event can be made.
  CancelEvent();

  // Safe from any thread; never reset.
  void Set() const;
  bool IsSet() const;
  // Readable (POLLIN) once set: waits poll it beside their own descriptor.
  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
};

}  // namespace platform
