#pragma once
// The ten-character build identifier of the log's start lines and the About box: the date the
// program was compiled, as YYYY-MM-DD.
#include <array>
#include <string_view>

namespace Orvex {

namespace detail {

constexpr std::array<char, 11> IsoBuildDate(std::string_view date) {  // date as __DATE__: "Mmm dd yyyy"
  constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int month = 1;
  while (month < 12 && months.substr(static_cast<std::size_t>(month - 1) * 3, 3) != date.substr(0, 3)) ++month;
  return {date[7], date[8], date[9], date[10], '-', static_cast<char>('0' + month / 10),
          static_cast<char>('0' + month % 10), '-', date[4] == ' ' ? '0' : date[4], date[5], '\0'};
}

}  // namespace detail

inline constexpr std::array<char, 11> BuildIdentifier = detail::IsoBuildDate(__DATE__);

}  // namespace Orvex
