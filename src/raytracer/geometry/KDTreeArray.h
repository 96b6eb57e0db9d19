#pragma once
// The KD-tree's arrays and its build's lists, which can grow to hundreds of megabytes.
#include "platform/LargePages.h"

#include <vector>

namespace Orvex {

template <class T>
using KDTreeArray = std::vector<T, platform::LargePageAllocator<T>>;

} // namespace Orvex
