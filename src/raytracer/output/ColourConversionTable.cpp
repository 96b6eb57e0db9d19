/*
 * Converts colours channel by channel through lookup tables, and compares converters by concrete
 * type and table contents.
 */
#include "output/ColourConversionTable.h"

#include "foundation/TableLookup.h"

namespace Orvex::ColourCorrection {

Colour ColourConversionTableMono::Convert(const Colour& c) const
{
    return {PiecewiseLinearLookup(table_, c.r), PiecewiseLinearLookup(table_, c.g), PiecewiseLinearLookup(table_, c.b),
            c.a};
}

bool ColourConversionTableMono::Equals(const ColourConversionTable& other) const
{
    // A converter of another type is unequal even when it would convert alike, such as an RGB one
    // holding this table three times.
    const auto* mono = dynamic_cast<const ColourConversionTableMono*>(&other);
    return mono != nullptr && mono->table_ == table_;
}

Colour ColourConversionTableRGB::Convert(const Colour& c) const
{
    return {PiecewiseLinearLookup(red_, c.r), PiecewiseLinearLookup(green_, c.g), PiecewiseLinearLookup(blue_, c.b), c.a};
}

bool ColourConversionTableRGB::Equals(const ColourConversionTable& other) const
{
    const auto* rgb = dynamic_cast<const ColourConversionTableRGB*>(&other);
    return rgb != nullptr && rgb->red_ == red_ && rgb->green_ == green_ && rgb->blue_ == blue_;
}

} // namespace Orvex::ColourCorrection
