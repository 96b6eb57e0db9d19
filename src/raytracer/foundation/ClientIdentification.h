#pragma once
// Texts that identify this program and machine to outside services.
#include <optional>
#include <string>

namespace Orvex {

// The kernel's release (uname), read on the first call and kept.
std::string OsVersionText();

// name "/" version " (Linux " OsVersionText, then "; SketchUp " and the host version when
// one is given, then ")".
std::string ClientIdentification(const std::string& name, const std::string& version,
                                 const std::optional<std::string>& hostVersion);

// The machine's host name; empty when it cannot be read.
std::string GetComputerNameText();

}  // namespace Orvex
