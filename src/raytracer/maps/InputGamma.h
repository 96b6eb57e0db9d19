#pragma once

namespace Orvex {

// The input gamma of the active colour correction, read under the framebuffer lock; 1 when
// none is installed.
float CurrentInputGamma();

} // namespace Orvex
