/*
 * Composes the identification text from the caller's name and versions and the kernel release, and
 * passes on the host name.
 */
#include "foundation/ClientIdentification.h"

#include "platform/SystemInfo.h"

namespace Orvex {

std::string OsVersionText() {
  // The static is initialised once, even with concurrent first calls. A failed query is kept as an
  // empty string and not retried.
  static const std::string text = [] {
    const auto kernel = platform::QueryKernel();
    return kernel ? kernel->release : std::string();
  }();
  return text;
}

std::string ClientIdentification(const std::string& name, const std::string& version,
                                 const std::optional<std::string>& hostVersion) {
  // Name "app", version "2" and release "6.1" with no host version give "app/2 (Linux 6.1)".
  std::string text = name + "/" + version + " (Linux " + OsVersionText();
  if (hostVersion) text += "; SketchUp " + *hostVersion;
  return text + ")";
}

std::string GetComputerNameText() { return platform::HostName(); }

}  // namespace Orvex
