#pragma once
// Symbol look-up, stack printing and stack capture of the renderer's own process.
// Not thread-safe by contract: callers use it from one thread at a time.
#include <csignal>
#include <cstdint>
#include <string>

#include "foundation/StackFrames.h"

namespace Orvex {

// A stack taken from the calling thread: its return addresses, innermost first.
// Plays the part of a thread context for the printer and the capture below.
struct StackContext {
  static constexpr int Capacity = 64;

  std::uintptr_t addresses[Capacity] = {};
  int count = 0;
};

// Fills `context` with the calling thread's stack (the caller's frame first).
// Returns false when no frame could be taken; `context` is then left empty.
bool GetCurrentStackContext(StackContext& context);

void InitializeSymbols();
std::uint64_t GetSymbolStart(std::uint64_t address);  // 0 when unknown
std::string GetSymbolName(std::uint64_t address);     // empty when unknown

// Each writes to standard error.
void PrintAddress(std::uint64_t address);
void PrintStack(const StackContext& context);
// A signal's record: "Address:" is its si_addr, "Code:" the signal number, "Flags:" its si_code.
void PrintExceptionRecord(const siginfo_t& record);

// Returns the result of the last walk step: false when the walk ran out of frames
// before its step limit.
bool CaptureStack(const StackContext& context, StackFrames& frames);
// Returns false, leaving `frames` alone, when the calling thread's stack cannot be taken.
bool CaptureCurrentStack(StackFrames& frames);
void ResolveSymbolStarts(StackFrames& frames);

}  // namespace Orvex
