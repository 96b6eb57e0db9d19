#pragma once
// The "seed" command-line option as the engine reads it: present only when the command
// line gave one, so that renders repeat; every seed comes from the clock otherwise.
#include <cstdint>
#include <optional>

namespace Orvex {

// Absent until the application stores the option (so absent during static initialisation).
std::optional<std::uint32_t> GetSeedOption();
void SetSeedOption(std::optional<std::uint32_t> seed);

}  // namespace Orvex
