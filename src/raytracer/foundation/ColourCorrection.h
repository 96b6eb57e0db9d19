/*
 * Declares an abstract set of colour conversions and one final implementation that passes colours
 * through. Callers work with the base class, so the correction in use can be swapped without
 * changing them. All eight operations are pure virtual and const: a new correction has to supply
 * each of them, and cannot alter its ordinary members while converting.
 */
#pragma once

#include "foundation/Colour.h"

namespace Orvex::ColourCorrection {

// Base of every colour correction; the operation order is fixed.
class ColourCorrectionManager {
public:
    // Virtual, so that a correction can be deleted through a base pointer.
    virtual ~ColourCorrectionManager() = default;
    virtual Colour CorrectForDisplay(const Colour& c) const = 0;
    virtual Colour CorrectForOutput(const Colour& c) const = 0;
    // Takes stored bytes rather than floats, so an implementation also does the scaling to 0..1
    // here.
    virtual Colour DecodeBytes(const Colour8& c) const = 0;
    virtual Colour LineariseInput(const Colour& c) const = 0;
    virtual Colour EncodeInput(const Colour& c) const = 0;
    virtual float GetInputGamma() const = 0;
    virtual float GetGamma() const = 0;
    // other may be of any derived type, so an implementation must settle the type before comparing
    // parameters.
    virtual bool Equals(const ColourCorrectionManager& other) const = 0;
};

// The identity correction.
class DefaultColourCorrection final : public ColourCorrectionManager {
public:
    Colour CorrectForDisplay(const Colour& c) const override;
    Colour CorrectForOutput(const Colour& c) const override;
    Colour DecodeBytes(const Colour8& c) const override;
    Colour LineariseInput(const Colour& c) const override;
    Colour EncodeInput(const Colour& c) const override;
    float GetInputGamma() const override;
    float GetGamma() const override;
    bool Equals(const ColourCorrectionManager& other) const override;
};

} // namespace Orvex::ColourCorrection
