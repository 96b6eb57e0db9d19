/*
 * Narrows unsigned 64-bit values by checking the range before the cast, since the cast itself
 * drops high bits silently.
 */
#include "framebuffer/NumericOverflow.h"

#include "foundation/Logstream.h"

#include <limits>

namespace Orvex {

void LogNumericOverflow(NumericOverflow kind)
{
    const char* const text = kind == NumericOverflow::Negative   ? "negative overflow"
                             : kind == NumericOverflow::Positive ? "positive overflow"
                                                                 : "unknown error";
    GetLogstream() << "Warning: numeric overflow (\"" << text << "\") caught, the render may not look as expected"
                   << std::endl;
}

std::uint32_t Narrow32(std::uint64_t value)
{
    if (value > std::numeric_limits<std::uint32_t>::max())
        LogNumericOverflow(NumericOverflow::Positive);
    // The low 32 bits remain, so 4294967296 is logged and returned as 0.
    return static_cast<std::uint32_t>(value);
}

std::int32_t NarrowSigned32(std::uint64_t value)
{
    // The value is unsigned, so only the upper limit can be passed: 2147483648 is logged and
    // returned as -2147483648.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        LogNumericOverflow(NumericOverflow::Positive);
    return static_cast<std::int32_t>(value);
}

} // namespace Orvex
