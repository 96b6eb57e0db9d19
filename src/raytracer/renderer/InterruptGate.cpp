/*
 * Turns outside requests into the skip-wait flag, at once while armed or else at the next Arm,
 * with one mutex covering both states.
 */
#include "renderer/InterruptGate.h"

#include "scene/SceneGlobals.h"

namespace Orvex {

void InterruptGate::RequestInterrupt()
{
    const std::lock_guard lock(mutex_);
    if (armed_) {
        deferred_ = false;
        SetSkipWait(true);
    } else {
        deferred_ = true;
    }
}

void InterruptGate::ClearInterrupt()
{
    const std::lock_guard lock(mutex_);
    SetSkipWait(false);
    deferred_ = false;
}

void InterruptGate::Arm()
{
    const std::lock_guard lock(mutex_);
    armed_ = true;
    if (deferred_) {
        deferred_ = false;
        SetSkipWait(true);
    }
}

bool InterruptGate::Disarm()
{
    const std::lock_guard lock(mutex_);
    const bool wasArmed = armed_;
    // Read before the flag is cleared below, or an interrupt already raised would be lost.
    deferred_ = GetSkipWait();
    armed_ = false;
    SetSkipWait(false);
    return wasArmed;
}

} // namespace Orvex
