/*
 * Implements the correction that changes nothing: float colours come back as given and both gammas
 * are 1, so only DecodeBytes computes anything.
 */
#include "foundation/ColourCorrection.h"

#include <typeinfo>

namespace Orvex::ColourCorrection {

Colour DefaultColourCorrection::CorrectForDisplay(const Colour& c) const { return c; }
Colour DefaultColourCorrection::CorrectForOutput(const Colour& c) const { return c; }
Colour DefaultColourCorrection::LineariseInput(const Colour& c) const { return c; }
Colour DefaultColourCorrection::EncodeInput(const Colour& c) const { return c; }

Colour DefaultColourCorrection::DecodeBytes(const Colour8& c) const
{
    // Scales bytes linearly to 0..1, with 128 giving about 0.502; no gamma curve is applied.
    return {c.r * kByteToUnit, c.g * kByteToUnit, c.b * kByteToUnit, c.a * kByteToUnit};
}

float DefaultColourCorrection::GetInputGamma() const { return 1.0f; }
float DefaultColourCorrection::GetGamma() const { return 1.0f; }

bool DefaultColourCorrection::Equals(const ColourCorrectionManager& other) const
{
    // typeid on a reference yields the object's dynamic type. The class has no state, so the same
    // type means equal.
    return typeid(other) == typeid(DefaultColourCorrection);
}

} // namespace Orvex::ColourCorrection
