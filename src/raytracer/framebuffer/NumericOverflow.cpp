#include "framebuffer/NumericOverflow.h"

#include "foundation/Logstream.h"

namespace Orvex {

void LogNumericOverflow(NumericOverflow kind)
{
    const char* const text = kind == NumericOverflow::Negative   ? "negative overflow"
                             : kind == NumericOverflow::Positive ? "positive overflow"
                                                                 : "unknown error";
    GetLogstream() << "Warning: numeric overflow (\"" << text << "\") caught, the render may not look as expected"
                   << std::endl;
}

} // namespace Orvex
