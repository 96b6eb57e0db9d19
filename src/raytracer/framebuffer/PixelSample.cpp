/*
 * Appends samples to a pixel under its lock, with a second colour per sample only once one has
 * been supplied. Every append ends in AddSamples, which keeps the second list either empty or
 * index for index with the samples, provided callers pass one second colour per added sample or
 * none.
 */
#include "framebuffer/PixelSample.h"

#include <algorithm>
#include <mutex>

namespace Orvex {

void PixelSample::MakeFirstRoom(std::size_t firstCapacity)
{
    if (samples.capacity() == 0)
        samples.reserve(firstCapacity);
}

// Runs with the lock held, so of several concurrent adds only the one that turns the flag on
// reports it.
SampleAddition PixelSample::Added()
{
    const bool flagged = !updated;
    updated = true;
    return {samples.size(), flagged};
}

SampleAddition PixelSample::AddSample(const StoredSample& sample, std::size_t firstCapacity)
{
    return AddSamples({&sample, 1}, {}, firstCapacity);
}

SampleAddition PixelSample::AddSample(const StoredSample& sample, const Colour& noBackground,
                                   std::size_t firstCapacity)
{
    return AddSamples({&sample, 1}, {&noBackground, 1}, firstCapacity);
}

SampleAddition PixelSample::AddSamples(std::span<const StoredSample> added, std::span<const Colour> noBackground,
                                       std::size_t firstCapacity)
{
    const std::lock_guard<PixelLock> guard(lock);
    MakeFirstRoom(firstCapacity);
    const bool twoColours = !noBackground.empty();
    if (twoColours) {
        if (noBackgroundColours.capacity() == 0)
            noBackgroundColours.reserve(std::max(firstCapacity, samples.size() + added.size()));
        // The one-colour samples before them answer element 1 with their colour.
        for (std::size_t i = noBackgroundColours.size(); i < samples.size(); ++i)
            noBackgroundColours.push_back(samples[i].colour);
    }
    // The fill above must precede this insert, as it stops at the old sample count: three
    // one-colour samples plus one new pair give three copied colours, then the new one.
    samples.insert(samples.end(), added.begin(), added.end());
    if (twoColours)
        noBackgroundColours.insert(noBackgroundColours.end(), noBackground.begin(), noBackground.end());
    else if (!noBackgroundColours.empty())
        for (const StoredSample& sample : added)
            noBackgroundColours.push_back(sample.colour);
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
    // Keeps an append from reallocating the samples during the copy.
    const std::lock_guard<PixelLock> guard(lock);
    return samples;
}

void PixelSample::ClearSamples()
{
    samples.clear();
    noBackgroundColours.clear();
    // An add that follows directly therefore does not report the flag as newly set.
    updated = true;
}

} // namespace Orvex
