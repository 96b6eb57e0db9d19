#include "framebuffer/PixelSample.h"

#include <algorithm>
#include <mutex>

namespace Orvex {

void PixelSample::MakeFirstRoom(std::size_t firstCapacity)
{
    if (samples.capacity() == 0)
        samples.reserve(firstCapacity);
}

SampleAddition PixelSample::Added()
{
    const bool flagged = !updated;
    updated = true;
    return {samples.size(), flagged};
}

SampleAddition PixelSample::AddSample(const StoredSample& sample, std::size_t firstCapacity)
{
    const std::lock_guard<PixelLock> guard(lock);
    MakeFirstRoom(firstCapacity);
    samples.push_back(sample);
    if (!noBackgroundColours.empty())
        noBackgroundColours.push_back(sample.colour);
    return Added();
}

SampleAddition PixelSample::AddSample(const StoredSample& sample, const Colour& noBackground,
                                   std::size_t firstCapacity)
{
    const std::lock_guard<PixelLock> guard(lock);
    MakeFirstRoom(firstCapacity);
    if (noBackgroundColours.capacity() == 0)
        noBackgroundColours.reserve(std::max(firstCapacity, samples.size() + 1));
    // The one-colour samples before it answer element 1 with their colour.
    for (std::size_t i = noBackgroundColours.size(); i < samples.size(); ++i)
        noBackgroundColours.push_back(samples[i].colour);
    samples.push_back(sample);
    noBackgroundColours.push_back(noBackground);
    return Added();
}

SampleAddition PixelSample::AddSampleOf(const PixelSample& other, std::size_t i)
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
