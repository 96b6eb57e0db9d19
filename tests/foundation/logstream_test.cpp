/*
 * Drives a log stream from several sides: what reaches the connected listeners, what reaches the
 * file, and in which order. Text inserted into the stream is held until a flush such as std::endl,
 * then handed to the listeners in chunks of up to 128 characters and written to the file. A file
 * has to be requested with OpenFile first, even if opening it fails. The later tests cover the
 * timestamp written before a line and the one log shared by the whole process.
 */
#include "foundation/Logstream.h"

#include "foundation/FileText.h"
#include "platform/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ctime>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using testing_support::ScratchFolder;

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Collects what a listener receives; listeners may run on any writing thread.
struct Listener {
  void operator()(const std::string& chunk) {
    const std::lock_guard guard(lock);
    chunks.push_back(chunk);
  }
  // Reads the chunks without taking the lock, so call it after the writing threads have been
  // joined.
  std::string Joined() const {
    std::string text;
    for (const auto& chunk : chunks) text += chunk;
    return text;
  }
  std::mutex lock;
  std::vector<std::string> chunks;
};

// The order of the members matters. They are destroyed from the last to the first, so the
// connection ends before the listener it refers to goes, and the log closes before its folder
// does.
class LogstreamTest : public ::testing::Test {
protected:
  std::wstring FilePath() const { return (folder / "log.txt").wstring(); }
  std::string LogText() const { return FileText(folder / "log.txt"); }

  ScratchFolder folder;
  Orvex::Logstream log;
  Listener listener;
  // Passed by reference: a Listener holds a mutex and cannot be copied, and the tests read the
  // chunks from this very object.
  boost::signals2::scoped_connection connection{log.Connect(std::ref(listener))};
};

TEST_F(LogstreamTest, TextBeforeOpenFileIsDroppedAndTheStreamRecovers) {
  // With no file requested the flush fails and sets the bad state. OpenFile clears it, but the
  // lost text is not delivered later, as the single chunk below shows.
  log << "too early" << std::endl;
  EXPECT_TRUE(log.bad());
  log.OpenFile(FilePath());
  EXPECT_TRUE(log.good());
  log << "in time " << 42 << std::endl;
  EXPECT_THAT(listener.chunks, ElementsAre("in time 42\n"));
  EXPECT_EQ(LogText(), "in time 42\n");
}

TEST_F(LogstreamTest, LongLinesReachListenersInChunksAndTheFileWhole) {
  log.OpenFile(FilePath());
  // 300 characters and the line end make 301, which splits into 128, 128 and 45. The last chunk is
  // therefore 44 characters and the line end.
  const std::string line(300, 'x');
  log << line << std::endl;
  ASSERT_EQ(listener.chunks.size(), 3u);
  EXPECT_EQ(listener.chunks[0].size(), 128u);
  EXPECT_EQ(listener.chunks[1].size(), 128u);
  EXPECT_EQ(listener.chunks[2], std::string(44, 'x') + "\n");
  EXPECT_EQ(LogText(), line + "\n");

  // A line of 127 characters and its line end is still one chunk.
  listener.chunks.clear();
  log << std::string(127, 'y') << std::endl;
  EXPECT_THAT(listener.chunks, ElementsAre(std::string(127, 'y') + "\n"));
}

TEST_F(LogstreamTest, ListenersAreServedWhenTheFileCannotBeOpened) {
  // The parent folder does not exist, so the file cannot be created. The stream must stay good all
  // the same, or later insertions would be ignored and the listeners would hear nothing.
  const auto missing = folder / "no-such-folder" / "log.txt";
  log.OpenFile(missing.wstring());
  log << "still heard" << std::endl;
  EXPECT_TRUE(log.good());
  EXPECT_THAT(listener.chunks, ElementsAre("still heard\n"));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(LogstreamTest, ListenersRunInConnectionOrderBeforeTheFileIsWritten) {
  log.OpenFile(FilePath());
  std::vector<std::string> seen;
  // Each listener reads the file at the moment it is called. On "b" both find "a" there but not
  // yet "b", which shows that a line is written after its listeners and before the next line's.
  const boost::signals2::scoped_connection first =
      log.Connect([&](const std::string& chunk) { seen.push_back("first " + chunk + " file:" + LogText()); });
  const boost::signals2::scoped_connection second =
      log.Connect([&](const std::string& chunk) { seen.push_back("second " + chunk + " file:" + LogText()); });
  log << "a" << std::endl;
  log << "b" << std::endl;
  EXPECT_THAT(seen, ElementsAre("first a\n file:", "second a\n file:", "first b\n file:a\n", "second b\n file:a\n"));
}

TEST_F(LogstreamTest, ReopeningTruncatesTheFile) {
  log.OpenFile(FilePath());
  log << "old" << std::endl;
  log.OpenFile(FilePath());
  log << "new" << std::endl;
  EXPECT_EQ(LogText(), "new\n");
}

TEST_F(LogstreamTest, LinesOfConcurrentThreadsNeverInterleave) {
  log.OpenFile(FilePath());
  constexpr int threads = 8;
  constexpr int linesPerThread = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([this, t] {
      const char mark = static_cast<char>('a' + t);
      for (int i = 0; i < linesPerThread; ++i) {
        // Several insertions per line, some lines longer than one chunk.
        const std::size_t length = 10 + static_cast<std::size_t>(i * 7 % 300);
        log << mark << std::string(length / 2, mark) << std::string(length - length / 2, mark) << std::endl;
      }
    });
  }
  for (auto& writer : writers) writer.join();

  const std::string text = LogText();
  // The chunks must arrive in the order of the file, so delivery to listeners and writing to the
  // file cannot be reordered between threads.
  EXPECT_EQ(listener.Joined(), text);
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_FALSE(line.empty());
    // A thread writes a single letter, so a line is whole if its characters all equal the first.
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "mixed line: " << line;
  }
  EXPECT_EQ(count, threads * linesPerThread);
}

TEST(LogstreamLifetime, UnflushedTextIsWrittenWhenTheStreamGoes) {
  ScratchFolder folder;
  {
    // The inner scope destroys the stream before the file is read.
    Orvex::Logstream log;
    log.OpenFile((folder / "log.txt").wstring());
    // This writer has ended before the stream is destroyed, so its unflushed text must outlive the
    // thread. The checks below leave open which of the two texts comes first in the file.
    std::thread([&] { log << "left without a flush\n"; }).join();
    log << "and a partial line";
  }
  const std::string text = FileText(folder / "log.txt");
  EXPECT_NE(text.find("left without a flush\n"), std::string::npos);
  EXPECT_NE(text.find("and a partial line"), std::string::npos);
}

// Local time is UTC for the length of each test.
class TimestampTest : public ::testing::Test {
protected:
  // The zone member has set TZ by now; tzset makes the C library read it.
  void SetUp() override { tzset(); }
  void TearDown() override {
    // The override has to go before tzset, or the library would read UTC again and keep it for
    // later tests.
    zone.reset();
    tzset();
  }

  std::optional<testing_support::ScopedEnvironmentVariable> zone{std::in_place, "TZ", "UTC"};
};

TEST_F(TimestampTest, WritesYearMonthNameDayAndTimeThenOneSpace) {
  struct Case {
    std::time_t when;
    const char* text;
  };
  const Case cases[] = {
      {1394183102, "2014-Mar-07 09:05:02 "},  // 7 March 2014, 09:05:02
      {1378390029, "2013-Sep-05 14:07:09 "},
      {1356998399, "2012-Dec-31 23:59:59 "},
      {0, "1970-Jan-01 00:00:00 "},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    Orvex::WriteTimestamp(out, c.when);
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST_F(TimestampTest, WritesNothingWhenTheLocalTimeCannotBeComputed) {
  std::ostringstream out;
  try {
    // With a 64-bit time_t this lies so far ahead that the year does not fit the int in std::tm,
    // so the conversion fails.
    Orvex::WriteTimestamp(out, std::numeric_limits<std::time_t>::max());
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "could not convert calendar time to local time");
  }
  // The conversion has to come before the first output, or a partial stamp would be left here.
  EXPECT_EQ(out.str(), "");
}

TEST_F(TimestampTest, StampedLineIsOneLineWithTheCurrentTime) {
  std::ostringstream out;
  Orvex::LogLineStamped(out, "Started Region");
  EXPECT_THAT(out.str(), MatchesRegex("[0-9]{4}-[A-Z][a-z]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Started Region\n"));
}

TEST(GlobalLog, WideLinesAreNarrowedOntoTheProcessLog) {
  ScratchFolder folder;
  Orvex::Logstream& log = Orvex::GetLogstream();
  EXPECT_EQ(&log, &Orvex::GetLogstream());
  // The process log outlives this test and may have been used before, so it is pointed at this
  // test's own file first.
  log.OpenFile((folder / "log.txt").wstring());
  Orvex::LogWideLine(L"wide text");
  std::ostringstream elsewhere;
  // The stamp goes to the given stream, the text to the process log.
  Orvex::LogWideLineStamped(elsewhere, L"second");
  EXPECT_EQ(FileText(folder / "log.txt"), "wide text\nsecond\n");
  EXPECT_THAT(elsewhere.str(), MatchesRegex("[0-9]{4}-[A-Z][a-z]{2}-.* "));
}

}  // namespace
