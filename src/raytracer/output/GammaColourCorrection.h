#pragma once
// Power-law colour correction with separate display, input and output gammas.
#include "foundation/ColourCorrection.h"

#include <array>

namespace Orvex::ColourCorrection {

class GammaColourCorrection final : public ColourCorrectionManager {
public:
    GammaColourCorrection(float displayGamma, float inputGamma, float outputGamma);

    Colour CorrectForDisplay(const Colour& c) const override;
    Colour CorrectForOutput(const Colour& c) const override;
    // The bytes of 0xRRGGBBAA: colour bytes through the input-gamma table, alpha / 255.
    Colour DecodeBytes(const Colour8& c) const override;
    Colour LineariseInput(const Colour& c) const override;
    Colour EncodeInput(const Colour& c) const override;
    float GetInputGamma() const override { return inputGamma_; }
    float GetGamma() const override { return displayGamma_; }
    float GetOutputGamma() const { return outputGamma_; }
    bool Equals(const ColourCorrectionManager& other) const override;

private:
    float displayGamma_;
    float inputGamma_;
    float outputGamma_;
    std::array<float, 256> inputTable_;
};

// entry i = pow(i / 255, gamma).
void FillGammaTable(std::array<float, 256>& table, float gamma);

} // namespace Orvex::ColourCorrection
