#include "framebuffer/PixelSample.h"

#include <mutex>

namespace Orvex {

std::size_t PixelSample::AddSample(const StoredSample& sample)
{
    const std::lock_guard<PixelLock> guard(lock);
    samples.push_back(sample);
    if (!noBackgroundColours.empty())
        noBackgroundColours.push_back(sample.colour);
    updated = true;
    return samples.size();
}

std::size_t PixelSample::AddSample(const StoredSample& sample, const Colour& noBackground)
{
    const std::lock_guard<PixelLock> guard(lock);
    // The one-colour samples before it answer element 1 with their colour.
    for (std::size_t i = noBackgroundColours.size(); i < samples.size(); ++i)
        noBackgroundColours.push_back(samples[i].colour);
    samples.push_back(sample);
    noBackgroundColours.push_back(noBackground);
    updated = true;
    return samples.size();
}

std::size_t PixelSample::AddSampleOf(const PixelSample& other, std::size_t i)
{
    if (i < other.noBackgroundColours.size())
        return AddSample(other.samples[i], other.noBackgroundColours[i]);
    return AddSample(other.samples[i]);
}

std::vector<StoredSample> PixelSample::CopySamples() const
{
    const std::lock_guard<PixelLock> guard(lock);
    return samples;
}

void PixelSample::ClearSamples()
{
    samples.clear();
    noBackgroundColours.clear();
    updated = true;
}

} // namespace Orvex
