#include "foundation/ByteSize.h"

#include <cmath>
#include <sstream>

namespace Orvex {

std::string FormatByteSize(std::int64_t bytes) {
  std::ostringstream out;
  out.precision(3);
  out << (bytes < 0 ? "-" : "+");
  // Unsigned, so that the most negative count has a magnitude too.
  const std::uint64_t magnitude = bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
  // Below 1 KiB the unit is bytes; this also keeps 0 away from the logarithm.
  const int unit =
      magnitude < 1024 ? 0 : static_cast<int>(std::log(static_cast<double>(magnitude)) / std::log(2.0) * 0.1);
  const double value = static_cast<double>(magnitude);
  switch (unit) {
    case 1: out << static_cast<float>(std::ldexp(value, -10)) << "Kb"; break;
    case 2: out << static_cast<float>(std::ldexp(value, -20)) << "Mb"; break;
    case 3: out << static_cast<float>(std::ldexp(value, -30)) << "Gb"; break;
    default: out << magnitude << "b"; break;
  }
  return out.str();
}

}  // namespace Orvex
