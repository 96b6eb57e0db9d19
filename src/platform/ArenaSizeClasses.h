#pragma once
// Block size classes of the arena, in 16-byte units: every unit count up to 16, then
// four classes per doubling up to 64 KiB, so a block wastes at most a quarter of itself.
#include <bit>
#include <cstddef>

namespace platform {

inline constexpr std::size_t kArenaUnit = 16;
inline constexpr std::size_t kArenaLargestClassBytes = 64 * 1024;
inline constexpr unsigned kArenaSizeClassCount = 47;

// The smallest class whose blocks hold `bytes` (header included); bytes <= 64 KiB.
constexpr unsigned ArenaSizeClassOf(std::size_t bytes)
{
    const std::size_t units = bytes <= 2 * kArenaUnit ? 2 : (bytes + kArenaUnit - 1) / kArenaUnit;
    if (units <= 16)
        return static_cast<unsigned>(units - 2);
    const unsigned octave = static_cast<unsigned>(std::bit_width(units - 1)) - 1;  // >= 4
    const unsigned shift = octave - 2;
    const std::size_t quarters = (units + (std::size_t{1} << shift) - 1) >> shift;  // 5 .. 8
    return 14 + (octave - 4) * 4 + static_cast<unsigned>(quarters - 4);
}

constexpr std::size_t ArenaSizeClassBytes(unsigned sizeClass)
{
    if (sizeClass <= 14)
        return (sizeClass + 2) * kArenaUnit;
    const unsigned k = sizeClass - 15;
    const unsigned octave = 4 + k / 4;
    return ((5 + k % 4) << (octave - 2)) * kArenaUnit;
}

static_assert(ArenaSizeClassOf(kArenaLargestClassBytes) == kArenaSizeClassCount - 1);
static_assert(ArenaSizeClassBytes(kArenaSizeClassCount - 1) == kArenaLargestClassBytes);

}  // namespace platform
