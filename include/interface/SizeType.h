#pragma once
// The receiving side's size type. Every count on the wire is a u64; a received count must fit
// this type. The 32-bit host extension is built with CORVANE_WIRE_SIZE32.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Orvex::Interface {

#ifdef CORVANE_WIRE_SIZE32
using SizeType = std::uint32_t;
#else
using SizeType = std::size_t;
#endif

inline constexpr std::uint64_t SizeTypeMax = std::numeric_limits<SizeType>::max();

}  // namespace Orvex::Interface
