#include "platform/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

// libbacktrace ships with GCC (libgcc-dev) but its header sits in GCC's private include
// folder, which other compilers do not search; the part of its C interface used here:
extern "C" {
struct backtrace_state;
using backtrace_error_callback = void (*)(void* data, const char* message, int errnum);
using backtrace_full_callback = int (*)(void* data, std::uintptr_t pc, const char* file, int line,
                                        const char* function);
using backtrace_syminfo_callback = void (*)(void* data, std::uintptr_t pc, const char* name, std::uintptr_t value,
                                            std::uintptr_t size);
backtrace_state* backtrace_create_state(const char* filename, int threaded, backtrace_error_callback error,
                                        void* data);
int backtrace_pcinfo(backtrace_state* state, std::uintptr_t pc, backtrace_full_callback callback,
                     backtrace_error_callback error, void* data);
int backtrace_syminfo(backtrace_state* state, std::uintptr_t address, backtrace_syminfo_callback callback,
                      backtrace_error_callback error, void* data);
}

namespace platform {
namespace {

void IgnoreReaderError(void*, const char*, int) {}

// One reader for the process; libbacktrace keeps its state for the process's life by design.
backtrace_state* Reader() {
  static backtrace_state* const state = backtrace_create_state(nullptr, 1, IgnoreReaderError, nullptr);
  return state;
}

// Line tables also hold the code the linker dropped, placed at address 0: in a program linked
// at a fixed address a small bogus address would find a line there. Only an address inside a
// loaded image has one.
bool InLoadedImage(std::uintptr_t address) {
  Dl_info image;
  return dladdr(reinterpret_cast<const void*>(address), &image) != 0;
}

std::string Demangle(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

}  // namespace

__attribute__((noinline)) std::size_t CaptureReturnAddresses(std::uintptr_t* out, std::size_t capacity,
                                                             std::size_t skip) {
  // Frames of backtrace() itself and of any interposer (sanitizers wrap it) come first;
  // the caller's frame starts at our own return address.
  constexpr int Limit = 256;
  void* raw[Limit];
  const int taken = ::backtrace(raw, Limit);
  void* const ownReturn = __builtin_return_address(0);
  const auto first = std::find(raw, raw + taken, ownReturn);
  if (first == raw + taken) return 0;
  const std::size_t available = static_cast<std::size_t>(raw + taken - first);
  if (skip >= available) return 0;
  const std::size_t stored = std::min(capacity, available - skip);
  for (std::size_t i = 0; i < stored; ++i) out[i] = reinterpret_cast<std::uintptr_t>(first[skip + i]);
  return stored;
}

void PrepareSymbolLookup() {
  void* frame[1];
  ::backtrace(frame, 1);  // loads the unwinder library on first use
  static_cast<void>(Reader());
}

std::optional<SymbolInfo> LookupSymbol(std::uintptr_t address, int* error) {
  struct Result {
    std::optional<SymbolInfo> symbol;
    int error = 0;
  } result;
  if (backtrace_state* const state = Reader()) {
    backtrace_syminfo(
        state, address,
        [](void* data, std::uintptr_t, const char* name, std::uintptr_t start, std::uintptr_t) {
          if (name != nullptr) static_cast<Result*>(data)->symbol = SymbolInfo{start, Demangle(name)};
        },
        [](void* data, const char*, int errnum) { static_cast<Result*>(data)->error = errnum; }, &result);
  }
  if (error != nullptr) *error = result.error;
  return result.symbol;
}

std::optional<SourceLine> LookupSourceLine(std::uintptr_t address) {
  backtrace_state* const state = Reader();
  if (state == nullptr || !InLoadedImage(address)) return std::nullopt;
  std::optional<SourceLine> found;
  backtrace_pcinfo(
      state, address,
      [](void* data, std::uintptr_t, const char* file, int line, const char*) -> int {
        if (file == nullptr) return 0;
        *static_cast<std::optional<SourceLine>*>(data) = SourceLine{file, line};
        return 1;  // the innermost (inlined) location is the one wanted
      },
      IgnoreReaderError, &found);
  return found;
}

}  // namespace platform
