/*
 * Holds the process-wide options behind free functions: one string and four atomic flags. Relaxed
 * order keeps each flag whole but orders no other memory, and the string has no synchronisation,
 * so it must be complete before other threads read it.
 */
#include "foundation/GlobalOptions.h"

#include <atomic>

namespace Orvex {
namespace {

std::wstring& InstanceNameStore() {
  static std::wstring name;
  return name;
}

std::atomic<bool> disableSkySpecular{false};
std::atomic<bool> banding{false};
std::atomic<bool> diagnostics{false};
std::atomic<bool> elements{false};

}  // namespace

const std::wstring& InstanceName() { return InstanceNameStore(); }

void AppendToInstanceName(const std::wstring& text) { InstanceNameStore() += text; }

bool DisableSkySpecular() { return disableSkySpecular.load(std::memory_order_relaxed); }

void SetDisableSkySpecular() { disableSkySpecular.store(true, std::memory_order_relaxed); }

GlobalOptionFlags GetGlobalOptionFlags() {
  return {banding.load(std::memory_order_relaxed), diagnostics.load(std::memory_order_relaxed),
          elements.load(std::memory_order_relaxed)};
}

// Three separate stores, not one step: a concurrent reader could get a mix of old and new flags.
void SetGlobalOptionFlags(const GlobalOptionFlags& flags) {
  banding.store(flags.banding, std::memory_order_relaxed);
  diagnostics.store(flags.diagnostics, std::memory_order_relaxed);
  elements.store(flags.elements, std::memory_order_relaxed);
}

}  // namespace Orvex
