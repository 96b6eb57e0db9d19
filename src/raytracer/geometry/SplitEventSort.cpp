/*
 * Puts one list of boundary events in ascending order of position key, picking the method by
 * length: insertion for a few, std::sort for a middling number, a radix sort for long lists. The
 * first two compare whole 64-bit events, so equal keys come out by entry number; the radix sort
 * looks at the key half alone and keeps equal keys in their incoming order. Callers may therefore
 * rely on key order but not on the order within one position.
 */
#include "geometry/SplitEventSort.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Orvex {

namespace {

constexpr std::size_t kInsertionSortBelow = 24;
constexpr std::size_t kComparisonSortBelow = 512;
constexpr int kDigitBits = 11;
constexpr int kPasses = 3; // 33 bits cover the 32-bit key
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// Pass 0 reads bits 32 to 42 and pass 1 bits 43 to 53; pass 2 shifts by 54, which leaves the top
// 10 bits.
std::size_t Digit(BoundaryEvent event, int pass)
{
    return static_cast<std::size_t>(event >> (32 + pass * kDigitBits)) & (kBuckets - 1);
}

void InsertionSort(std::span<BoundaryEvent> events)
{
    for (std::size_t i = 1; i < events.size(); ++i) {
        const BoundaryEvent event = events[i];
        std::size_t j = i;
        for (; j > 0 && events[j - 1] > event; --j)
            events[j] = events[j - 1];
        events[j] = event;
    }
}

void RadixSort(std::span<BoundaryEvent> events, KDTreeArray<BoundaryEvent>& scratch)
{
    const std::size_t count = events.size();
    // Moving events does not change how often a digit occurs, so one read of the input counts for
    // every pass.
    std::array<std::array<std::uint32_t, kBuckets>, kPasses> histograms{};
    for (const BoundaryEvent event : events)
        for (int pass = 0; pass < kPasses; ++pass)
            ++histograms[static_cast<std::size_t>(pass)][Digit(event, pass)];
    scratch.resize(count);
    BoundaryEvent* from = events.data();
    BoundaryEvent* to = scratch.data();
    for (int pass = 0; pass < kPasses; ++pass) {
        std::array<std::uint32_t, kBuckets>& histogram = histograms[static_cast<std::size_t>(pass)];
        // A digit that all keys share moves nothing.
        if (std::find(histogram.begin(), histogram.end(), static_cast<std::uint32_t>(count)) != histogram.end())
            continue;
        // Counts become each bucket's first output place: 2, 0, 3 turn into 0, 2, 2.
        std::uint32_t offset = 0;
        for (std::uint32_t& bucket : histogram)
            offset += std::exchange(bucket, offset);
        for (std::size_t i = 0; i < count; ++i)
            to[histogram[Digit(from[i], pass)]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes that moved events, the result lies in scratch.
    if (from != events.data())
        std::copy(from, from + count, events.data());
}

} // namespace

void SortBoundaries(std::span<BoundaryEvent> events, KDTreeArray<BoundaryEvent>& scratch)
{
    if (events.size() < kInsertionSortBelow)
        InsertionSort(events);
    else if (events.size() < kComparisonSortBelow)
        std::sort(events.begin(), events.end());
    else
        RadixSort(events, scratch);
}

} // namespace Orvex
