/*
 * Samples a basis function on a regular grid of angles, encodes sign and magnitude as a colour,
 * and passes the finished image to the saver, whose result it returns.
 */
#include "output/PlotSphericalHarmonic.h"

#include "foundation/SphericalHarmonics.h"
#include "foundation/StringConversions.h"
#include "output/ImageSaving.h"

#include <numbers>

namespace Orvex {

bool PlotSphericalHarmonic(int l, int m, const std::string& file, int columns, int rows, int flags)
{
    // Checked before the casts, which would turn a negative size into a huge unsigned one.
    if (columns <= 0 || rows <= 0)
        return false;
    Image image(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows));
    constexpr float pi = std::numbers::pi_v<float>;
    for (int i = 0; i < rows; ++i) {
        const float theta = static_cast<float>(i) * pi / static_cast<float>(rows);
        for (int j = 0; j < columns; ++j) {
            const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(columns);
            const float v = SHBasis(l, m, theta, phi, flags);
            // A NaN fails both comparisons and is painted like 0.
            image.GetPixel(static_cast<std::uint64_t>(j), static_cast<std::uint64_t>(i)) =
                v > 0.0f ? Colour(0.0f, v, 0.0f, 1.0f) : v < 0.0f ? Colour(-v, 0.0f, 0.0f, 1.0f) : Colour(0, 0, 1, 1);
        }
    }
    return SaveImageByExtension(FromUtf8(file), image, false, nullptr);
}

} // namespace Orvex
