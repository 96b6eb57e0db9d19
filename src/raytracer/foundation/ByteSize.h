#pragma once
// Byte-count units and their text form.
#include <cstdint>
#include <string>

namespace Orvex {

constexpr std::uint64_t KibibytesToBytes(std::uint64_t x) { return x * 1024; }
constexpr std::uint64_t MebibytesToBytes(std::uint64_t x) { return x * 1024 * 1024; }
constexpr std::uint64_t GibibytesToBytes(std::uint64_t x) { return x * 1024 * 1024 * 1024; }
// Whole units, rounded down.
constexpr std::uint64_t BytesToMebibytes(std::uint64_t x) { return x / (1024 * 1024); }
constexpr std::uint64_t BytesToGibibytes(std::uint64_t x) { return x / (1024 * 1024 * 1024); }

// Sign, then the size in Kb, Mb or Gb with three significant digits, or in whole
// bytes below 1 KiB and from 1 TiB on: "+1.5Kb", "-2Kb", "+500b".
std::string FormatByteSize(std::int64_t bytes);

}  // namespace Orvex
