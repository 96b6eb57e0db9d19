/*
 * Captures return addresses from two helpers that are never inlined, so the frames on the stack
 * are known, and looks them up by function name and source line. The first test pins down which
 * frame comes first and what skipping does; the second resolves the address of a helper directly,
 * with no capture involved.
 */
#include "platform/StackTrace.h"

#include <gtest/gtest.h>

namespace {

__attribute__((noinline)) std::size_t CaptureHere(std::uintptr_t* out, std::size_t capacity) {
  const std::size_t taken = platform::CaptureReturnAddresses(out, capacity, 0);
  asm volatile("" ::: "memory");  // keeps the call out of tail position
  return taken;
}

// The skip of 1 drops this helper's own frame, so the first address stored lies in whichever
// function called it.
__attribute__((noinline)) std::size_t CaptureOneDown(std::uintptr_t* out, std::size_t capacity) {
  const std::size_t taken = platform::CaptureReturnAddresses(out, capacity, 1);
  asm volatile("" ::: "memory");
  return taken;
}

TEST(StackTrace, TheFirstFrameIsTheCallersAndSkippingDropsFrames) {
  platform::PrepareSymbolLookup();
  std::uintptr_t frames[16] = {};
  ASSERT_GE(CaptureHere(frames, 16), 2u);
  const auto first = platform::LookupSymbol(frames[0]);
  ASSERT_TRUE(first);
  EXPECT_NE(first->name.find("CaptureHere"), std::string::npos) << first->name;

  std::uintptr_t skipped[16] = {};
  ASSERT_GE(CaptureOneDown(skipped, 16), 1u);
  const auto caller = platform::LookupSymbol(skipped[0]);
  ASSERT_TRUE(caller);
  EXPECT_NE(caller->name.find("TheFirstFrameIsTheCallersAndSkippingDropsFrames"), std::string::npos)
      << caller->name;

  EXPECT_EQ(CaptureHere(frames, 1), 1u);
}

TEST(StackTrace, SymbolsAndLinesResolveWithoutExportedNames) {
  const auto function = reinterpret_cast<std::uintptr_t>(&CaptureHere);
  // Four bytes past the entry, so the lookup has to find the enclosing function and report its
  // start instead of matching an exact address.
  const auto symbol = platform::LookupSymbol(function + 4);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->start, function);
  EXPECT_NE(symbol->name.find("CaptureHere(unsigned long*, unsigned long)"), std::string::npos) << symbol->name;

  const auto line = platform::LookupSourceLine(function + 4);
  ASSERT_TRUE(line);
  EXPECT_NE(line->file.find("stack_trace_test.cpp"), std::string::npos) << line->file;
  EXPECT_GT(line->line, 0);

  int error = -1;
  EXPECT_FALSE(platform::LookupSymbol(1, &error));
  EXPECT_FALSE(platform::LookupSourceLine(1));
}

}  // namespace
