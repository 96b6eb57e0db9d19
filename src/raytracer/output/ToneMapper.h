#pragma once
// Tone mappers: a linear colour of any brightness to the colour shown. Immutable once built.
#include "foundation/Colour.h"

#include <span>

namespace Orvex {

class ToneMapper {
public:
    virtual Colour Map(const Colour& c) const = 0;
    // 0 identity, 1 simple, 2 better.
    virtual int GetType() const = 0;
    virtual ~ToneMapper() = default;
};

class IdentityToneMapper final : public ToneMapper {
public:
    Colour Map(const Colour& c) const override { return c; }
    int GetType() const override { return 0; }
};

// r, g and b divided by exp(exposure).
class SimpleToneMapper final : public ToneMapper {
public:
    explicit SimpleToneMapper(float exposure);
    Colour Map(const Colour& c) const override;
    int GetType() const override { return 1; }
    float GetScale() const { return scale_; }

private:
    float scale_;
};

// The HSV value v becomes v / (v + exp(exposure)); hue and saturation are kept.
class BetterToneMapper final : public ToneMapper {
public:
    explicit BetterToneMapper(float exposure);
    Colour Map(const Colour& c) const override;
    int GetType() const override { return 2; }
    float GetScale() const { return scale_; }
    // Map of each colour of in, written to out (as many), four lanes at a time.
    void MapRow(std::span<const Colour> in, Colour* out) const;

private:
    float scale_;
};

} // namespace Orvex
