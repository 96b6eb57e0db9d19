/*
 * Lets one thread block on a process-wide flag until another thread raises it. The flag stays up
 * until a reset, so a signal that comes before the wait is not lost.
 */
#include "scene/RenderSideHandshake.h"

#include <condition_variable>
#include <mutex>

namespace Orvex {

namespace {

struct Handshake {
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false;
};

Handshake& GetHandshake()
{
    static Handshake handshake;
    return handshake;
}

} // namespace

void ResetRenderSide()
{
    Handshake& h = GetHandshake();
    const std::lock_guard lock(h.mutex);
    h.signalled = false;
}

void SignalRenderSide()
{
    Handshake& h = GetHandshake();
    {
        const std::lock_guard lock(h.mutex);
        h.signalled = true;
    }
    h.condition.notify_all();
}

void WaitForRenderSide()
{
    Handshake& h = GetHandshake();
    std::unique_lock lock(h.mutex);
    // The predicate covers spurious wakeups and a flag that is already up.
    h.condition.wait(lock, [&h] { return h.signalled; });
}

} // namespace Orvex
