/*
 * Orders ray indices by direction octant with a counting sort, leaving the rays themselves in
 * place.
 */
#include "foundation/PacketShadowRays.h"

#include <array>

namespace Orvex {

void PacketShadowRays::SortByOctant()
{
    const std::size_t count = rays_.size();
    octants_.resize(count);
    std::array<std::uint32_t, 9> starts{};
    for (std::size_t i = 0; i < count; ++i) {
        octants_[i] = static_cast<std::uint8_t>(DirectionOctant(rays_[i].ray.direction));
        // Counting one slot higher makes the running sum give each octant's first position.
        ++starts[octants_[i] + 1u];
    }
    for (std::size_t o = 1; o < starts.size(); ++o)
        starts[o] += starts[o - 1];
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        order_[starts[octants_[i]]++] = static_cast<std::uint32_t>(i);
}

} // namespace Orvex
