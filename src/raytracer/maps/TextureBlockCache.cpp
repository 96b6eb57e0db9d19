/*
 * Defines the single use clock and the one registry per texel kind, with the explicit
 * instantiations that let other sources link to the same two objects, built during static
 * initialisation.
 */
#include "maps/TextureBlockCache.h"

namespace Orvex {

std::atomic<std::uint32_t>& TextureUseCounter()
{
    static std::atomic<std::uint32_t> counter{0};
    return counter;
}

template <class Texel>
TextureRegistry<Texel>& TextureRegistry<Texel>::Instance()
{
    static TextureRegistry registry;
    return registry;
}

template class TextureRegistry<Colour8>;
template class TextureRegistry<Colour>;

namespace {

// Both registries exist before any texture map does.
[[maybe_unused]] const bool registriesBuilt =
    (TextureRegistry<Colour8>::Instance(), TextureRegistry<Colour>::Instance(), true);

} // namespace

} // namespace Orvex
