#pragma once
// The ten-character build identifier of the log's start lines and the About box, the same that
// the extension module of this build reports.
#include <string_view>

namespace Orvex {

inline constexpr std::string_view BuildIdentifier = CORVANE_BUILD_ID;

} // namespace Orvex
