#pragma once
// A discrete distribution over items by weight: cumulative weights, normalised once filled,
// and a pick for a uniform number in [0, 1). Serves the faces of box emitters and the cells
// of photometric profiles.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Orvex {

template <class T>
class WeightedDistributionSet {
public:
    struct Pick {
        const T* item;
        float probability;
    };

    void Reserve(std::size_t count) { entries_.reserve(count); }
    // The item must stay where it is while the set refers to it.
    void Add(const T* item, float weight)
    {
        total_ += weight;
        entries_.emplace_back(total_, item);
    }
    // Divides every cumulative weight by the total; a total of 0 or less (or not a number)
    // makes every item equally likely. The total itself is kept.
    void Normalise()
    {
        const std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n; ++i) {
            float& w = entries_[i].first;
            w = total_ > 0.0f ? w / total_ : static_cast<float>(i + 1) / static_cast<float>(n);
        }
    }

    // The first entry whose cumulative weight exceeds x, so that an item of weight 0 is
    // never picked; an x that no entry exceeds (rounding at the top) takes the last entry of
    // positive weight. An empty set answers no item.
    Pick Choose(float x) const
    {
        if (entries_.empty())
            return {nullptr, 0.0f};
        auto it = std::upper_bound(entries_.begin(), entries_.end(), x,
                                   [](float value, const Entry& entry) { return value < entry.first; });
        std::size_t i = static_cast<std::size_t>(it - entries_.begin());
        if (i == entries_.size()) {
            i = entries_.size() - 1;
            while (i > 0 && !(Share(i) > 0.0f))
                --i;
        }
        return {entries_[i].second, Share(i)};
    }

    float GetTotal() const { return total_; }
    std::size_t GetCount() const { return entries_.size(); }
    float GetCumulativeWeight(std::size_t i) const { return entries_[i].first; }

private:
    using Entry = std::pair<float, const T*>;

    float Share(std::size_t i) const { return i == 0 ? entries_[0].first : entries_[i].first - entries_[i - 1].first; }

    std::vector<Entry> entries_;
    float total_ = 0.0f;
};

} // namespace Orvex
