#pragma once

#include <mutex>

namespace Orvex {

// The one engine-wide lock that guards the global colour correction; also taken while
// framebuffer images are built and saved, by exposure and by the texture cache while it makes
// or loads cache files.
std::mutex& GetFramebufferLock();

} // namespace Orvex
