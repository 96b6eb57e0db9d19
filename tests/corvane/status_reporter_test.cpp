/*
 * These tests drive StatusReporter through its public calls and judge it by the texts it composes
 * and by the bytes that reach a connection held in memory. A progress call composes a text,
 * reports whether that text changed and sends it to whichever client is published at that moment.
 * The test connection can be made to fail or to block inside a flush, which is how the last test
 * loses a message and keeps the status lock busy while another thread reports progress.
 */
#include "corvane/StatusReporter.h"

#include <future>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/ReplyMessages.h"
#include "platform/SocketTestSupport.h"

namespace {

using namespace std::chrono_literals;

// A connection whose output is memory; a flush delivers what was written since the last one,
// a failing flush loses it.
class RecordingConnection final : public Orvex::OrvexIO {
 public:
  Orvex::OrvexInput& Input() override { return input_; }
  Orvex::OrvexOutput& Output() override { return output_; }
  void Disconnect() override {}
  bool DataWaiting() override { return false; }
  bool Connect() override { return true; }
  void Flush() override {
    // A default shared_future is not valid and must not be waited on, so the wait applies only to
    // a test that has set a gate.
    if (gate.valid()) gate.wait();
    const auto& written = output_.Bytes();
    // The mark moves to the end before the failure check, so the bytes of a failed flush are
    // skipped for good and a later successful flush does not deliver them.
    const auto from = written.begin() + static_cast<std::ptrdiff_t>(std::exchange(mark_, written.size()));
    if (failing) throw Orvex::OrvexIOException();
    delivered_.insert(delivered_.end(), from, written.end());
  }

  // The texts of the StatusMessages flushed so far.
  std::vector<std::string> Texts() const {
    Orvex::MemoryInput in(delivered_);
    std::vector<std::string> texts;
    while (in.Remaining() > 0) {
      std::shared_ptr<Orvex::Interface::Subclassable> message;
      Orvex::Interface::SerializeMessage(message, in);
      // The unchecked cast holds only while StatusMessages are all that is written to this
      // connection.
      texts.push_back(static_cast<Orvex::Interface::StatusMessage&>(*message).text);
    }
    return texts;
  }

  bool failing = false;
  std::shared_future<void> gate;

 private:
  std::size_t mark_ = 0;
  std::vector<std::uint8_t> delivered_;
  Orvex::MemoryInput input_{{}};
  Orvex::MemoryOutput output_;
};

TEST(StatusReporter, ShowsThePercentageOnlyWhileAStageIsUnderWay) {
  // 0 and 100 give the bare stage text; 1 and 42 get the prefix.
  struct Case {
    std::int32_t percent;
    const wchar_t* progress;
  };
  for (const Case c : {Case{0, L"Tracing rays..."}, Case{100, L"Tracing rays..."}, Case{42, L"42% complete - Tracing rays..."},
                       Case{1, L"1% complete - Tracing rays..."}}) {
    Orvex::StatusReporter status;
    EXPECT_TRUE(status.OnProgress(L"Tracing rays...", c.percent));
    EXPECT_EQ(status.ProgressText(), c.progress);
  }
}

TEST(StatusReporter, SendsEveryStatusTextToThePublishedClientButReportsOnlyChanges) {
  Orvex::StatusReporter status;
  RecordingConnection client;
  EXPECT_TRUE(status.OnProgress(L"before", 0));
  status.Publish(client);
  EXPECT_TRUE(status.OnProgress(L"Tracing \u00e9", 50));
  // The repeated call returns false as the text is unchanged, yet it still sends, so the client
  // ends up with two equal messages. "before" precedes Publish and "after" follows Withdraw, so
  // neither arrives.
  EXPECT_FALSE(status.OnProgress(L"Tracing \u00e9", 50));
  status.Withdraw();
  EXPECT_TRUE(status.OnProgress(L"after", 0));
  EXPECT_EQ(client.Texts(), (std::vector<std::string>{"50% complete - Tracing \xc3\xa9", "50% complete - Tracing \xc3\xa9"}));
}

TEST(StatusReporter, AFailingClientOrABusyLockNeverStopsTheRenderThread) {
  Orvex::StatusReporter status;
  RecordingConnection client;
  status.Publish(client);
  client.failing = true;
  EXPECT_NO_THROW(status.OnProgress(L"lost", 10));
  client.failing = false;

  std::promise<void> release;
  // The gate has to be in place before the thread starts, because Flush reads it without a lock.
  client.gate = release.get_future().share();
  auto reply = std::async(std::launch::async, [&] { status.WriteReply(client, std::make_shared<Orvex::Interface::StatusMessage>()); });
  std::this_thread::sleep_for(50ms);  // the reply now holds the status lock
  auto progress = std::async(std::launch::async, [&] { return status.OnProgress(L"skipped", 20); });
  // Progress must finish while the gate is still shut; releasing first would let it pass merely by
  // waiting for the lock.
  EXPECT_TRUE(testing_support::Finished(progress)) << "the progress text still changed";
  release.set_value();
  testing_support::Finished(reply);
  client.gate = {};
  // "lost" went with the failed flush and "skipped" was not sent, which leaves the reply's
  // message.
  EXPECT_EQ(client.Texts().size(), 1u) << "only the reply was sent while the lock was busy";
}

}  // namespace
