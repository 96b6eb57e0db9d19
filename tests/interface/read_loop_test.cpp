/*
 * Feeds encoded messages to a LocalInterfaceReader through a connected pipe and checks where one
 * batch ends, what ends the loop, and what has been handed over by then. A raw peer writes the
 * bytes, ReadMessages takes them from the server end on a second thread, and the
 * RecordingInterface collects type indexes until Flush closes the batch. Both threads use the
 * recorder, so a mutex guards it, and WaitForBatches lets a test hold back its next step until an
 * earlier batch has closed. The last test runs no loop and checks the server's own buffered
 * output.
 */
#include "interface/LocalInterfaceReader.h"

#include <boost/exception/get_error_info.hpp>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "interface/MessageBytes.h"
#include "interface/NamedPipeIO.h"
#include "interface/ProtocolErrors.h"
#include "interface/commands/ReplyMessages.h"
#include "platform/SocketTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Orvex::Interface::Subclassable;
using testing_support::Bytes;
using testing_support::RawPeer;
using testing_support::ScopedRuntimeFolder;

using namespace testing_support::message_index;
using testing_support::Encode;
using testing_support::Int32;
using testing_support::Joined;
using Batch = std::vector<int>;

// Stands in for the local interface: records the type index of every message in the batch
// it arrived with.
class RecordingInterface final : public Orvex::OrvexInterface {
 public:
  void Push(std::shared_ptr<Subclassable> message) override {
    const std::lock_guard lock(mutex_);
    pending_.push_back(message->typeIndex);
  }
  void Flush() override {
    {
      // The lock ends with this block, so a waiter woken by the notification below does not find
      // the mutex still held.
      const std::lock_guard lock(mutex_);
      // A flush with nothing pending records no batch, so the expected lists never need empty
      // entries.
      if (pending_.empty()) return;
      batches_.push_back(std::move(pending_));
      // A moved-from vector has an unspecified value, so it is emptied before the next Push adds
      // to it.
      pending_.clear();
    }
    flushed_.notify_all();
  }

  std::vector<Batch> Batches() const {
    const std::lock_guard lock(mutex_);
    return batches_;
  }
  Batch Pending() const {
    const std::lock_guard lock(mutex_);
    return pending_;
  }
  bool WaitForBatches(std::size_t count) const {
    std::unique_lock lock(mutex_);
    // Gives up and returns false after five seconds, so a batch that never comes fails the test
    // instead of hanging it.
    return flushed_.wait_for(lock, 5s, [&] { return batches_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable flushed_;
  std::vector<Batch> batches_;
  Batch pending_;
};

class ReadLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = RawPeer::Connect(Orvex::PipeSocketPath(L"loop"));
    ASSERT_TRUE(server.Connect());
  }
  // Runs the loop on another thread.
  std::future<bool> Start() {
    // The destructor of this future blocks until the loop returns, so a test must bring the loop
    // to an end by EndOfData, a closed peer or a cancel.
    return std::async(std::launch::async, [this] { return reader.ReadMessages(); });
  }

  // The members are built in this order and destroyed in reverse: the folder outlives the server,
  // and the reader comes last because it is built from server and received.
  ScopedRuntimeFolder runtime;
  std::shared_ptr<Orvex::NamedPipeIO::CancelSignal> cancel = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  Orvex::NamedPipeIO server{Orvex::NamedPipeIO::Role::Server, cancel, L"loop"};
  RawPeer peer{platform::UniqueFd()};
  RecordingInterface received;
  Orvex::LocalInterfaceReader reader{server, server.Input(), received};
};

TEST_F(ReadLoop, OneBurstIsOneBatch) {
  // Sent before the loop starts, so the four messages are already waiting and the reader meets no
  // pause between them.
  ASSERT_TRUE(peer.Send(Encode({ClearScene, SetName, Filter, EndOfData})));
  auto loop = Start();
  EXPECT_TRUE(testing_support::Finished(loop));
  EXPECT_EQ(received.Batches(), (std::vector<Batch>{{ClearScene, SetName, Filter, EndOfData}}));
}

TEST_F(ReadLoop, APauseBetweenWritesEndsABatch) {
  auto loop = Start();
  ASSERT_TRUE(peer.Send(Encode({ClearScene, SetName})));
  // Without this wait the next write could arrive before the first batch closed, and Filter would
  // join it.
  ASSERT_TRUE(received.WaitForBatches(1));
  ASSERT_TRUE(peer.Send(Encode({Filter})));
  ASSERT_TRUE(received.WaitForBatches(2));
  ASSERT_TRUE(peer.Send(Encode({EndOfData})));
  EXPECT_TRUE(testing_support::Finished(loop));
  EXPECT_EQ(received.Batches(), (std::vector<Batch>{{ClearScene, SetName}, {Filter}, {EndOfData}}));
}

TEST_F(ReadLoop, EndOfDataEndsTheBatchEvenWhenMoreBytesWait) {
  ASSERT_TRUE(peer.Send(Joined({Encode({SetName, EndOfData}), Encode({ClearScene})})));
  auto loop = Start();
  EXPECT_TRUE(testing_support::Finished(loop));
  EXPECT_EQ(received.Batches(), (std::vector<Batch>{{SetName, EndOfData}}));
  EXPECT_TRUE(received.Pending().empty());
  EXPECT_TRUE(server.DataWaiting()) << "what follows EndOfData is left unread";
}

TEST_F(ReadLoop, AStreamCutInsideAMessageHandsNothingHalfReadOn) {
  auto loop = Start();
  ASSERT_TRUE(peer.Send(Encode({ClearScene})));
  ASSERT_TRUE(received.WaitForBatches(1));
  const Bytes setName = Encode({SetName});
  // Six bytes cover the four-byte type index of SetName and stop inside what follows it.
  ASSERT_TRUE(peer.Send(Joined({Encode({Filter}), Bytes(setName.begin(), setName.begin() + 6)})));
  peer.Close();
  EXPECT_FALSE(testing_support::Finished(loop));
  EXPECT_EQ(received.Batches(), (std::vector<Batch>{{ClearScene}})) << "the batch handed over before stays";
  // Filter was read whole and pushed, but the stream broke before a flush, so it stays pending.
  EXPECT_EQ(received.Pending(), (Batch{Filter})) << "the message in the same burst was never handed over";
}

TEST_F(ReadLoop, ACancelWhileWaitingEndsTheTransferAndKeepsWhatWasHandedOver) {
  auto loop = Start();
  ASSERT_TRUE(peer.Send(Encode({ClearScene})));
  ASSERT_TRUE(received.WaitForBatches(1));
  (*cancel)();
  EXPECT_FALSE(testing_support::Finished(loop));
  EXPECT_EQ(received.Batches(), (std::vector<Batch>{{ClearScene}}));
}

TEST_F(ReadLoop, ATypeIndexThatNamesNoMessagePassesToTheCaller) {
  struct Case {
    std::int32_t index;
    const char* site;  // the throw site the factory attaches, if any
  };
  // Index 0 is expected without a throw site, while 65 and -1 carry the one from the factory.
  for (const Case c : {Case{0, nullptr}, Case{65, "include\\interface\\commands\\Subclass"}, Case{-1, "include\\interface\\commands\\Subclass"}}) {
    SCOPED_TRACE(c.index);
    // The exception ends the loop in each case, so the next case starts with a new connection,
    // recorder and reader.
    server.Disconnect();
    peer = RawPeer::Connect(Orvex::PipeSocketPath(L"loop"));
    ASSERT_TRUE(server.Connect());
    RecordingInterface fresh;
    Orvex::LocalInterfaceReader freshReader(server, server.Input(), fresh);
    auto loop = std::async(std::launch::async, [&] { return freshReader.ReadMessages(); });
    ASSERT_TRUE(peer.Send(Encode({ClearScene})));
    ASSERT_TRUE(fresh.WaitForBatches(1));
    ASSERT_TRUE(peer.Send(Int32(c.index)));
    try {
      // The exception leaves ReadMessages on the other thread, is stored in the future and comes
      // out here.
      testing_support::Finished(loop);
      ADD_FAILURE() << "the loop accepted the index";
    } catch (const Orvex::Interface::StreamDesync& error) {
      EXPECT_STREQ(error.what(), "StreamDesync");
      const auto* located = dynamic_cast<const boost::exception*>(&error);
      const char* const* file = located != nullptr ? boost::get_error_info<boost::throw_file>(*located) : nullptr;
      if (c.site == nullptr)
        EXPECT_EQ(file, nullptr);
      else
        EXPECT_TRUE(file != nullptr && std::string(*file) == c.site);
    }
    EXPECT_EQ(fresh.Batches(), (std::vector<Batch>{{ClearScene}}));
    EXPECT_TRUE(fresh.Pending().empty());
  }
}

TEST_F(ReadLoop, AWrittenMessageWaitsInTheOutputUntilTheFlush) {
  auto status = std::make_shared<Orvex::Interface::StatusMessage>();
  server.WriteMessage(status);
  // A count of 1 means that the test holds the last pointer, so the message is already turned into
  // bytes.
  EXPECT_EQ(status.use_count(), 1) << "the connection keeps no reference";
  EXPECT_TRUE(peer.Receive(SIZE_MAX, 100ms).empty());
  server.Flush();
  EXPECT_EQ(peer.Receive(), (Bytes{StatusMessage, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
