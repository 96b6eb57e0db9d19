/*
 * Checks Unix stream sockets from path to transfer: choosing a socket path, listening on it,
 * connecting with retries, and sending or receiving with a cancel event. Listener and connect
 * tests use real socket files in a scoped runtime folder, while transfer tests use an already
 * connected pair. Calls expected to block run in a second thread; the test first sees them still
 * waiting, then lets them finish by a cancel, data or a new server.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>

#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/SocketAddress.h"
#include "platform/SocketCancel.h"
#include "platform/SocketConnect.h"
#include "platform/SocketListener.h"
#include "platform/SocketPath.h"
#include "platform/SocketStream.h"
#include "platform/SocketTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Bytes;
using testing_support::RawPeer;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScopedRuntimeFolder;
using testing_support::ScratchFolder;

// Uses EXPECT because ASSERT needs a function returning void. On failure the caller gets an empty
// optional.
std::optional<platform::SocketListener> Listen(const fs::path& path) {
  std::error_code error;
  auto listener = platform::SocketListener::Open(path, error);
  EXPECT_TRUE(listener) << error.message();
  return listener;
}

// Counts processor time of the calling thread alone, so time spent asleep adds nothing.
double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TEST(SocketPath, LivesInTheRuntimeFolderAndRefusesUnsafeOrOverlongNames) {
  const ScopedRuntimeFolder runtime;
  EXPECT_EQ(platform::SocketPath("com.example.socket"), runtime.path() / "com.example.socket");
  for (const char* name : {"", "..", "a/b", "../x", "name with space", "."})
    EXPECT_THROW(platform::SocketPath(name), std::invalid_argument) << '"' << name << '"';

  // The 1 is for the slash. With a limit of 107 and a folder path of 20 characters, 86 remain for
  // the name; one more must throw.
  const std::size_t room = platform::MaxSocketPathLength() - runtime.path().native().size() - 1;
  EXPECT_NO_THROW(platform::SocketPath(std::string(room, 'n')));
  try {
    platform::SocketPath(std::string(room + 1, 'n'));
    FAIL() << "an overlong path was accepted";
  } catch (const std::length_error& error) {
    EXPECT_NE(std::string(error.what()).find("a Unix socket allows at most 107"), std::string::npos) << error.what();
  }
}

TEST(SocketPath, RefusesAFallbackFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const ScratchFolder temp;
  // With no runtime folder set, the path falls back to a folder under TMPDIR named after the user
  // id.
  const ScopedEnvironmentVariable noSession("XDG_RUNTIME_DIR", std::nullopt);
  const ScopedEnvironmentVariable tmp("TMPDIR", temp.path().string());
  const fs::path fallback = temp / ("corvane-" + std::to_string(::geteuid()));
  ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
  // The mode is already 0700, so the owner is the one thing wrong with the folder.
  ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
  EXPECT_THROW(platform::SocketPath("com.example.socket"), std::system_error);
}

TEST(SocketListener, BindsAPrivateSocketAndRemovesItWhenDone) {
  const ScopedRuntimeFolder runtime;
  const fs::path path = runtime.path() / "server";
  {
    auto listener = Listen(path);
    struct stat status{};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }
  // symlink_status does not follow links, so even a dangling link left at the path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(SocketListener, ASecondServerOnALiveNameFailsAndLeavesTheFirstServing) {
  const ScopedRuntimeFolder runtime;
  const fs::path path = runtime.path() / "server";
  auto first = Listen(path);
  std::error_code error;
  EXPECT_FALSE(platform::SocketListener::Open(path, error));
  EXPECT_EQ(error, std::errc::address_in_use);
  // The refused second server must not have removed or replaced the first one's socket file.
  EXPECT_EQ(platform::ConnectOnce(path).status, platform::ConnectStatus::Connected);
}

TEST(SocketListener, ReplacesTheSocketFileOfAServerThatEnded) {
  const ScopedRuntimeFolder runtime;
  const fs::path path = runtime.path() / "server";
  {  // A crashed server: its socket file stays, nobody holds the lock.
    // Closing a bound socket does not delete its file, so the end of this block leaves the file
    // with no one behind it.
    platform::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
    const sockaddr_un address = *platform::SocketAddress(path);
    ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_EQ(platform::ConnectOnce(path).status, platform::ConnectStatus::NoServer);
  auto listener = Listen(path);
  // The kernel queues the connection for the listener, so connecting succeeds before Accept is
  // called and one thread is enough.
  EXPECT_EQ(platform::ConnectOnce(path).status, platform::ConnectStatus::Connected);
  EXPECT_EQ(listener->Accept(nullptr).status, platform::SocketStatus::Done);
}

TEST(SocketListener, LeavesSomethingThatIsNotASocketAlone) {
  const ScopedRuntimeFolder runtime;
  const fs::path path = runtime.path() / "server";
  std::ofstream(path) << "keep me";
  std::error_code error;
  EXPECT_FALSE(platform::SocketListener::Open(path, error));
  // A different error from the one for a live server, since here the path is held by something
  // that is not a socket.
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(SocketListener, AcceptEndsWhenCancelledFromAnotherThread) {
  const ScopedRuntimeFolder runtime;
  auto listener = Listen(runtime.path() / "server");
  // Declared before the future, whose destructor waits for the thread, so the event outlives its
  // use there.
  const platform::CancelEvent cancel;
  auto accepted = std::async(std::launch::async, [&] { return listener->Accept(&cancel).status; });
  // The timeout shows that Accept is really waiting; otherwise the cancel would prove nothing.
  EXPECT_EQ(accepted.wait_for(100ms), std::future_status::timeout);
  cancel.Set();
  EXPECT_EQ(testing_support::Finished(accepted), platform::SocketStatus::Cancelled);
  EXPECT_TRUE(cancel.IsSet()) << "the event stays set";
}

TEST(SocketConnect, WaitsBetweenTriesWithoutSpinningUntilAServerAppears) {
  const ScopedRuntimeFolder runtime;
  const fs::path path = runtime.path() / "server";
  const platform::CancelEvent cancel;
  auto client = std::async(std::launch::async, [&] {
    // Both readings are taken inside the lambda because the clock belongs to the thread that reads
    // it.
    const double cpuBefore = ThreadCpuSeconds();
    platform::ConnectResult result = platform::ConnectSocket(path, &cancel);
    return std::make_pair(result.status, ThreadCpuSeconds() - cpuBefore);
  });
  // Long enough for several failed tries before the server exists.
  std::this_thread::sleep_for(500ms);
  auto listener = Listen(path);
  const auto [status, cpuSeconds] = testing_support::Finished(client);
  EXPECT_EQ(status, platform::ConnectStatus::Connected);
  // A busy loop would use close to the full 0.5 seconds, so 0.1 separates it clearly from sleeping
  // between tries.
  EXPECT_LT(cpuSeconds, 0.1) << "retrying for half a second should cost next to no processor time";
}

TEST(SocketConnect, RetryingEndsWithTheCancelAndOtherFailuresAreFinal) {
  const ScopedRuntimeFolder runtime;
  const platform::CancelEvent cancel;
  auto client = std::async(std::launch::async, [&] { return platform::ConnectSocket(runtime.path() / "none", &cancel).status; });
  std::this_thread::sleep_for(150ms);
  cancel.Set();
  EXPECT_EQ(testing_support::Finished(client), platform::ConnectStatus::Cancelled);

  std::ofstream(runtime.path() / "plain") << "not a folder";
  // The path runs through a regular file, so waiting for a server cannot help. No cancel event is
  // given, so the call has to end by itself.
  const platform::ConnectResult final = platform::ConnectSocket(runtime.path() / "plain" / "socket", nullptr);
  EXPECT_EQ(final.status, platform::ConnectStatus::Failed);
  EXPECT_EQ(final.error, ENOTDIR);
}

// Gives each test two connected sockets and a fresh cancel event. The sockets are non-blocking, so
// any waiting happens in the functions under test and not inside the kernel's send or receive. The
// tests call those functions on near and mostly play the peer with far.
class ConnectedPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    near.Reset(fds[0]);
    far.Reset(fds[1]);
  }
  platform::UniqueFd near, far;
  platform::CancelEvent cancel;
};

TEST_F(ConnectedPair, ReceiveDeliversWhatOneReceiveHoldsAndReportsTheEnd) {
  ASSERT_EQ(::send(far.Get(), "abcdef", 6, 0), 6);
  EXPECT_EQ(platform::BytesWaiting(near.Get()), 6u);
  // Smaller than the 6 bytes sent, so they arrive as 4 and then 2.
  char buffer[4];
  const auto first = platform::ReceiveSome(near.Get(), buffer, sizeof buffer, &cancel);
  EXPECT_EQ(first.status, platform::SocketStatus::Done);
  EXPECT_EQ(first.bytes, 4u);
  EXPECT_EQ(platform::BytesWaiting(near.Get()), 2u);
  EXPECT_EQ(platform::ReceiveSome(near.Get(), buffer, sizeof buffer, &cancel).bytes, 2u);
  // Resetting the descriptor closes it, which the other end sees as the end of the stream.
  far.Reset();
  EXPECT_EQ(platform::ReceiveSome(near.Get(), buffer, sizeof buffer, &cancel).status, platform::SocketStatus::Closed);
  EXPECT_EQ(platform::BytesWaiting(near.Get()), 0u);
}

TEST_F(ConnectedPair, DataAlreadyThereIsDeliveredAfterACancelButAWaitIsCancelled) {
  cancel.Set();
  char buffer[8];
  // Nothing has been sent yet, so the call would have to wait, and the cancel ends that wait.
  EXPECT_EQ(platform::ReceiveSome(near.Get(), buffer, sizeof buffer, &cancel).status, platform::SocketStatus::Cancelled);
  ASSERT_EQ(::send(far.Get(), "x", 1, 0), 1);
  // The event is still set, yet the byte is delivered: a receive looks for data before it heeds
  // the cancel.
  EXPECT_EQ(platform::ReceiveSome(near.Get(), buffer, sizeof buffer, &cancel).status, platform::SocketStatus::Done);
}

TEST_F(ConnectedPair, ReceiveAllWaitsForTheRestAndCountsWhatArrivedBeforeAnEnd) {
  ASSERT_EQ(::send(far.Get(), "abc", 3, 0), 3);
  char buffer[6] = {};
  auto receiving = std::async(std::launch::async, [&] { return platform::ReceiveAll(near.Get(), buffer, sizeof buffer, &cancel); });
  // Three of six bytes are there, so the call must still be waiting.
  EXPECT_EQ(receiving.wait_for(100ms), std::future_status::timeout);
  // With the first 3 bytes this makes 8; the call takes 6 and leaves "gh" for the next one.
  ASSERT_EQ(::send(far.Get(), "defgh", 5, 0), 5);
  const platform::SocketResult whole = testing_support::Finished(receiving);
  EXPECT_EQ(whole.status, platform::SocketStatus::Done);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");

  // "gh" is waiting; the peer ends before the other four bytes.
  far.Reset();
  const platform::SocketResult cut = platform::ReceiveAll(near.Get(), buffer, sizeof buffer, &cancel);
  EXPECT_EQ(cut.status, platform::SocketStatus::Closed);
  EXPECT_EQ(cut.bytes, 2u);
}

TEST_F(ConnectedPair, ReceiveAllEndsWithTheCancelAndCountsWhatArrived) {
  ASSERT_EQ(::send(far.Get(), "ab", 2, 0), 2);
  char buffer[6];
  auto receiving = std::async(std::launch::async, [&] { return platform::ReceiveAll(near.Get(), buffer, sizeof buffer, &cancel); });
  EXPECT_EQ(receiving.wait_for(100ms), std::future_status::timeout);
  cancel.Set();
  const platform::SocketResult result = testing_support::Finished(receiving);
  EXPECT_EQ(result.status, platform::SocketStatus::Cancelled);
  // The count tells the caller that two bytes were already taken from the stream and are in the
  // buffer.
  EXPECT_EQ(result.bytes, 2u);
}

TEST_F(ConnectedPair, SendingToAClosedPeerFailsWithoutASignal) {
  far.Reset();
  const char byte = 'x';
  // SIGPIPE would end the test program here.
  EXPECT_EQ(platform::SendAll(near.Get(), &byte, 1, &cancel).status, platform::SocketStatus::Closed);
}

TEST_F(ConnectedPair, ASendBlockedByAFullBufferEndsWithTheCancel) {
  // Small buffers and a peer that never reads make a send of 1 MiB stop partway.
  platform::SetBufferSizes(near.Get(), 4096);
  const std::vector<char> big(1 << 20, 'x');
  auto sending = std::async(std::launch::async, [&] { return platform::SendAll(near.Get(), big.data(), big.size(), &cancel); });
  EXPECT_EQ(sending.wait_for(100ms), std::future_status::timeout);
  cancel.Set();
  const platform::SocketResult result = testing_support::Finished(sending);
  EXPECT_EQ(result.status, platform::SocketStatus::Cancelled);
  // Part of the data may have gone out, so the count stays below the full size but need not be 0.
  EXPECT_LT(result.bytes, big.size());
}

TEST_F(ConnectedPair, BothEndsSeeTheUserIdOfTheOther) {
  // Both ends belong to this process, so each must report its effective user id.
  EXPECT_EQ(platform::PeerUserId(near.Get()), ::geteuid());
  EXPECT_EQ(platform::PeerUserId(far.Get()), ::geteuid());
}

}  // namespace
