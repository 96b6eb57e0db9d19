/*
 * Gathers invalidation bits under a mutex, so that adding and taking may happen on different
 * threads.
 */
#include "scene/InvalidationAccumulator.h"

namespace Orvex {

namespace {

constexpr std::int32_t kDefinedBits = SceneChangeInvalidation::SceneChanged | SceneChangeInvalidation::LightingChanged |
                                      SceneChangeInvalidation::DisplayChanged |
                                      SceneChangeInvalidation::ExposureChanged | SceneChangeInvalidation::GIInvalidated;

} // namespace

void InvalidationAccumulator::Add(SceneChangeInvalidation bits)
{
    const std::lock_guard lock(mutex_);
    // Bits outside the defined set are dropped: adding 0x21 leaves only 0x01.
    bits_ |= bits.GetBits() & kDefinedBits;
}

SceneChangeInvalidation InvalidationAccumulator::TakeAll()
{
    const std::lock_guard lock(mutex_);
    // Read and reset happen under one lock, so bits added meanwhile fall into the next take and
    // are not lost.
    const SceneChangeInvalidation taken = bits_;
    bits_ = 0;
    return taken;
}

std::shared_ptr<InvalidationAccumulator> GetInvalidationAccumulator()
{
    static const auto accumulator = std::make_shared<InvalidationAccumulator>();
    return accumulator;
}

} // namespace Orvex
