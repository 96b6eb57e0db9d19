#pragma once
// Names of the engine's 23 memory categories.
#include <cstddef>
#include <string>

namespace Orvex {

constexpr std::size_t MemoryCategoryCount = 23;

// index must be below MemoryCategoryCount.
const std::string& GetMemoryCategoryName(std::size_t index);

}  // namespace Orvex
