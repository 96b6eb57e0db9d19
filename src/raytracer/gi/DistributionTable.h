#pragma once
// A discrete distribution over items by weight, searched by bisection for the first entry
// whose cumulative weight is at least u. The tables of the virtual-lights tree and the sky
// cells of the visibility sampler are drawn from it.
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace Orvex {

// Our form of the subscript failure that a draw from an empty table reports.
class InvalidSubscript : public std::out_of_range {
public:
    InvalidSubscript() : std::out_of_range("invalid vector<T> subscript") {}
};

// The index of the first of k entries whose cumulative weight is at least u: a start guess
// from u itself, then bisection. Shared by the tables and the light cut's flat copies of them.
template <class Entry>
std::size_t SearchCumulative(const Entry* entries, std::size_t k, float u)
{
    if (k == 0)
        throw InvalidSubscript();
    std::size_t probe = static_cast<std::size_t>(static_cast<float>(k) * u);
    if (probe >= k)
        probe = k - 1;
    if (k == 1)
        return probe;
    std::size_t lo = 0, hi = k - 1;
    while (lo != hi) {
        if (u > entries[probe].cumulative)
            lo = probe + 1;
        else
            hi = probe;
        probe = (lo + hi) >> 1;
    }
    return lo;
}

template <class T>
class DistributionTable {
public:
    struct Pick {
        const T* item;
        float probability;
    };

    void Reserve(std::size_t count) { entries_.reserve(count); }
    // Items are not owned and must stay where they are.
    void Add(const T* item, float weight)
    {
        total_ += weight;
        entries_.push_back({total_, item});
    }
    // Divides by the total; a total not above 0 makes every item equally likely.
    void Normalise()
    {
        const std::size_t k = entries_.size();
        for (std::size_t i = 0; i < k; ++i)
            entries_[i].cumulative = total_ > 0.0f ? entries_[i].cumulative / total_
                                                   : static_cast<float>(i + 1) / static_cast<float>(k);
    }

    // Throws InvalidSubscript on an empty table.
    Pick Sample(float u) const
    {
        const std::size_t i = SearchCumulative(entries_.data(), entries_.size(), u);
        return {entries_[i].item, Probability(i)};
    }

    std::size_t GetCount() const { return entries_.size(); }
    const T* GetItem(std::size_t i) const { return entries_[i].item; }
    float GetCumulative(std::size_t i) const { return entries_[i].cumulative; }
    float Probability(std::size_t i) const
    {
        return i == 0 ? entries_[0].cumulative : entries_[i].cumulative - entries_[i - 1].cumulative;
    }
    float GetTotal() const { return total_; }

private:
    struct Entry {
        float cumulative;
        const T* item;
    };

    std::vector<Entry> entries_;
    float total_ = 0.0f;
};

} // namespace Orvex
