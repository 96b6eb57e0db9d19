#include "platform/SocketCancel.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

CancelEvent::CancelEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void CancelEvent::Set() const {
  // The counter is never read, so it stays readable; a full counter is already set.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_.Get(), &one, sizeof one);
}

bool CancelEvent::IsSet() const {
  pollfd probe{fd_.Get(), POLLIN, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & POLLIN) != 0;
}

}  // namespace platform
