#pragma once
// The warning of a narrowing conversion that did not fit; the caller goes on with the
// converted value.
#include <cstdint>

namespace Orvex {

enum class NumericOverflow { Negative = 1, Positive = 2, Unknown = 3 };

// "Warning: numeric overflow ("<kind>") caught, the render may not look as expected"
void LogNumericOverflow(NumericOverflow kind);

// The value narrowed to 32 bits, the overflow logged when it does not fit.
std::uint32_t Narrow32(std::uint64_t value);
std::int32_t NarrowSigned32(std::uint64_t value);

} // namespace Orvex
