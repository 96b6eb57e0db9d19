#include "framebuffer/MortonOrder.h"

#include "foundation/FastMath.h"

#include <array>
#include <bit>

namespace Orvex {

namespace {

// trunc(scaled) within [0, size), as a float position that rounds onto an edge is filed.
std::uint32_t PixelIndex(float scaled, std::uint32_t size)
{
    if (!(scaled >= 0.0f))
        return 0;
    return scaled >= static_cast<float>(size) ? size - 1 : static_cast<std::uint32_t>(scaled);
}

struct Keyed {
    std::uint32_t key;
    Vector2 position;
};

} // namespace

void SortByPixelMortonCode(std::vector<Vector2>& positions, std::uint32_t width, std::uint32_t height)
{
    if (positions.size() < 2 || width == 0 || height == 0)
        return;
    std::vector<Keyed> items(positions.size()), sorted(positions.size());
    std::uint32_t highest = 0;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector2& p = positions[i];
        const std::uint32_t x = PixelIndex(p.x * w, width);
        const std::uint32_t y = height - 1 - PixelIndex(p.y * h, height);
        items[i] = {MortonInterleave16(x, y), p};
        highest |= items[i].key;
    }
    // Least significant byte first; each pass is stable, and bytes above the highest key's
    // are all zero.
    const int bytes = (std::bit_width(highest) + 7) / 8;
    for (int pass = 0; pass < bytes; ++pass) {
        const int shift = 8 * pass;
        std::array<std::size_t, 257> starts{};
        for (const Keyed& item : items)
            ++starts[((item.key >> shift) & 0xFFu) + 1];
        for (std::size_t d = 1; d < starts.size(); ++d)
            starts[d] += starts[d - 1];
        for (const Keyed& item : items)
            sorted[starts[(item.key >> shift) & 0xFFu]++] = item;
        items.swap(sorted);
    }
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = items[i].position;
}

} // namespace Orvex
