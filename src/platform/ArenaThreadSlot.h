#pragma once
// A small number for each live thread, so that arenas can keep per-thread state in a
// plain array instead of thread-local storage per arena.

namespace platform {

inline constexpr int kArenaThreadSlots = 256;
inline constexpr int kNoArenaThreadSlot = -1;

namespace detail {

inline constexpr int kSlotNotTaken = -2;
// Constant-initialised, so reading it is a plain thread-local load on the hot path.
inline constinit thread_local int arenaThreadSlot = kSlotNotTaken;

int TakeArenaThreadSlot() noexcept;

}  // namespace detail

// The calling thread's slot in [0, kArenaThreadSlots), taken on its first call and given
// back when the thread ends (a later thread may reuse it); kNoArenaThreadSlot when all
// slots are held by live threads. No two live threads ever share a slot.
inline int ArenaThreadSlot() noexcept
{
    const int slot = detail::arenaThreadSlot;
    return slot != detail::kSlotNotTaken ? slot : detail::TakeArenaThreadSlot();
}

}  // namespace platform
