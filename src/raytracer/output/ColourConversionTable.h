#pragma once
// Per-channel curves of texture maps: r, g and b through tables spread over [0, 1] (linear
// interpolation, ends held, an empty table gives 0); alpha kept.
#include "foundation/Colour.h"

#include <vector>

namespace Orvex::ColourCorrection {

class ColourConversionTable {
public:
    virtual ~ColourConversionTable() = default;
    virtual Colour Convert(const Colour& c) const = 0;
    virtual bool Equals(const ColourConversionTable& other) const = 0;
};

// One table for all three channels.
class ColourConversionTableMono final : public ColourConversionTable {
public:
    explicit ColourConversionTableMono(std::vector<float> table) : table_(std::move(table)) {}
    Colour Convert(const Colour& c) const override;
    bool Equals(const ColourConversionTable& other) const override;

private:
    std::vector<float> table_;
};

class ColourConversionTableRGB final : public ColourConversionTable {
public:
    ColourConversionTableRGB(std::vector<float> red, std::vector<float> green, std::vector<float> blue)
        : red_(std::move(red)), green_(std::move(green)), blue_(std::move(blue))
    {
    }
    Colour Convert(const Colour& c) const override;
    bool Equals(const ColourConversionTable& other) const override;

private:
    std::vector<float> red_;
    std::vector<float> green_;
    std::vector<float> blue_;
};

} // namespace Orvex::ColourCorrection
