#include "platform/ArenaThreadSlot.h"

#include <array>
#include <atomic>

namespace platform::detail {

namespace {

// Trivially destructible, so threads that end during process exit can still give back.
constinit std::array<std::atomic<bool>, kArenaThreadSlots> slotTaken{};

int TakeFreeSlot() noexcept
{
    for (int slot = 0; slot < kArenaThreadSlots; ++slot) {
        bool expected = false;
        if (!slotTaken[slot].load(std::memory_order_relaxed) &&
            slotTaken[slot].compare_exchange_strong(expected, true, std::memory_order_acquire))
            return slot;
    }
    return kNoArenaThreadSlot;
}

// Gives the slot back when its thread ends.
struct SlotHolder {
    const int slot;

    explicit SlotHolder(int slot_) : slot(slot_) {}
    SlotHolder(const SlotHolder&) = delete;
    SlotHolder& operator=(const SlotHolder&) = delete;
    ~SlotHolder()
    {
        arenaThreadSlot = kNoArenaThreadSlot;  // later calls on this thread share the locked cache
        // Release ordering hands this thread's last writes to the next owner of the slot.
        if (slot != kNoArenaThreadSlot)
            slotTaken[slot].store(false, std::memory_order_release);
    }
};

}  // namespace

int TakeArenaThreadSlot() noexcept
{
    thread_local const SlotHolder holder(TakeFreeSlot());
    arenaThreadSlot = holder.slot;
    return holder.slot;
}

}  // namespace platform::detail
