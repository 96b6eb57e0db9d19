#include "framebuffer/MortonOrder.h"

#include <array>
#include <bit>

namespace Orvex {

namespace {

// The low 16 bits of v spread to the even bits.
std::uint32_t Spread(std::uint32_t v)
{
    v &= 0xFFFFu;
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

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

std::uint32_t PixelMortonCode(std::uint32_t x, std::uint32_t y)
{
    return Spread(x) | (Spread(y) << 1);
}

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
        items[i] = {PixelMortonCode(x, y), p};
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
