#include "framebuffer/UpdatedPixels.h"

#include "foundation/Team.h"

#include <algorithm>

namespace Orvex {

UpdatedPixels::UpdatedPixels() : lists(GetProcessorCount()) {}

std::size_t UpdatedPixels::Count() const
{
    std::size_t count = 0;
    for (const List& list : lists)
        count += list.pixels.size();
    return count;
}

std::vector<UpdatedPixels::Run> UpdatedPixels::Runs() const
{
    std::vector<Run> runs;
    for (const List& list : lists)
        for (std::size_t begin = 0; begin < list.pixels.size(); begin += kRun)
            runs.push_back({list.pixels.data() + begin, list.pixels.data() + std::min(list.pixels.size(), begin + kRun)});
    return runs;
}

void UpdatedPixels::Clear()
{
    for (List& list : lists)
        list.pixels.clear();
    all = false;
}

} // namespace Orvex
