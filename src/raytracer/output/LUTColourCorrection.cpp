#include "output/LUTColourCorrection.h"

#include "foundation/StringConversions.h"
#include "foundation/TableLookup.h"

namespace Orvex::ColourCorrection {

namespace {

float Unit(float x)
{
    const float capped = x >= 1.0f ? 1.0f : x;
    return capped > 0.0f ? capped : 0.0f;
}

} // namespace

LUTColourCorrection::LUTColourCorrection(std::wstring file)
    : file_(std::move(file)), tables_(LoadLutFile(ToUtf8(file_)))
{
}

Colour LUTColourCorrection::CorrectForDisplay(const Colour& c) const
{
    return {PiecewiseLinearLookup(tables_.red, Unit(c.r)), PiecewiseLinearLookup(tables_.green, Unit(c.g)),
            PiecewiseLinearLookup(tables_.blue, Unit(c.b)), c.a};
}

Colour LUTColourCorrection::DecodeBytes(const Colour8& c) const
{
    return LineariseInput({c.r * kByteToUnit, c.g * kByteToUnit, c.b * kByteToUnit, c.a * kByteToUnit});
}

} // namespace Orvex::ColourCorrection
