#pragma once
// One cell of the framebuffer's pixel grid: the pixel's centre and the framebuffer samples
// that landed in it, in arrival order. The list does not own the samples; the store does.
#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex {

class FrameBufferSample;

class PixelSample {
public:
    // Appends under the pixel's lock and sets the updated flag; answers the new count, so that
    // exactly one of several workers adding at once sees the first sample.
    std::size_t AddSample(FrameBufferSample* sample);

    // A copy of the list, taken under the lock that additions take: for readers on other
    // threads while a pass may be adding (the window's pixel reports).
    std::vector<FrameBufferSample*> CopySamples() const;

    // Each sample in list order; false at the first visit that answers false. Takes no lock:
    // the passes that visit run while no sample is being added.
    template <class Visitor>
    bool VisitSamples(const Visitor& visitor) const
    {
        for (FrameBufferSample* const sample : samples)
            if (!visitor(sample))
                return false;
        return true;
    }

    // Start loading what averaging the pixel's colours reads, ahead of a pass: the list
    // 2 x kPrefetchDistance pixels ahead, its first sample kPrefetchDistance ahead.
    static constexpr std::uint64_t kPrefetchDistance = 8;
    void PrefetchList() const { __builtin_prefetch(samples.data()); }
    void PrefetchFirstSample() const
    {
        if (!samples.empty())
            __builtin_prefetch(samples.front());
    }

    // Normalised image coordinates: u = (x + 0.5) / W, v = 1 - (y + 0.5) / H.
    Vector2 centre;
    std::vector<FrameBufferSample*> samples;
    // Set by every addition; the region renderer clears it once it took the pixel's colour.
    bool updated = true;
};

} // namespace Orvex
