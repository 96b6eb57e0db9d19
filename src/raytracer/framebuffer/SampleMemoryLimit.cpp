/*
 * Settles the limit by tests in a fixed order, where the first that applies hides the rest: a
 * given option, for instance, has no effect while the render always retraces.
 */
#include "framebuffer/SampleMemoryLimit.h"

#include "foundation/Logstream.h"
#include "foundation/MemoryQueries.h"
#include "framebuffer/NumericOverflow.h"
#include "scene/RenderSettings.h"

namespace Orvex {

std::optional<std::uint64_t> SampleMemoryLimit(const RenderSettings& settings, std::optional<std::int32_t> megabytes,
                                               std::optional<std::uint64_t> current)
{
    if (!settings.GetAutoUpdate() || settings.GetAlwaysRetrace())
        return 0;
    // Widened to 64 bits before the shift, so that 4096 megabytes gives 2^32 bytes rather than
    // overflowing 32 bits.
    if (megabytes)
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(*megabytes)) << 20;
    switch (settings.GetSampleMemoryMode()) {
    case 2: {
        const std::int32_t allocation = settings.GetSampleMemoryMegabytes();
        if (allocation < 0)
            LogNumericOverflow(NumericOverflow::Negative);
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(allocation)) << 20;
    }
    case 1:
        // No value means unlimited, unlike 0, which is a limit of no bytes.
        return std::nullopt;
    case 0: {
        const std::uint64_t limit = GetAutoMemoryLimit();
        GetLogstream() << "Using automatically determined memory limit of " << limit << " bytes" << std::endl;
        return limit;
    }
    default:
        return current;
    }
}

} // namespace Orvex
