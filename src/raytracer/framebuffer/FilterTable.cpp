/*
 * Fills, empties and hands out one process-wide table of shared square filters.
 */
#include "framebuffer/FilterTable.h"

#include "framebuffer/Filter.h"

#include <array>

namespace Orvex {

namespace {

FilterTable& Table()
{
    static FilterTable table;
    return table;
}

constexpr std::array<float, 7> kWidths = {1.0f, 1.4f, 1.8f, 2.0f, 4.0f, 8.0f, 16.0f};

template <class Kind>
void AddFamily(FilterTable& table, unsigned firstId)
{
    for (unsigned i = 0; i < kWidths.size(); ++i)
        table.emplace(firstId + i, std::make_shared<const Kind>(kWidths[i], kWidths[i]));
}

} // namespace

void InitFilterTable()
{
    FilterTable& table = Table();
    // Emplace keeps an entry that already exists, so without clearing, a second call would leave
    // the old filters in place. After a rebuild the filters are new objects, and earlier pointers
    // no longer compare equal.
    table.clear();
    AddFamily<BoxFilter>(table, 34060);
    AddFamily<TriangleFilter>(table, 34067);
    AddFamily<GaussianFilter>(table, 34074);
    AddFamily<MitchellFilter>(table, 34081);
}

void DestroyFilterTable()
{
    Table().clear();
}

const FilterTable& GetFilterTable()
{
    return Table();
}

} // namespace Orvex
