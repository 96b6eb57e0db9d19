#include "framebuffer/PixelSample.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace Orvex {

namespace {

// The lists share one lock per stripe of pixels, so workers adding to different pixels
// rarely meet; each stripe's lock sits on its own cache line.
struct alignas(64) Stripe {
    std::mutex lock;
};

constexpr std::size_t kStripeCount = 1024;

std::mutex& LockOf(const PixelSample* pixel)
{
    static std::array<Stripe, kStripeCount> stripes;
    const auto index = reinterpret_cast<std::uintptr_t>(pixel) / sizeof(PixelSample);
    return stripes[index % kStripeCount].lock;
}

} // namespace

std::size_t PixelSample::AddSample(FrameBufferSample* sample)
{
    const std::lock_guard<std::mutex> guard(LockOf(this));
    samples.push_back(sample);
    updated = true;
    return samples.size();
}

std::vector<FrameBufferSample*> PixelSample::CopySamples() const
{
    const std::lock_guard<std::mutex> guard(LockOf(this));
    return samples;
}

} // namespace Orvex
