/*
 * Turns map coordinates into a colour or a bump normal. SampleFiltered makes the footprints usable
 * and picks a filter; the filters go through ToTexelSpace to get columns and rows, and read texels
 * through FetchTexel, which converts them to float colours. Blending therefore happens after
 * colour correction, not on raw bytes. The sampler keeps references to the levels and the map and
 * owns neither, so it has to be used while both are alive, as TextureMap2D does by making one per
 * lookup.
 */
#pragma once
// Filtered lookups in the mip levels of a texture: the texel fetch through the block cache,
// texel space, nearest, bilinear, bicubic, trilinear and anisotropic filters, the level for a
// footprint and the intensity gradient for bumps. Texel centres span the unit square corner to
// corner: u = 0 on column 0, u = 1 on the last column, v = 0 on the bottom row.
#include "foundation/ColourCorrection.h"
#include "maps/ColourMap2D.h"
#include "maps/TextureBlockCache.h"

#include <array>
#include <cmath>

namespace Orvex {

// frac(a) = a - floor(a); a magnitude too large for 32 bits counts as whole.
inline float Fraction(float a) { return a - WrapFloor(a); }

// log2(min(width, height) x footprint), within 0 .. highest; fraction kept.
float MipLevelForFootprint(int width, int height, float footprint, int highest);
// Catmull-Rom weights of the four neighbours for a fraction t clamped to 0 .. 1.
std::array<float, 4> CatmullRomWeights(float t);

// A null correction means plain scaling of the bytes. The float overload ignores the argument,
// which lets the sampler call both in the same way.
inline Colour TexelColour(const Colour8& t, const ColourCorrection::ColourCorrectionManager* correction)
{
    if (correction != nullptr)
        return correction->DecodeBytes(t);
    return {t.r * kByteToUnit, t.g * kByteToUnit, t.b * kByteToUnit, t.a * kByteToUnit};
}
inline Colour TexelColour(const Colour& t, const ColourCorrection::ColourCorrectionManager*) { return t; }

template <class Texel>
class TextureSampler {
public:
    // map gives the wrapping of anisotropic samples and the intensity of the gradient.
    TextureSampler(const LevelSet<Texel>& levels, const ColourCorrection::ColourCorrectionManager* correction,
                   const ColourMap2D& map)
        : levels_(levels), correction_(correction), map_(map)
    {
    }

    int LevelCount() const { return static_cast<int>(levels_.size()); }
    int LevelWidth(int level) const { return static_cast<int>(levels_[level]->Width()); }
    int LevelHeight(int level) const { return static_cast<int>(levels_[level]->Height()); }

    Colour FetchTexel(std::uint32_t x, std::uint32_t y, int level) const
    {
        return TexelColour(levels_[level]->FetchTexel(x, y), correction_);
    }

    // Rows count down from the top while v grows upwards, hence the flip. On a 5 by 5 level, u =
    // 0.25 and v = 0.25 give column 1 and row 3. Whole numbers in u and v are dropped, so the
    // result stays within the level.
    Vector2 ToTexelSpace(float u, float v, int level) const
    {
        return {static_cast<float>(LevelWidth(level) - 1) * Fraction(u),
                static_cast<float>(LevelHeight(level) - 1) * (1.0f - Fraction(v))};
    }

    Colour SampleNearest(float u, float v) const
    {
        const Vector2 p = ToTexelSpace(u, v, 0);
        return FetchTexel(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y), 0);
    }

    Colour SampleBilinear(float u, float v, int level) const
    {
        const Vector2 p = ToTexelSpace(u, v, level);
        const std::uint32_t i = static_cast<std::uint32_t>(p.x);
        const std::uint32_t j = static_cast<std::uint32_t>(p.y);
        const float a = p.x - static_cast<float>(i);
        const float b = p.y - static_cast<float>(j);
        // The right and lower neighbours are held at the last column and row. At v = 0 the
        // position is exactly on the last row, and the row after it doesn't exist; a level one
        // texel wide uses the same column twice.
        const std::uint32_t i1 = ClampColumn(i + 1, level);
        const std::uint32_t j1 = ClampRow(j + 1, level);
        const Colour t00 = FetchTexel(i, j, level);
        const Colour t10 = FetchTexel(i1, j, level);
        const Colour t01 = FetchTexel(i, j1, level);
        const Colour t11 = FetchTexel(i1, j1, level);
        // The weights sum to 1: a = 0.25 and b = 0.5 give 0.375, 0.125, 0.375 and 0.125.
        const float w00 = (1 - a) * (1 - b), w10 = a * (1 - b), w01 = (1 - a) * b, w11 = a * b;
        return {w00 * t00.r + w10 * t10.r + w01 * t01.r + w11 * t11.r,
                w00 * t00.g + w10 * t10.g + w01 * t01.g + w11 * t11.g,
                w00 * t00.b + w10 * t10.b + w01 * t01.b + w11 * t11.b,
                w00 * t00.a + w10 * t10.a + w01 * t01.a + w11 * t11.a};
    }

    // Blends 4 by 4 texels, from one before the position to two after it. The outer weights are
    // negative, so next to a sharp edge the result can go beyond the range of the texels.
    Colour SampleBicubic(float u, float v, int level) const
    {
        const Vector2 p = ToTexelSpace(u, v, level);
        // Signed, because the neighbour before column or row 0 is -1; ClampSigned then repeats the
        // edge texel.
        const std::int64_t i = static_cast<std::int64_t>(p.x);
        const std::int64_t j = static_cast<std::int64_t>(p.y);
        const std::array<float, 4> wx = CatmullRomWeights(p.x - static_cast<float>(i));
        const std::array<float, 4> wy = CatmullRomWeights(p.y - static_cast<float>(j));
        Colour sum{0, 0, 0, 0};
        for (int r = 0; r < 4; ++r) {
            const std::uint32_t row = ClampSigned(j + r - 1, LevelHeight(level));
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t column = ClampSigned(i + c - 1, LevelWidth(level));
                const float w = wy[r] * wx[c];
                const Colour t = FetchTexel(column, row, level);
                sum = {sum.r + w * t.r, sum.g + w * t.g, sum.b + w * t.b, sum.a + w * t.a};
            }
        }
        return sum;
    }

    Colour SampleTrilinear(float u, float v, float level) const
    {
        const auto [l0, l1, f] = LevelPair(level);
        const Colour a = SampleBilinear(u, v, l0);
        // A whole level needs one lookup only. Level 2.25 blends three quarters of level 2 with
        // one quarter of level 3.
        if (l0 == l1)
            return a;
        return Lerp(a, SampleBilinear(u, v, l1), f);
    }

    // Footprints non-negative and finite. Each sample wraps its own copy of the centre.
    Colour SampleAnisotropic(float u, float v, float fu, float fv) const
    {
        const float major = fu >= fv ? fu : fv;
        const float minor = fu >= fv ? fv : fu;
        const float ratio = std::ceil(major / minor);
        // The number of samples follows how stretched the footprint is: 0.5 by 0.125 takes 4. A
        // zero minor side makes the ratio infinite and gives 16, the upper limit; the test also
        // sends NaN there before the cast to int.
        const int n = ratio >= 16.0f || !(ratio == ratio) ? 16 : std::max(1, static_cast<int>(ratio));
        // Splitting the long side among the samples allows a sharper level. With 4 samples over
        // 0.5, each covers 0.125, which on a 256 texel side is 32 texels and level 5 instead of 7.
        const float level =
            MipLevelForFootprint(LevelWidth(0), LevelHeight(0), major / static_cast<float>(n), LevelCount() - 1);
        const int l0 = static_cast<int>(std::floor(level));
        const float f = level - static_cast<float>(l0);
        const int l1 = std::min(l0 + 1, LevelCount() - 1);
        const bool alongU = fu > fv;
        const auto average = [&](int at) {
            Colour sum{0, 0, 0, 0};
            for (int k = 0; k < n; ++k) {
                // Samples start half a footprint before the centre: major 0.5 with n = 4 gives
                // -0.25, -0.125, 0 and 0.125.
                const float offset = -major / 2.0f + static_cast<float>(k) * major / static_cast<float>(n);
                float su = alongU ? u + offset : u;
                float sv = alongU ? v : v + offset;
                // A sample refused by the wrapping adds nothing, yet the sum is still divided by
                // n. It thus counts as transparent black and fades the texture out towards its
                // border.
                if (!map_.WrapUV(su, sv))
                    continue;
                const Colour t = SampleBicubic(su, sv, at);
                sum = {sum.r + t.r, sum.g + t.g, sum.b + t.b, sum.a + t.a};
            }
            const float s = 1.0f / static_cast<float>(n);
            return Colour{sum.r * s, sum.g * s, sum.b * s, sum.a * s};
        };
        const Colour a = average(l0);
        // A whole level skips the second round of up to 16 bicubic lookups.
        if (f == 0.0f)
            return a;
        const Colour b = average(l1);
        return {(1 - f) * a.r + f * b.r, (1 - f) * a.g + f * b.g, (1 - f) * a.b + f * b.b, (1 - f) * a.a + f * b.a};
    }

    // Filter mode 0 trilinear, 1 anisotropic; other modes transparent black.
    Colour SampleFiltered(const MapCoordinates& c, std::int32_t filterMode) const
    {
        const float u = Fraction(c.u);
        const float v = Fraction(c.v);
        // Drops the sign and turns infinite or NaN footprints into 0, which gives
        // SampleAnisotropic the input it requires.
        const auto usable = [](float f) {
            const float m = std::fabs(f);
            return std::isfinite(m) ? m : 0.0f;
        };
        const float fu = usable(c.footprintU);
        const float fv = usable(c.footprintV);
        // Without a footprint there is no area to average, so the full-size level is read with the
        // bicubic filter whatever the filter mode. This also keeps 0 / 0 out of the anisotropic
        // ratio.
        if (fu == 0.0f && fv == 0.0f)
            return SampleBicubic(u, v, 0);
        if (filterMode == 1)
            return SampleAnisotropic(u, v, fu, fv);
        if (filterMode == 0)
            return SampleTrilinear(
                u, v, MipLevelForFootprint(LevelWidth(0), LevelHeight(0), std::max(fu, fv), LevelCount() - 1));
        return {0, 0, 0, 0};
    }

    // Gives the unit normal of the intensity seen as a height field, with slopes measured per
    // texel of the level. Intensities of 0, 0.5 and 1 along a row and no change down the columns
    // give dx = 0.5 and a normal of about (-0.447, 0, 0.894).
    Vector3 GradientBilinear(float u, float v, int level) const
    {
        const Vector2 p = ToTexelSpace(u, v, level);
        const std::uint32_t i = static_cast<std::uint32_t>(p.x);
        const std::uint32_t j = static_cast<std::uint32_t>(p.y);
        const float a = p.x - static_cast<float>(i);
        const float b = p.y - static_cast<float>(j);
        // Two steps ahead are needed for the slope at the next texel. At the last column all three
        // columns coincide, so dx is 0 there.
        const std::uint32_t i1 = ClampColumn(i + 1, level), i2 = ClampColumn(i + 2, level);
        const std::uint32_t j1 = ClampRow(j + 1, level), j2 = ClampRow(j + 2, level);
        const auto I = [&](std::uint32_t x, std::uint32_t y) { return map_.GetIntensity(FetchTexel(x, y, level)); };
        const float i00 = I(i, j), i10 = I(i1, j), i20 = I(i2, j);
        const float i01 = I(i, j1), i11 = I(i1, j1), i21 = I(i2, j1);
        const float i02 = I(i, j2), i12 = I(i1, j2);
        const float cross = i00 - i10 - i01 + i11;
        // This is the bilinear blend of the four neighbouring differences, multiplied out: a = b =
        // 0 leaves i10 - i00, a = 1 with b = 0 leaves i20 - i10, and a = b = 1 leaves i21 - i11.
        // dy does the same down the rows.
        const float dx = (i10 - i00) + (i00 - 2 * i10 + i20) * a + cross * b +
                         (2 * i10 - i00 - i20 - 2 * i11 + i01 + i21) * a * b;
        const float dy = (i01 - i00) + (i00 - 2 * i01 + i02) * b + cross * a +
                         (2 * i01 + i10 - i00 - 2 * i11 - i02 + i12) * a * b;
        const float s = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
        // dy keeps its sign because rows run opposite to v, while x is negated.
        return {-dx * s, dy * s, s};
    }

    Vector3 GradientTrilinear(float u, float v, float level) const
    {
        const auto [l0, l1, f] = LevelPair(level);
        const Vector3 a = GradientBilinear(u, v, l0);
        if (l0 == l1)
            return a;
        const Vector3 b = GradientBilinear(u, v, l1);
        // The blend of two unit normals can be shorter than 1; TextureMap2D::GetGradient
        // normalises it after scaling.
        return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    }

private:
    struct Levels {
        int l0;
        int l1;
        float f;
    };
    // Expects a level from 0 to the last one, as MipLevelForFootprint returns, since the cast
    // rounds down only for non-negative values. A whole level yields l0 twice, which callers take
    // as the sign to skip the second lookup.
    Levels LevelPair(float level) const
    {
        const int l0 = static_cast<int>(level);
        const float f = level - static_cast<float>(l0);
        const int l1 = f != 0.0f ? std::min(l0 + 1, LevelCount() - 1) : l0;
        return {l0, l1, f};
    }

    static Colour Lerp(const Colour& a, const Colour& b, float f)
    {
        return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
    }

    // Limits the upper end only, which is enough for an unsigned column; positions that may be
    // negative go through ClampSigned.
    std::uint32_t ClampColumn(std::uint32_t x, int level) const
    {
        return std::min(x, static_cast<std::uint32_t>(LevelWidth(level) - 1));
    }
    std::uint32_t ClampRow(std::uint32_t y, int level) const
    {
        return std::min(y, static_cast<std::uint32_t>(LevelHeight(level) - 1));
    }
    static std::uint32_t ClampSigned(std::int64_t x, int size)
    {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(x, 0, size - 1));
    }

    const LevelSet<Texel>& levels_;
    // May be null, in which case byte texels are only scaled.
    const ColourCorrection::ColourCorrectionManager* correction_;
    const ColourMap2D& map_;
};

} // namespace Orvex
