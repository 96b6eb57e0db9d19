#pragma once
// The colour correction of displayed and saved images. Read and replaced only under the
// framebuffer lock (GetFramebufferLock).
#include "foundation/ColourCorrection.h"

#include <memory>

namespace Orvex {

// None until the image pipeline installs its start-up correction.
ColourCorrection::ColourCorrectionManager* GetGlobalColourCorrection();
// The previous correction is destroyed.
void SetGlobalColourCorrection(std::unique_ptr<ColourCorrection::ColourCorrectionManager> correction);

} // namespace Orvex
