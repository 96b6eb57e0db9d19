/*
 * Takes the calling thread's return addresses into a StackContext, then either prints them with
 * symbol and source line or copies them into the smaller StackFrames record. Printing and copying
 * share WalkStep, so both move through the context the same way and also stop at a zero address. A
 * captured record holds raw addresses until ResolveSymbolStarts replaces them.
 */
#include "foundation/StackPrinter.h"

#include <cinttypes>
#include <cstdio>

#include "platform/StackTrace.h"

namespace Orvex {
namespace {

// One walk step from frame `index`: the next frame's address, or false when the stack ends.
bool WalkStep(const StackContext& context, int& index) {
  // On failure index is left unchanged, still on the last valid frame.
  if (index + 1 >= context.count) return false;
  ++index;
  return true;
}

}  // namespace

__attribute__((noinline)) bool GetCurrentStackContext(StackContext& context) {
  const std::size_t taken = platform::CaptureReturnAddresses(context.addresses, StackContext::Capacity, 1);
  context.count = static_cast<int>(taken);  // also keeps the capture out of tail position
  return taken > 0;
}

void InitializeSymbols() { platform::PrepareSymbolLookup(); }

std::uint64_t GetSymbolStart(std::uint64_t address) {
  const auto symbol = platform::LookupSymbol(static_cast<std::uintptr_t>(address));
  return symbol ? symbol->start : 0;
}

std::string GetSymbolName(std::uint64_t address) {
  auto symbol = platform::LookupSymbol(static_cast<std::uintptr_t>(address));
  return symbol ? std::move(symbol->name) : std::string();
}

void PrintAddress(std::uint64_t address) {
  int error = 0;
  const auto symbol = platform::LookupSymbol(static_cast<std::uintptr_t>(address), &error);
  if (!symbol) {
    std::fprintf(stderr, "Unknown address, error %u", static_cast<unsigned>(error));
    return;
  }
  if (const auto line = platform::LookupSourceLine(static_cast<std::uintptr_t>(address)))
    std::fprintf(stderr, "%s(%d) %s", line->file.c_str(), line->line, symbol->name.c_str());
  else
    std::fprintf(stderr, "Unknown source file: %s", symbol->name.c_str());
}

void PrintStack(const StackContext& context) {
  int index = 0;
  // The first frame is printed even when its address is 0; only later zeros end the listing. An
  // empty context prints nothing.
  for (int i = 0; index < context.count; ++i) {
    std::fprintf(stderr, "Frame %d: ", i);
    PrintAddress(context.addresses[index]);
    std::fputc('\n', stderr);
    if (!WalkStep(context, index) || context.addresses[index] == 0) break;
  }
  std::fflush(stderr);
}

void PrintExceptionRecord(const siginfo_t& record) {
  std::fprintf(stderr, "Exception Record:\n");
  std::fprintf(stderr, "Address:%016" PRIXPTR "\n", reinterpret_cast<std::uintptr_t>(record.si_addr));
  std::fprintf(stderr, "Code:%d\n", record.si_signo);
  std::fprintf(stderr, "Flags:%d\n", record.si_code);
  std::fflush(stderr);
}

bool CaptureStack(const StackContext& context, StackFrames& frames) {
  constexpr int MaxSteps = StackFrames::Capacity;
  const auto append = [&frames](std::uint64_t address) {
    // Appends after whatever frames already holds, and drops addresses silently once 31 are
    // stored.
    if (frames.count < StackFrames::MaxFilled) frames.frames[frames.count++] = address;
  };
  if (context.count == 0) return false;
  append(context.addresses[0]);
  int index = 0;
  for (int step = 1;; ++step) {
    // With 10 nonzero addresses, nine steps succeed and the tenth returns false, yet all 10 are
    // stored; false here does not mean that nothing was captured.
    if (!WalkStep(context, index)) return false;
    if (context.addresses[index] == 0 || step == MaxSteps) return true;
    append(context.addresses[index]);
  }
}

bool CaptureCurrentStack(StackFrames& frames) {
  StackContext context;
  if (!GetCurrentStackContext(context)) return false;
  return CaptureStack(context, frames);
}

void ResolveSymbolStarts(StackFrames& frames) {
  // Done in place: an unknown address becomes 0, count stays the same and the original return
  // addresses are lost.
  for (std::int32_t i = 0; i < frames.count; ++i) frames.frames[i] = GetSymbolStart(frames.frames[i]);
}

}  // namespace Orvex
