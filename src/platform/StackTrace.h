#pragma once
// Call-stack capture and symbol look-up for diagnostics.
// Capture uses glibc backtrace(); symbols and source lines come from the ELF symbol table
// and DWARF line tables of the loaded images, so names resolve without -rdynamic.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Return addresses of the calling thread, innermost first, after skipping `skip` frames of
// the caller's own. Returns how many were stored (at most `capacity`).
std::size_t CaptureReturnAddresses(std::uintptr_t* out, std::size_t capacity, std::size_t skip);

// Loads the unwinder and the symbol reader ahead of time, so that a later capture or
// look-up (for example from a crash handler) does not have to.
void PrepareSymbolLookup();

struct SymbolInfo {
  std::uintptr_t start = 0;  // first address of the function or object
  std::string name;          // demangled where possible
};

struct SourceLine {
  std::string file;
  int line = 0;
};

// `error`, when given, receives the symbol reader's error number (0 when it reported none).
std::optional<SymbolInfo> LookupSymbol(std::uintptr_t address, int* error = nullptr);
std::optional<SourceLine> LookupSourceLine(std::uintptr_t address);

}  // namespace platform
