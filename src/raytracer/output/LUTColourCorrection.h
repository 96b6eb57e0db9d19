#pragma once
// Display colour correction by three per-channel tables read from a LUT file.
#include "foundation/ColourCorrection.h"
#include "output/LutFile.h"

#include <string>

namespace Orvex::ColourCorrection {

class LUTColourCorrection final : public ColourCorrectionManager {
public:
    // Throws LutLoadError.
    explicit LUTColourCorrection(std::wstring file);

    // r, g and b clamped to [0, 1] and looked up in their tables; alpha kept.
    Colour CorrectForDisplay(const Colour& c) const override;
    Colour CorrectForOutput(const Colour& c) const override { return c; }
    Colour DecodeBytes(const Colour8& c) const override;
    Colour LineariseInput(const Colour& c) const override { return c; }
    Colour EncodeInput(const Colour& c) const override { return c; }
    float GetInputGamma() const override { return 1.0f; }
    float GetGamma() const override { return 1.0f; }
    // Only the very same object: a file may change between two loads.
    bool Equals(const ColourCorrectionManager& other) const override { return &other == this; }

    const std::wstring& GetFile() const { return file_; }
    const LutTables& GetTables() const { return tables_; }

private:
    std::wstring file_;
    LutTables tables_;
};

} // namespace Orvex::ColourCorrection
