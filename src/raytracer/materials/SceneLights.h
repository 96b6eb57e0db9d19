#pragma once
// The lights that lit materials gather: the scene's light list, in the order lights were added.
#include <span>

namespace Orvex {

class Light;

std::span<const Light* const> GetSceneLights();

} // namespace Orvex
