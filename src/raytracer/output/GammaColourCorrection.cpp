/*
 * Applies power curves to colours: display and output correction use the reciprocal of their
 * gamma, while linearising input uses the input gamma itself and EncodeInput reverses it. The
 * constructor tabulates the input curve for the 256 byte values, so DecodeBytes needs no pow.
 */
#include "output/GammaColourCorrection.h"

#include "scene/ColourOperations.h"

#include <cmath>

namespace Orvex::ColourCorrection {

void FillGammaTable(std::array<float, 256>& table, float gamma)
{
    for (int i = 0; i < 256; ++i)
        table[i] = std::pow(static_cast<float>(i) * kByteToUnit, gamma);
}

GammaColourCorrection::GammaColourCorrection(float displayGamma, float inputGamma, float outputGamma)
    : displayGamma_(displayGamma), inputGamma_(inputGamma), outputGamma_(outputGamma)
{
    FillGammaTable(inputTable_, inputGamma);
}

Colour GammaColourCorrection::CorrectForDisplay(const Colour& c) const
{
    return ColourPowClamped(c, 1.0f / displayGamma_);
}

Colour GammaColourCorrection::CorrectForOutput(const Colour& c) const
{
    return ColourPowClamped(c, 1.0f / outputGamma_);
}

Colour GammaColourCorrection::DecodeBytes(const Colour8& c) const
{
    // Alpha bypasses the curve: with an input gamma of 2.2, byte 128 gives about 0.22 as a colour
    // but about 0.50 as alpha.
    return {inputTable_[c.r], inputTable_[c.g], inputTable_[c.b], c.a * kByteToUnit};
}

Colour GammaColourCorrection::LineariseInput(const Colour& c) const
{
    return ColourPowClamped(c, inputGamma_);
}

Colour GammaColourCorrection::EncodeInput(const Colour& c) const
{
    return ColourPowClamped(c, 1.0f / inputGamma_);
}

bool GammaColourCorrection::Equals(const ColourCorrectionManager& other) const
{
    if (&other == this)
        return true;
    const auto* gamma = dynamic_cast<const GammaColourCorrection*>(&other);
    // The table need not be compared, since it is derived from inputGamma_ alone.
    return gamma != nullptr && gamma->displayGamma_ == displayGamma_ && gamma->inputGamma_ == inputGamma_ &&
           gamma->outputGamma_ == outputGamma_;
}

} // namespace Orvex::ColourCorrection
