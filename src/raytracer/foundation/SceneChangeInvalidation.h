#pragma once

#include <cstdint>

namespace Orvex {

// What a scene change costs the render: bits combined by OR only.
class SceneChangeInvalidation {
public:
    enum Bits : std::int32_t {
        SceneChanged = 0x01,    // restart the render
        LightingChanged = 0x02, // update the GI light powers in place
        DisplayChanged = 0x04,  // re-map the accumulated pixels only
        ExposureChanged = 0x08, // recompute automatic exposure, then re-map
        GIInvalidated = 0x10,   // discard the GI buffer
    };

    constexpr SceneChangeInvalidation(std::int32_t bits = 0) noexcept : bits_(bits) {}

    constexpr SceneChangeInvalidation& operator|=(SceneChangeInvalidation other) noexcept
    {
        bits_ |= other.bits_;
        return *this;
    }
    friend constexpr SceneChangeInvalidation operator|(SceneChangeInvalidation a, SceneChangeInvalidation b) noexcept
    {
        return a |= b;
    }
    friend constexpr bool operator==(SceneChangeInvalidation a, SceneChangeInvalidation b) noexcept = default;

    constexpr std::int32_t GetBits() const noexcept { return bits_; }
    constexpr bool Test(std::int32_t mask) const noexcept { return (bits_ & mask) != 0; }
    constexpr bool IsSceneChanged() const noexcept { return Test(SceneChanged); }
    constexpr bool IsLightingChanged() const noexcept { return Test(LightingChanged); }
    constexpr bool IsGIInvalidated() const noexcept { return Test(GIInvalidated); }
    constexpr bool AffectsLighting() const noexcept { return Test(SceneChanged | LightingChanged | GIInvalidated); }
    constexpr bool IsDisplayOnly() const noexcept { return bits_ == DisplayChanged; }
    constexpr bool IsExposureOnly() const noexcept { return bits_ == ExposureChanged; }
    constexpr bool IsNone() const noexcept { return bits_ == 0; }

private:
    std::int32_t bits_;
};

} // namespace Orvex
