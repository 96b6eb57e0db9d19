#include "output/LUTColourCorrection.h"

#include "foundation/StringConversions.h"
#include "foundation/TableLookup.h"

namespace Orvex::ColourCorrection {

LUTColourCorrection::LUTColourCorrection(std::wstring file)
    : file_(std::move(file)), tables_(LoadLutFile(ToUtf8(file_)))
{
}

Colour LUTColourCorrection::CorrectForDisplay(const Colour& c) const
{
    const Colour unit = ClampColour(c, {0.0f, 0.0f, 0.0f, c.a}, {1.0f, 1.0f, 1.0f, c.a});
    return {PiecewiseLinearLookup(tables_.red, unit.r), PiecewiseLinearLookup(tables_.green, unit.g),
            PiecewiseLinearLookup(tables_.blue, unit.b), c.a};
}

Colour LUTColourCorrection::DecodeBytes(const Colour8& c) const
{
    return LineariseInput({c.r * kByteToUnit, c.g * kByteToUnit, c.b * kByteToUnit, c.a * kByteToUnit});
}

} // namespace Orvex::ColourCorrection
