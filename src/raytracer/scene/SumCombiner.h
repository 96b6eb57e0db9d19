#pragma once

namespace Orvex {

// Signal combiner that ORs the answers of every slot (for change signals returning
// SceneChangeInvalidation); no slot gives the default value.
template <class T>
struct SumCombiner {
    using result_type = T;

    template <class InputIterator>
    T operator()(InputIterator first, InputIterator last) const
    {
        T result{};
        for (; first != last; ++first)
            result |= *first;
        return result;
    }
};

} // namespace Orvex
