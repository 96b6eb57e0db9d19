#include "framebuffer/UpdatedPixels.h"

#include "foundation/Team.h"

namespace Orvex {

UpdatedPixels::UpdatedPixels() : lists(GetProcessorCount()) {}

std::size_t UpdatedPixels::Count() const
{
    std::size_t count = 0;
    for (const List& list : lists)
        count += list.pixels.size();
    return count;
}

void UpdatedPixels::Clear()
{
    for (List& list : lists)
        list.pixels.clear();
    all = false;
}

} // namespace Orvex
