#pragma once
// The warning of a narrowing conversion that did not fit; the caller goes on with the
// converted value.
namespace Orvex {

enum class NumericOverflow { Negative = 1, Positive = 2, Unknown = 3 };

// "Warning: numeric overflow ("<kind>") caught, the render may not look as expected"
void LogNumericOverflow(NumericOverflow kind);

} // namespace Orvex
