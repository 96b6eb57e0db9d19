/*
 * Keeps the throw for a bad slot outside the holder templates.
 */
#include "maps/MapHolder.h"

namespace Orvex::detail {

void ThrowMapSlotOutOfRange()
{
    throw std::out_of_range("array<>: index out of range");
}

} // namespace Orvex::detail
