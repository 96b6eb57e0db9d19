#pragma once
#include "foundation/Colour.h"
#include "interface/commands/FieldBlocks.h"

namespace Orvex {

// A colour as a message carries it.
constexpr Colour ToColour(const Interface::Colour& c)
{
    return {c.r, c.g, c.b, c.a};
}

} // namespace Orvex
