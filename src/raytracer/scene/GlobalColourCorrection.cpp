/*
 * Owns the current correction in a function-local static. A pointer from the getter ends with the
 * next set, so hold the framebuffer lock while using it.
 */
#include "scene/GlobalColourCorrection.h"

namespace Orvex {

namespace {

std::unique_ptr<ColourCorrection::ColourCorrectionManager>& Slot()
{
    static std::unique_ptr<ColourCorrection::ColourCorrectionManager> correction;
    return correction;
}

} // namespace

ColourCorrection::ColourCorrectionManager* GetGlobalColourCorrection()
{
    return Slot().get();
}

void SetGlobalColourCorrection(std::unique_ptr<ColourCorrection::ColourCorrectionManager> correction)
{
    Slot() = std::move(correction);
}

} // namespace Orvex
