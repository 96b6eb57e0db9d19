/*
 * Takes the framebuffer lock itself, a plain std::mutex, so a thread that already holds it must
 * not call in here.
 */
#include "maps/InputGamma.h"

#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

#include <mutex>

namespace Orvex {

float CurrentInputGamma()
{
    const std::lock_guard<std::mutex> hold(GetFramebufferLock());
    const ColourCorrection::ColourCorrectionManager* const correction = GetGlobalColourCorrection();
    return correction != nullptr ? correction->GetInputGamma() : 1.0f;
}

} // namespace Orvex
