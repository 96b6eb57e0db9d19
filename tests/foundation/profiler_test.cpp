/*
 * Exercises profiling scopes, the recorders that receive them, the profiler epoch, the per-thread
 * recorder and the hash of an integer triple. A Scope reports its start to a recorder on
 * construction and its finish on End, and the recorder turns the pair into text. The tests capture
 * that text from a string stream, a redirected std::cout or a log file, and match it with patterns
 * because durations differ from run to run. Output goes to process-wide places in two tests, so
 * redirections have to be undone in order.
 */
#include "foundation/IntTriple.h"
#include "foundation/Logstream.h"
#include "foundation/ProfilerRecorders.h"

#include "foundation/FileText.h"
#include "platform/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using testing_support::ScratchFolder;

using namespace Orvex::Profiler;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

// The newline is dropped and a trailing one adds no empty element, so "a\nb\n" gives two entries
// and ElementsAre can check the exact number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Also covers null text: a null function name has to read back as an empty string, not as a null
// pointer.
TEST(Scope, KeepsTextsToTheirFirst127Characters) {
  const std::string longName(200, 'f');
  const Scope scope(longName.c_str(), nullptr, 12, "label", nullptr);
  EXPECT_EQ(std::string(scope.GetFile()), longName.substr(0, 127));
  EXPECT_STREQ(scope.GetFunction(), "");
  EXPECT_STREQ(scope.GetLabel(), "label");
  EXPECT_EQ(scope.GetLine(), 12);
  // Zero is kept for "no thread", the value a default scope reports below, so a scope that was
  // really started must differ from it.
  EXPECT_NE(scope.GetThread(), 0u);

  const Scope none;
  EXPECT_EQ(none.GetLine(), -1);
  EXPECT_EQ(none.GetThread(), 0u);
  EXPECT_STREQ(none.GetFile(), "");
}

// Counts the calls it gets and the copies' recorders.
class CountingRecorder : public RecorderInterface {
public:
  void BeginScope(const Scope&) override { ++begins; }
  void EndScope(const Scope&) override { ++ends; }
  int begins = 0;
  int ends = 0;
};

TEST(Scope, TellsItsRecorderButCopiesDoNot) {
  CountingRecorder recorder;
  Scope scope("f", "g", 1, "l", &recorder);
  EXPECT_EQ(recorder.begins, 1);
  // The copy takes the texts but not the link to the recorder. If it kept the link, ending both
  // would report one scope as ended twice.
  Scope copy(scope);
  copy.End();
  EXPECT_EQ(recorder.ends, 0);
  scope.End();
  EXPECT_EQ(recorder.ends, 1);
  EXPECT_GE(scope.GetEnd(), scope.GetStart());
  EXPECT_STREQ(copy.GetFunction(), "g");
}

TEST(ThreadIdText, NamesThreadZeroAndPrintsOthersInHexWithoutChangingTheStream) {
  std::ostringstream out;
  // The trailing 255 shows that the hex setting does not leak: it would print as ff if the
  // stream's base stayed changed.
  out << ThreadIdText{0} << " " << ThreadIdText{0x1A2Bu} << " " << 255;
  EXPECT_EQ(out.str(), "{Not-any-thread} 1a2b 255");
}

TEST(TTYRecorder, PrintsFileLineAndWholeMilliseconds) {
  std::ostringstream captured;
  std::streambuf* const saved = std::cout.rdbuf(captured.rdbuf());
  TTYRecorder recorder;
  Scope scope("scene.src", "Build", 40, "tree", &recorder);
  SleepMs(12.7);
  scope.End();
  // Restored before the assertions, because ASSERT_THAT returns from the test on failure and
  // std::cout would then keep using the buffer of a destroyed stream.
  std::cout.rdbuf(saved);
  // Truncated to whole milliseconds, with no space before the unit.
  const std::string text = captured.str();
  ASSERT_THAT(text, MatchesRegex("scene\\.src\\(40\\) : [0-9]+millisecs\n"));
  // Skips past ": " to the digits; stoi stops at the unit. The sleep lasts at least 12.7 ms, so
  // the truncated figure is 12 or more, with no upper limit on a busy machine.
  EXPECT_GE(std::stoi(text.substr(text.find(": ") + 2)), 12);
}

TEST(LogRecorder, WritesOneLineToTheProcessLog) {
  ScratchFolder folder;
  Orvex::GetLogstream().OpenFile((folder / "log.txt").wstring());
  LogRecorder recorder;
  Scope scope("kd.cpp", "Split", 7, "nodes", &recorder);
  scope.End();
  // The pattern has to match the whole file, so a second line or a missing newline fails as well.
  EXPECT_THAT(FileText(folder / "log.txt"), MatchesRegex("\\+kd\\.cpp\\(7\\) Split nodes [0-9]+ millisecs\n"));
}

TEST(HierarchicalRecorder, PrintsTheTreeWhenTheOutermostScopeEnds) {
  // Offsets are counted from the epoch, so it is set before the first scope starts; the pattern
  // below accepts digits only, no minus sign.
  EnsureProfilerEpoch();
  std::ostringstream out;
  // An unusual precision that the recorder has to put back after printing its numbers.
  out.precision(9);
  HierarchicalRecorder recorder(&out);
  Scope outer("a.cpp", "Outer", 10, "all", &recorder);
  Scope first("a.cpp", "First", 11, "one", &recorder);
  first.End();
  Scope second("a.cpp", "Second", 12, "two", &recorder);
  Scope nested("a.cpp", "Nested", 13, "deep", &recorder);
  nested.End();
  second.End();
  // Three scopes have ended by now, but they are children of one still open, so their lines are
  // held back.
  EXPECT_EQ(out.str(), "");
  outer.End();

  // depth spaces, function [label] duration ms offset ms thread file(line)
  const auto line = [](const std::string& head, const std::string& file, int number) {
    return MatchesRegex(head + " [0-9]+ ms [0-9]+ ms [0-9a-f]+ " + file + "\\(" + std::to_string(number) + "\\) ");
  };
  EXPECT_THAT(Lines(out.str()), ElementsAre(line("Outer \\[all\\]", "a\\.cpp", 10),
                                            line(" First \\[one\\]", "a\\.cpp", 11),
                                            line(" Second \\[two\\]", "a\\.cpp", 12),
                                            line("  Nested \\[deep\\]", "a\\.cpp", 13)));
  EXPECT_EQ(out.precision(), 9);

  // The next outermost scope starts a tree of its own.
  out.str("");
  Scope again("b.cpp", "Again", 20, "", &recorder);
  again.End();
  EXPECT_THAT(Lines(out.str()), ElementsAre(line("Again \\[\\]", "b\\.cpp", 20)));
}

TEST(HierarchicalRecorder, DefaultScopeShowsNoThreadAndTheUnsignedLine) {
  std::ostringstream out;
  HierarchicalRecorder recorder(&out);
  const Scope none;
  // A default scope has no recorder to notify, so the calls are made by hand. Its line of -1 comes
  // out as 4294967295 when printed unsigned.
  recorder.BeginScope(none);
  recorder.EndScope(none);
  EXPECT_THAT(out.str(), MatchesRegex(" \\[\\] .* ms .* ms \\{Not-any-thread\\} \\(4294967295\\) \n"));
}

TEST(ProfilerEpoch, IsSetOnceAndStartOffsetsCountFromIt) {
  EnsureProfilerEpoch();
  const Time epoch = GetProfilerEpoch();
  SleepMs(2);
  // The pause before this second call makes a reset epoch visible as a different time.
  EnsureProfilerEpoch();
  EXPECT_EQ(GetProfilerEpoch(), epoch);
  // 1999 microseconds count as 1.0: the part below a millisecond is cut off, not rounded.
  EXPECT_EQ(MillisecondsSinceEpoch(epoch + boost::posix_time::microseconds(1999)), 1.0);
  EXPECT_EQ(MillisecondsSinceEpoch(epoch + boost::posix_time::seconds(3)), 3000.0);
}

// Counts how often recorders of this kind are deleted.
class TrackedRecorder : public RecorderInterface {
public:
  explicit TrackedRecorder(int& deletions) : deletions(deletions) {}
  ~TrackedRecorder() override { ++deletions; }
  void BeginScope(const Scope&) override {}
  void EndScope(const Scope&) override {}
  // Refers to the test's counter, which must outlive the recorder because the destructor writes to
  // it.
  int& deletions;
};

TEST(ThreadRecorder, IsOwnedPerThreadAndDeletedWhenReplaced) {
  int deletions = 0;
  EXPECT_EQ(GetThreadRecorder(), nullptr);
  auto owned = std::make_unique<TrackedRecorder>(deletions);
  RecorderInterface* const first = owned.get();
  SetThreadRecorder(std::move(owned));
  EXPECT_EQ(GetThreadRecorder(), first);

  // Installing the same recorder again keeps it.
  SetThreadRecorder(std::unique_ptr<RecorderInterface>(first));
  EXPECT_EQ(GetThreadRecorder(), first);
  // Two owners name the same object for a moment here. Deleting the old recorder without comparing
  // the pointers would raise this count and leave the slot dangling.
  EXPECT_EQ(deletions, 0);

  SetThreadRecorder(std::make_unique<TrackedRecorder>(deletions));
  EXPECT_EQ(deletions, 1);
  SetThreadRecorder(nullptr);
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(GetThreadRecorder(), nullptr);

  // The new thread starts with its own slot, and join returns only after that thread's exit work,
  // so the counter can be read without a race.
  std::thread([&] {
    SetThreadRecorder(std::make_unique<TrackedRecorder>(deletions));
    EXPECT_NE(GetThreadRecorder(), nullptr);
  }).join();
  EXPECT_EQ(deletions, 3);  // deleted when its thread ended
}

TEST(IntTriple, HashesLikeHashCombineAndComparesInOrder) {
  const IntTripleHash hash;
  // Literal values pin the result, so a changed mixing step or a changed order of the three
  // numbers shows up here.
  EXPECT_EQ(hash({0, 0, 0}), 0x00000A16FB581EEEull);
  EXPECT_EQ(hash({1, 2, 3}), 0x00000A16FB58D153ull);
  EXPECT_NE(hash({-1, 0, 0}), hash({0, 0, 0}));
  EXPECT_EQ((IntTriple{1, 2, 3}), (IntTriple{1, 2, 3}));
  EXPECT_NE((IntTriple{1, 2, 3}), (IntTriple{3, 2, 1}));
}

}  // namespace
