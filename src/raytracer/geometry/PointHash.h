#pragma once
// Content hash of three-float records in the manner of boost's hash_combine, so
// that an unchanged mesh is recognised by the hash of its points and normals.
// Every three-float type hashes alike for the same components.
#include "foundation/Vector.h"

#include <bit>
#include <cstdint>

namespace Orvex {

// Zero of either sign and NaN hash to 0, any other value to its bit pattern.
inline std::uint64_t HashFloat(float v)
{
    return IsZeroComponent(v) ? 0 : static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v));
}

constexpr std::uint64_t HashCombine(std::uint64_t seed, std::uint64_t hash)
{
    return seed ^ (hash + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

template <class V>
std::uint64_t HashPoint(const V& p)
{
    std::uint64_t seed = HashCombine(0, HashFloat(p.x));
    seed = HashCombine(seed, HashFloat(p.y));
    return HashCombine(seed, HashFloat(p.z));
}

template <class V>
std::uint64_t HashVec3(const V& v)
{
    return HashPoint(v);
}

// The point hashes of a sequence folded from seed 0.
template <class Range>
std::uint64_t HashPointRange(const Range& points)
{
    std::uint64_t seed = 0;
    for (const auto& p : points)
        seed = HashCombine(seed, HashPoint(p));
    return seed;
}

} // namespace Orvex
