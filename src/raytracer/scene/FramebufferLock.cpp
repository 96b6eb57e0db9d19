/*
 * Gives every caller the same non-recursive mutex: a holder must not lock it again.
 */
#include "scene/FramebufferLock.h"

namespace Orvex {

std::mutex& GetFramebufferLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace Orvex
