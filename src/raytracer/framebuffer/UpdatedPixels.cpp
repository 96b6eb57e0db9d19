/*
 * Sizes one list per processor; clearing empties each list and resets the shared flag.
 */
#include "framebuffer/UpdatedPixels.h"

#include "foundation/Team.h"

namespace Orvex {

UpdatedPixels::UpdatedPixels() : lists(GetProcessorCount()) {}

void UpdatedPixels::Clear()
{
    for (List& list : lists)
        list.pixels.clear();
    all = false;
}

} // namespace Orvex
