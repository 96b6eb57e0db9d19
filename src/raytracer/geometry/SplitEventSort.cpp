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

std::size_t Digit(std::uint32_t key, int pass)
{
    return static_cast<std::size_t>(key >> (pass * kDigitBits)) & (kBuckets - 1);
}

void InsertionSort(std::span<std::uint32_t> keys)
{
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const std::uint32_t key = keys[i];
        std::size_t j = i;
        for (; j > 0 && keys[j - 1] > key; --j)
            keys[j] = keys[j - 1];
        keys[j] = key;
    }
}

void RadixSort(std::span<std::uint32_t> keys, KDTreeArray<std::uint32_t>& scratch)
{
    const std::size_t count = keys.size();
    std::array<std::array<std::uint32_t, kBuckets>, kPasses> histograms{};
    for (const std::uint32_t key : keys)
        for (int pass = 0; pass < kPasses; ++pass)
            ++histograms[static_cast<std::size_t>(pass)][Digit(key, pass)];
    scratch.resize(count);
    std::uint32_t* from = keys.data();
    std::uint32_t* to = scratch.data();
    for (int pass = 0; pass < kPasses; ++pass) {
        std::array<std::uint32_t, kBuckets>& histogram = histograms[static_cast<std::size_t>(pass)];
        // A digit that all keys share moves nothing.
        if (std::find(histogram.begin(), histogram.end(), static_cast<std::uint32_t>(count)) != histogram.end())
            continue;
        std::uint32_t offset = 0;
        for (std::uint32_t& bucket : histogram)
            offset += std::exchange(bucket, offset);
        for (std::size_t i = 0; i < count; ++i)
            to[histogram[Digit(from[i], pass)]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys.data())
        std::copy(from, from + count, keys.data());
}

} // namespace

void SortPositionKeys(std::span<std::uint32_t> keys, KDTreeArray<std::uint32_t>& scratch)
{
    if (keys.size() < kInsertionSortBelow)
        InsertionSort(keys);
    else if (keys.size() < kComparisonSortBelow)
        std::sort(keys.begin(), keys.end());
    else
        RadixSort(keys, scratch);
}

} // namespace Orvex
