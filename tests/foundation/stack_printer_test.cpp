/*
 * Tests capturing, resolving and printing call stacks. Most cases feed a made-up StackContext,
 * whose address list stands in for a real walk, into the capture and print functions. Others
 * capture the running stack and look up its symbols, and the printers are checked through captured
 * stderr.
 */
#include "foundation/StackPrinter.h"
#include "platform/StackTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Orvex::StackContext;
using Orvex::StackFrames;

// count is both the number of addresses and the next free index. The list has to fit the context's
// fixed array.
StackContext ContextOf(std::initializer_list<std::uintptr_t> addresses) {
  StackContext context;
  for (const std::uintptr_t address : addresses) context.addresses[context.count++] = address;
  return context;
}

// Starts at 0x1000 so that no address is zero, which would end the walk early.
StackContext DeepContext(int depth) {
  StackContext context;
  for (int i = 0; i < depth; ++i) context.addresses[context.count++] = 0x1000 + static_cast<std::uintptr_t>(i);
  return context;
}

TEST(CaptureStack, StoresAtMost31FramesAndStopsAtTheEndOrAZeroReturn) {
  struct Case {
    StackContext context;
    std::int32_t frames;
    bool result;  // false when the walk ran out of frames
  };
  // Depths 32 and 64 both store 31 frames, but only 64 returns true, because at 32 the walk has
  // run out. A zero address also stops with true: the third entry of the fifth case ends it, and
  // 0x40 is never stored.
  const Case cases[] = {
      {DeepContext(64), 31, true},
      {DeepContext(32), 31, false},
      {DeepContext(31), 31, false},
      {DeepContext(3), 3, false},
      {ContextOf({0x10, 0x20, 0, 0x40}), 2, true},
      {ContextOf({0x10}), 1, false},
  };
  for (const Case& c : cases) {
    StackFrames frames;
    EXPECT_EQ(Orvex::CaptureStack(c.context, frames), c.result) << c.context.count;
    EXPECT_EQ(frames.count, c.frames) << c.context.count;
    for (std::int32_t i = 0; i < frames.count; ++i) EXPECT_EQ(frames.frames[i], c.context.addresses[i]);
    EXPECT_EQ(frames.frames[StackFrames::MaxFilled], 0u) << "the 32nd slot is never filled";
  }
}

TEST(CaptureStack, AppendsToFramesAlreadyHeldWithoutPassing31) {
  StackFrames frames;
  // With 30 frames held there is one slot left: 0xA goes to index 30, and 0xB and 0xC are dropped.
  frames.count = 30;
  Orvex::CaptureStack(ContextOf({0xA, 0xB, 0xC}), frames);
  EXPECT_EQ(frames.count, 31);
  EXPECT_EQ(frames.frames[30], 0xAu);
}

// Must keep a stack frame of its own to be found by name. noinline prevents merging into the
// caller, and the asm statement after the call keeps it from becoming a tail call.
__attribute__((noinline)) bool CaptureFromHere(StackFrames& frames) {
  const bool result = Orvex::CaptureCurrentStack(frames);
  asm volatile("" ::: "memory");
  return result;
}

TEST(CaptureCurrentStack, BeginsInTheCapturingFunctionAndResolvesToSymbolStarts) {
  Orvex::InitializeSymbols();
  StackFrames frames;
  CaptureFromHere(frames);
  // The capture function, the helper and this test make at least three frames.
  ASSERT_GE(frames.count, 3);
  EXPECT_NE(Orvex::GetSymbolName(frames.frames[0]).find("CaptureCurrentStack"), std::string::npos);
  EXPECT_NE(Orvex::GetSymbolName(frames.frames[1]).find("CaptureFromHere"), std::string::npos);

  Orvex::ResolveSymbolStarts(frames);
  // The captured address lies inside the helper; resolving replaces it with the function's first
  // address.
  EXPECT_EQ(frames.frames[1], reinterpret_cast<std::uint64_t>(&CaptureFromHere));
  // Address 1 belongs to no symbol, which gives 0 and an empty name.
  EXPECT_EQ(Orvex::GetSymbolStart(1), 0u);
  EXPECT_EQ(Orvex::GetSymbolName(1), "");
}

TEST(PrintAddress, NamesSourceAndSymbolOrSaysItIsUnknown) {
  // One byte past the start, so the lookup has to handle an address inside a function.
  const auto address = reinterpret_cast<std::uint64_t>(&CaptureFromHere) + 1;
  const std::string symbol = Orvex::GetSymbolName(address);
  EXPECT_THAT(symbol, testing::HasSubstr("CaptureFromHere"));
  testing::internal::CaptureStderr();
  Orvex::PrintAddress(address);
  const std::string known = testing::internal::GetCapturedStderr();
  // A build without line tables (a plain Release build) names no source file.
  if (platform::LookupSourceLine(address)) {
    ASSERT_THAT(known, testing::EndsWith(") " + symbol));
    // Cuts off the symbol and the space before it, leaving the file and line number.
    EXPECT_THAT(known.substr(0, known.size() - symbol.size() - 1),
                testing::MatchesRegex(".*stack_printer_test\\.cpp\\([0-9]+\\)"));
  } else {
    EXPECT_EQ(known, "Unknown source file: " + symbol);
  }

  testing::internal::CaptureStderr();
  Orvex::PrintAddress(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Unknown address, error ", 0), 0u);
}

TEST(PrintStack, NumbersEachFrameOnItsOwnLine) {
  testing::internal::CaptureStderr();
  // The zero ends the printout after two frames. The pattern has to match the whole text, so a
  // third line would fail.
  Orvex::PrintStack(ContextOf({1, 2, 0, 3}));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("Frame 0: Unknown address[^\n]*\nFrame 1: Unknown address[^\n]*\n"));
}

TEST(PrintExceptionRecord, WritesAddressCodeAndFlags) {
  siginfo_t record{};
  record.si_signo = SIGSEGV;
  record.si_code = SEGV_MAPERR;
  record.si_addr = reinterpret_cast<void*>(std::uintptr_t{0xDEADBEEF});
  testing::internal::CaptureStderr();
  Orvex::PrintExceptionRecord(record);
  // The code is the signal number, 11 for SIGSEGV, and the flags are si_code, 1 for SEGV_MAPERR.
  // The address is padded to 16 hex digits.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Exception Record:\nAddress:00000000DEADBEEF\nCode:11\nFlags:1\n");
}

}  // namespace
