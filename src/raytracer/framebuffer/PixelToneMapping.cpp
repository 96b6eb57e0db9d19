/*
 * Keeps one process-wide source in an atomic pointer; reading loads it once, so the null test and
 * the call use the same function.
 */
#include "framebuffer/PixelToneMapping.h"

#include <atomic>

namespace Orvex {

namespace {

std::atomic<ToneMapperSource> installed{nullptr};

} // namespace

void SetPixelToneMapperSource(ToneMapperSource source)
{
    installed.store(source, std::memory_order_release);
}

std::shared_ptr<const ToneMapper> GetPixelToneMapper()
{
    const ToneMapperSource source = installed.load(std::memory_order_acquire);
    return source != nullptr ? source() : nullptr;
}

} // namespace Orvex
