/*
 * A mutex-guarded flag remembers a wake-up, so a Set made before Wait still lets that Wait return
 * at once.
 */
#include "renderer/WakeSignal.h"

namespace Orvex {

void WakeSignal::Set()
{
    const std::lock_guard lock(mutex_);
    flag_ = true;
    condition_.notify_all();
}

void WakeSignal::Reset()
{
    const std::lock_guard lock(mutex_);
    flag_ = false;
}

void WakeSignal::Wait()
{
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return flag_; });
    flag_ = false;
}

} // namespace Orvex
