#pragma once
// How much memory the framebuffer's samples may take, in bytes.
#include <cstdint>
#include <optional>

namespace Orvex {

class RenderSettings;

// The limit for the "samplemem" option in megabytes, when given, and the settings' trace
// options: 0 while the render does not update automatically or always retraces; else the option;
// else by the sample memory mode: 2 its megabytes, 1 none, 0 the automatic limit (logged), any
// other `current`.
std::optional<std::uint64_t> SampleMemoryLimit(const RenderSettings& settings, std::optional<std::int32_t> megabytes,
                                               std::optional<std::uint64_t> current);

} // namespace Orvex
