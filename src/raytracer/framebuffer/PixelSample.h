#pragma once
// One cell of the framebuffer's pixel grid: the pixel's centre and the samples that landed in
// it, in arrival order. The list holds the stored records themselves; a two-colour sample
// ("elements") keeps its element-1 colour in a second list of the same order.
#include "foundation/Colour.h"
#include "foundation/Prefetch.h"
#include "foundation/Vector.h"
#include "framebuffer/PixelLock.h"
#include "framebuffer/StoredSample.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Orvex {

// What an addition did: the pixel's new count, and whether it set a clear updated flag
// (exactly one addition between two flag resets does).
struct SampleAddition {
    std::size_t count;
    bool flagged;
};

// A cache line each: an addition touches the list's ends, the flag and the lock in one line,
// which the tracer loads ahead.
class alignas(64) PixelSample {
public:
    // Appends under the pixel's lock and sets the updated flag; answers the new count, so that
    // exactly one of several workers adding at once sees the first sample, and whether the
    // flag was clear. An empty list makes room for firstCapacity records at once, so that a
    // pixel whose count is known ahead allocates once instead of growing step by step.
    SampleAddition AddSample(const StoredSample& sample, std::size_t firstCapacity = 1);
    // A two-colour sample: its element-1 colour goes beside it.
    SampleAddition AddSample(const StoredSample& sample, const Colour& noBackground, std::size_t firstCapacity = 1);
    // Several samples in their order under one lock, as one addition: two-colour samples when
    // noBackground holds their element-1 colours, one-colour ones when it is empty.
    SampleAddition AddSamples(std::span<const StoredSample> added, std::span<const Colour> noBackground,
                              std::size_t firstCapacity);
    // Sample i of another pixel with its colours, as AddSample.
    SampleAddition AddSampleOf(const PixelSample& other, std::size_t i);

    // A copy of the list, taken under the lock that additions take: for readers on other
    // threads while a pass may be adding (the window's pixel reports).
    std::vector<StoredSample> CopySamples() const;

    // Element 1 of a two-colour sample is its own; every other element, and element 1 of a
    // one-colour sample, is the sample's colour.
    Colour GetColour(std::size_t i, int element) const
    {
        return element == 1 && i < noBackgroundColours.size() ? noBackgroundColours[i] : samples[i].colour;
    }

    // Each sample in list order; false at the first visit that answers false. Takes no lock:
    // the passes that visit run while no sample is being added.
    template <class Visitor>
    bool VisitSamples(const Visitor& visitor) const
    {
        for (const StoredSample& sample : samples)
            if (!visitor(sample))
                return false;
        return true;
    }

    // Empties the lists, keeping their storage for the next samples, and sets the updated flag.
    void ClearSamples();

    // Start loading what averaging the pixel's colours reads, ahead of a pass: the list's first
    // line 2 x kPrefetchDistance pixels ahead, its second line kPrefetchDistance ahead.
    static constexpr std::uint64_t kPrefetchDistance = 8;
    void PrefetchList() const { Prefetch(samples.data()); }
    void PrefetchFirstSample() const
    {
        if (samples.size() * sizeof(StoredSample) > kCacheLine)
            Prefetch(reinterpret_cast<const char*>(samples.data()) + kCacheLine);
    }

    // Start loading the records from i on, which an update has yet to add: every line they
    // lie in. A list is a block of its own, which the hardware does not fetch ahead of.
    void PrefetchRecordsAfter(std::size_t i) const
    {
        if (i >= samples.size())
            return;
        const auto first = reinterpret_cast<std::uintptr_t>(samples.data() + i) & ~std::uintptr_t{kCacheLine - 1};
        const auto end = reinterpret_cast<std::uintptr_t>(samples.data() + samples.size());
        for (std::uintptr_t line = first; line < end; line += kCacheLine)
            Prefetch(line);
    }

    // Start loading where the next record goes, ahead of an addition.
    void PrefetchNextRecord() const
    {
        // A record may straddle two lines. The end is reckoned as a number: an empty list has
        // no storage to step within.
        const StoredSample* const next = samples.data() + samples.size();
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(next) + sizeof *next - 1;
        Prefetch(next);
        Prefetch(last);
    }

    // Normalised image coordinates: u = (x + 0.5) / W, v = 1 - (y + 0.5) / H.
    Vector2 centre;
    std::vector<StoredSample> samples;
    // Element 1 of each sample: empty until a two-colour sample arrives, then as long as the
    // list.
    std::vector<Colour> noBackgroundColours;
    // Set by every addition; the region renderer clears it once it took the pixel's colour.
    bool updated = true;

private:
    static constexpr std::size_t kCacheLine = 64;

    void MakeFirstRoom(std::size_t firstCapacity);
    // Sets the updated flag after an append.
    SampleAddition Added();

    mutable PixelLock lock;
};

static_assert(sizeof(PixelSample) == 64);

} // namespace Orvex
