#pragma once
// The filter menu's ready-made filters, keyed by command id: Box 34060-34066, Triangle
// 34067-34073, Gaussian 34074-34080 and Mitchell 34081-34087, each family square with the
// widths 1, 1.4, 1.8, 2, 4, 8 and 16. Built once before any thread starts, then only read;
// the menu compares filters by identity.
#include <map>
#include <memory>

namespace Orvex {

class Filter;

using FilterTable = std::map<unsigned, std::shared_ptr<const Filter>>;

inline constexpr unsigned kFirstFilterCommand = 34060;
inline constexpr unsigned kLastFilterCommand = 34087;

void InitFilterTable();
void DestroyFilterTable();
// Empty before InitFilterTable and after DestroyFilterTable.
const FilterTable& GetFilterTable();

} // namespace Orvex
