/*
 * Runs a real server thread and talks to it over its local socket, with recording doubles in place
 * of the host program and the render side. A client sends the number 65 and then encoded messages;
 * the server hands them on in batches, waits for the render side's hand-shake, and only then
 * writes the Result and ends the connection. The fixture starts a server before each test and
 * stops and joins it afterwards. A test that needs the other UI mode must stop and join that
 * server first, because both use the same instance name. Recorded batches and host counters add up
 * over a test, so checks compare totals or differences.
 */
#include "corvane/ServerThread.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "interface/LogCapture.h"
#include "interface/MessageBytes.h"
#include "platform/ForkedProcess.h"
#include "platform/SocketTestSupport.h"
#include "scene/ChangeList.h"
#include "scene/RenderSideHandshake.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support::message_index;
using testing_support::Bytes;
using testing_support::Encode;
using testing_support::Int32;
using testing_support::Joined;
using testing_support::LogCapture;
using testing_support::RawPeer;
using testing_support::ScopedRuntimeFolder;

const std::wstring Instance = L"e2e";
const Bytes ResultBytes = Joined({Int32(Result), Int32(0)});
using Batch = std::vector<int>;

class HostDouble final : public Orvex::ServerHost {
 public:
  void PostServerStatus() override { ++statusPosts; }
  void ShowWrongVersion() override { ++wrongVersionShown; }
  void OnExitRequest() override { ++exitRequests; }

  // Atomic because the test reads these while the server thread may still be raising them.
  std::atomic<int> statusPosts{0}, wrongVersionShown{0}, exitRequests{0};
};

// Stands in for the render side: keeps the batches it is handed and, once it is told to,
// gives the hand-shake for every batch that ends a transfer.
class RenderSideDouble final : public Orvex::LocalInterfaceClient {
 public:
  void SubmitChanges(std::unique_ptr<Orvex::ChangeList> changes) override {
    Batch batch;
    while (changes->HasChanges()) batch.push_back(changes->PopNext()->typeIndex);
    // Worked out before the move below empties the batch. Only a batch whose last entry is
    // EndOfData counts, so {ClearScene} alone gives no hand-shake and the server keeps reading.
    const bool endsTransfer = !batch.empty() && batch.back() == EndOfData;
    {
      // The lock ends with this block, so neither the woken waiter nor the hand-shake runs into a
      // held mutex.
      const std::lock_guard lock(mutex_);
      batches_.push_back(std::move(batch));
    }
    changed_.notify_all();
    // Comes after the batch is stored, so a client that has its Result can rely on finding its
    // batch recorded.
    if (endsTransfer && autoHandshake) Orvex::SignalRenderSide();
  }

  // Returns a copy made under the lock, so a test can compare it while further batches arrive.
  std::vector<Batch> Batches() const {
    const std::lock_guard lock(mutex_);
    return batches_;
  }
  // The count is the total since the test began, not the number of new batches. Gives up with
  // false after five seconds.
  bool WaitForBatches(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return batches_.size() >= count; });
  }

  // With this off, a test must call SignalRenderSide itself, or the server goes on waiting and
  // sends no Result.
  std::atomic<bool> autoHandshake{true};

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Batch> batches_;
};

// The watchword 65 goes out once, ahead of the messages, and is not part of the batch: the render
// side sees four entries.
const Bytes Transfer = Joined({Int32(65), Encode({ClearScene, SetName, Commit, EndOfData})});

class Server : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(false); }
  // The thread has to end here, while the doubles it calls still exist.
  void TearDown() override {
    server->Stop();
    EXPECT_TRUE(server->Join(5s));
  }
  // The new server is built before the assignment destroys the old one, so a caller that restarts
  // must already have stopped and joined the old one.
  void StartServer(bool noUi) {
    server = std::make_unique<Orvex::ServerThread>(host, render, status, Instance, noUi);
    server->Start();
  }
  static RawPeer Client() {
    RawPeer client = RawPeer::Connect(Orvex::PipeSocketPath(Instance));
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(client.Valid());
    return client;
  }
  // A whole transfer; true when its Result (and nothing else) came back before the end.
  bool Served() {
    // Taken before connecting, so the wait is for this client's batch: with two recorded earlier,
    // it waits for the third. Needs autoHandshake on, or no Result would come.
    const std::size_t before = render.Batches().size();
    const RawPeer client = Client();
    return client.Send(Transfer) && render.WaitForBatches(before + 1) && client.Receive() == ResultBytes &&
           client.SeesEnd();
  }

  ScopedRuntimeFolder runtime;
  LogCapture log;
  HostDouble host;
  RenderSideDouble render;
  Orvex::StatusReporter status;
  // Declared last and so destroyed first, before the doubles and the status reporter it was built
  // on.
  std::unique_ptr<Orvex::ServerThread> server;
};

// The second round would show a hand-shake left over from the first, as a Result that arrives
// before its own signal.
TEST_F(Server, EachConnectionGetsItsOwnResultOnlyAfterItsRenderSideHandshake) {
  render.autoHandshake = false;
  for (int connection = 1; connection <= 2; ++connection) {
    SCOPED_TRACE(connection);
    const RawPeer client = Client();
    ASSERT_TRUE(client.Send(Transfer));
    ASSERT_TRUE(render.WaitForBatches(connection));
    EXPECT_EQ(render.Batches().back(), (Batch{ClearScene, SetName, Commit, EndOfData}));
    EXPECT_TRUE(client.Receive(SIZE_MAX, 300ms).empty()) << "no Result before the render side has finished";
    Orvex::SignalRenderSide();
    EXPECT_EQ(client.Receive(), ResultBytes);
    EXPECT_TRUE(client.SeesEnd());
  }
  EXPECT_EQ(host.exitRequests, 0);
}

TEST_F(Server, ServesOneClientAtATime) {
  const RawPeer first = Client();
  // Without EndOfData the transfer stays open, which keeps the server with this client.
  ASSERT_TRUE(first.Send(Joined({Int32(65), Encode({ClearScene})})));
  ASSERT_TRUE(render.WaitForBatches(1));
  const RawPeer second = Client();
  // Connecting and sending succeed although the server is busy; only the reading of these bytes
  // has to wait.
  ASSERT_TRUE(second.Send(Transfer));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(render.Batches().size(), 1u) << "the second client waits";
  ASSERT_TRUE(first.Send(Encode({EndOfData})));
  EXPECT_EQ(first.Receive(), ResultBytes);
  // Three batches, because the first client's transfer came in two sends and the second client's
  // in one.
  ASSERT_TRUE(render.WaitForBatches(3));
  EXPECT_EQ(render.Batches(), (std::vector<Batch>{{ClearScene}, {EndOfData}, {ClearScene, SetName, Commit, EndOfData}}));
  EXPECT_EQ(second.Receive(), ResultBytes);
}

TEST_F(Server, AClientThatBreaksTheProtocolIsDroppedAndTheNextOneServed) {
  struct Case {
    const char* broken;
    Bytes bytes;
    const char* logged;
    // The expected running total, not the number per case: the wrong watchword raises it to 1 and
    // the bad type index leaves it there.
    int versionBoxes;
  };
  const Case cases[] = {
      {"watchword", Joined({Int32(64), Encode({ClearScene, EndOfData})}),
       "Plugin connected with wrong version: Watchword mismatch; got 64, expected 65\n", 1},
      {"type index", Joined({Int32(65), Int32(0)}), "Stream desynchronization: ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    const RawPeer client = Client();
    ASSERT_TRUE(client.Send(c.bytes));
    EXPECT_TRUE(log.WaitFor(c.logged));
    EXPECT_TRUE(client.Receive().empty());
    EXPECT_TRUE(client.SeesEnd());
    EXPECT_EQ(host.wrongVersionShown, c.versionBoxes);
    EXPECT_TRUE(Served());
  }
  // The first batch comes from the first Served call. Had the {ClearScene, EndOfData} behind the
  // wrong watchword been handed on, it would stand here instead.
  EXPECT_TRUE(render.Batches().front() == (Batch{ClearScene, SetName, Commit, EndOfData}))
      << "nothing of the broken transfers reached the render side";
}

TEST_F(Server, RefusesAClientOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Open the way through the file system, so that the server's own check is what refuses.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0711), 0);
  const std::filesystem::path path = Orvex::PipeSocketPath(Instance);
  ASSERT_TRUE(Client().Valid()) << "the socket exists";
  ASSERT_TRUE(Served());
  // On Linux, connecting to a Unix socket takes write permission on its file. The file must exist
  // by now, hence the connection made above.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

  // Assertions in the child would not reach this process, so it answers by exit code: 3 for no
  // change of user, 4 for no connection, 5 for a reply or a connection left open.
  testing_support::ForkedProcess stranger([&] {
    if (!testing_support::BecomeUser(testing_support::NobodyId)) return 3;
    const RawPeer client(platform::ConnectOnce(path).connection);
    if (!client.Valid()) return 4;
    // The result is ignored, since the server may already have closed the connection.
    client.Send(Transfer);
    return client.Receive().empty() && client.SeesEnd() ? 0 : 5;
  });
  ASSERT_TRUE(stranger.Started());
  EXPECT_EQ(stranger.Wait(), 0) << "refused without a reply";
  EXPECT_TRUE(log.WaitFor("Refused a connection from user id 65534: only user id 0 may talk to this renderer\n"));
  EXPECT_TRUE(Served());
  // One batch from each of the two Served calls; a third would be the stranger's.
  EXPECT_EQ(render.Batches().size(), 2u) << "the stranger's transfer was never read";
}

TEST_F(Server, AClientKilledInsideAMessageLeavesTheServerServing) {
  const std::filesystem::path path = Orvex::PipeSocketPath(Instance);
  const Bytes setName = Encode({SetName});
  // The watchword, one whole ClearScene and the first six bytes of SetName.
  const Bytes cut = Joined({Int32(65), Encode({ClearScene}), Bytes(setName.begin(), setName.begin() + 6)});
  for (const bool noUi : {false, true}) {
    SCOPED_TRACE(noUi ? "no UI" : "UI");
    server->Stop();
    ASSERT_TRUE(server->Join(5s));
    StartServer(noUi);
    ASSERT_TRUE(Served());
    const int exitRequests = host.exitRequests;
    testing_support::ForkedProcess client([&] {
      const RawPeer peer(platform::ConnectOnce(path).connection);
      peer.Send(cut);
      // Gives the server time to read the partial message before the kill closes the socket.
      std::this_thread::sleep_for(100ms);
      ::raise(SIGKILL);
      return 0;
    });
    ASSERT_TRUE(client.Started());
    EXPECT_EQ(client.Wait(), -1) << "killed";
    // Clients are served one at a time, so once this one has its Result the killed one has been
    // dealt with and the counter below is settled.
    EXPECT_TRUE(Served());
    EXPECT_EQ(host.exitRequests - exitRequests, noUi ? 1 : 0);
  }
  // The ClearScene that arrived whole before the cut must not be handed on either; it would show
  // as a batch of its own.
  for (const Batch& batch : render.Batches()) EXPECT_EQ(batch, (Batch{ClearScene, SetName, Commit, EndOfData}));
}

TEST_F(Server, InNoUiModeOnlyAClientThatSpokeEndsTheProgramByLeaving) {
  server->Stop();
  ASSERT_TRUE(server->Join(5s));
  StartServer(true);
  const std::string probeLine = "A client closed its connection before sending anything; waiting for the next one\n";
  struct Case {
    const char* client;
    Bytes sent;
    // Two bytes of the watchword are enough to count as having spoken. The Served call falls
    // inside the measured span, so the 0 for the probe also covers a client that finishes its
    // transfer.
    int exitRequests;
  };
  const Case cases[] = {
      {"a probe that connects and closes", {}, 0},
      {"half a watchword", Bytes{65, 0}, 1},
      {"a watchword and half a message", Joined({Int32(65), Bytes{1, 0}}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    const int before = host.exitRequests;
    {
      RawPeer client = Client();
      ASSERT_TRUE(client.Send(c.sent));
      client.Close();
    }
    EXPECT_TRUE(Served()) << "the server goes on serving";
    EXPECT_EQ(host.exitRequests - before, c.exitRequests);
  }
  const std::string text = log.Text();
  std::size_t probeLines = 0;
  for (std::size_t at = text.find(probeLine); at != std::string::npos; at = text.find(probeLine, at + 1)) ++probeLines;
  // The log covers all three cases, and only the first may write the line.
  EXPECT_EQ(probeLines, 1u) << text;
}

TEST_F(Server, StatusTextsReachOnlyTheConnectedClientAndNeverInterleaveWithTheResult) {
  // Type, text length in bytes, a zero, then the text without a terminator. "42% complete -
  // Tracing" gives a length of 22.
  const auto StatusBytes = [](const std::string& text) {
    return Joined({Int32(StatusMessage), Int32(static_cast<std::int32_t>(text.size())), Int32(0), Bytes(text.begin(), text.end())});
  };
  // Reported with no client connected, so it must not turn up in the bytes expected below.
  status.OnProgress(L"Waiting", 0);
  render.autoHandshake = false;
  const RawPeer client = Client();
  ASSERT_TRUE(client.Send(Transfer));
  ASSERT_TRUE(render.WaitForBatches(1));
  // The Result is still held back by the missing hand-shake, which fixes the order: status first,
  // Result after it.
  status.OnProgress(L"Tracing", 42);
  Orvex::SignalRenderSide();
  const Bytes expected = Joined({StatusBytes("42% complete - Tracing"), ResultBytes});
  EXPECT_EQ(client.Receive(expected.size()), expected);
  EXPECT_TRUE(client.SeesEnd());
  // The client has gone; were this text kept for the next one, Served would fail, as it accepts
  // the Result bytes alone.
  status.OnProgress(L"Tracing", 43);
  render.autoHandshake = true;
  EXPECT_TRUE(Served()) << "the next client receives its Result alone";
}

TEST_F(Server, StopEndsTheWaitForTheRenderSide) {
  render.autoHandshake = false;
  const RawPeer client = Client();
  ASSERT_TRUE(client.Send(Transfer));
  ASSERT_TRUE(render.WaitForBatches(1));
  server->Stop();
  // The hand-shake never comes, so only Stop can end the wait. TearDown then stops and joins the
  // same server again, which must do no harm.
  EXPECT_TRUE(server->Join(2s));
}

TEST_F(Server, AnInstanceNameThatMakesNoSocketPathIsRefusedBeforeAnyThreadStarts) {
  struct Case {
    std::wstring instance;
    const char* reason;
  };
  const Case cases[] = {{L"../elsewhere", "instance name \"../elsewhere\" is not allowed"},
                        {std::wstring(120, L'n'), "a Unix socket allows at most 107"}};
  for (const Case& c : cases) {
    Orvex::ServerThread refused(host, render, status, c.instance, false);
    try {
      // The refusal is thrown to the caller of Start, so no thread exists and the join below
      // succeeds without waiting.
      refused.Start();
      ADD_FAILURE() << "started";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_TRUE(refused.Join(0ms));
  }
}

TEST_F(Server, ASecondServerOnTheNameReportsThatItFailedAndEnds) {
  // Makes sure the first server is already listening; otherwise the two would race for the name.
  ASSERT_TRUE(Client().Valid()) << "the first server holds the name";
  HostDouble otherHost;
  Orvex::StatusReporter otherStatus;
  Orvex::ServerThread second(otherHost, render, otherStatus, Instance, false);
  second.Start();
  // Joined before the status is read, so the failure has been reported by then.
  EXPECT_TRUE(second.Join(2s)) << "it ends without being stopped";
  EXPECT_TRUE(otherStatus.ServerStartFailed());
  EXPECT_EQ(otherHost.statusPosts, 1);
  EXPECT_FALSE(otherStatus.OnProgress(L"Tracing", 50)) << "a failed server shows no progress";
  EXPECT_TRUE(Served()) << "the first server goes on";
}

TEST(FormatGotExpected, WritesDecimalNumbersWhateverBaseTheStreamWasLeftIn) {
  std::ostringstream out;
  // In hexadecimal the numbers would come out as 40 and 41.
  out << std::hex;
  Orvex::FormatGotExpected(out, Orvex::Interface::WatchwordMismatch(64, 65));
  EXPECT_EQ(out.str(), "Watchword mismatch; got 64, expected 65");
}

}  // namespace
