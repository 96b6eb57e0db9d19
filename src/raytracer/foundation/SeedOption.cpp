#include "foundation/SeedOption.h"

namespace Orvex {

namespace {

// Written once at start-up, before the render thread exists.
std::optional<std::uint32_t> seedOption;

}  // namespace

std::optional<std::uint32_t> GetSeedOption()
{
    return seedOption;
}

void SetSeedOption(std::optional<std::uint32_t> seed)
{
    seedOption = seed;
}

}  // namespace Orvex
