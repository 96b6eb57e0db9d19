#pragma once
// LUT text files: a bit-depth comment, then "LUT: 3 <size>" and three blocks of <size>
// integers (red, green, blue), one a line. LF and CR LF line ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <vector>

namespace Orvex::ColourCorrection {

struct LutTables {
    std::uint16_t maxOutput = 0; // 2^output bits - 1
    std::uint16_t maxInput = 0;  // 2^input bits - 1
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
};

// A 16-bit table of three channels takes about 3 MB.
inline constexpr std::size_t kMaxLutFileBytes = std::size_t{16} << 20;

// Throw LutLoadError. A file without a table header gives empty tables; a later header replaces
// the tables read before. Only a regular file of at most kMaxLutFileBytes is read.
LutTables ReadLut(std::istream& in);
LutTables LoadLutFile(const std::filesystem::path& file);

} // namespace Orvex::ColourCorrection
