/*
 * Runs both ends of the renderer's pipe over real local sockets in a runtime folder set up for the
 * test, with raw clients, second pipe ends and a forked server as the other side. A client has to
 * connect before the server accepts it, since accepting waits. Written bytes collect in a buffer
 * until it fills or is flushed, and reads wait until their bytes, the end of the connection or the
 * cancel signal arrives. Calls that may wait therefore run on another thread, and the test thread
 * sends, reads or cancels meanwhile.
 */
#include "interface/NamedPipeIO.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <numeric>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "interface/LogCapture.h"
#include "interface/ProtocolErrors.h"
#include "platform/ForkedProcess.h"
#include "platform/SocketListener.h"
#include "platform/SocketTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Orvex::NamedPipeIO;
using testing_support::Bytes;
using testing_support::LogCapture;
using testing_support::RawPeer;
using testing_support::ScopedRuntimeFolder;

const std::wstring Instance = L"test";

// The values wrap after 255, so byte i is i modulo 256; a lost or repeated stretch shows up unless
// its length is a multiple of 256.
Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Waits until all size bytes have come, and throws if the connection ends or the cancel fires
// first.
Bytes Read(Orvex::OrvexIO& io, std::size_t size) {
  Bytes bytes(size);
  io.Input().transfer(bytes.data(), size);
  return bytes;
}

// Does not flush: what does not fill the buffer stays in this process until Flush is called.
void Write(Orvex::OrvexIO& io, const Bytes& bytes) { io.Output().transfer(bytes.data(), bytes.size()); }

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// A server end of this user's runtime folder and raw clients for it.
struct ServerFixture {
  // A raw client that the server has accepted.
  RawPeer Accept() {
    // The socket already listens once the server is constructed, so this connection queues up and
    // the accept below finds it. In the opposite order a single thread would wait for itself.
    RawPeer peer = RawPeer::Connect(Orvex::PipeSocketPath(Instance));
    EXPECT_TRUE(peer.Valid());
    EXPECT_TRUE(server.Connect());
    return peer;
  }
  void Cancel() const { (*cancel)(); }

  // The order of these members matters: the folder must exist and the cancel signal must be made
  // before the server that uses them, and since destruction runs backwards, the server goes first.
  ScopedRuntimeFolder runtime;
  LogCapture log;
  std::shared_ptr<NamedPipeIO::CancelSignal> cancel = std::make_shared<NamedPipeIO::CancelSignal>();
  NamedPipeIO server{NamedPipeIO::Role::Server, cancel, Instance};
};

class NamedPipeServer : public ::testing::Test, public ServerFixture {};

TEST(PipeNames, NameTheSocketFileAndRefuseUnsafeOrOverlongInstanceNames) {
  const ScopedRuntimeFolder runtime;
  EXPECT_EQ(Orvex::PipeName(L""), L"com.kivoran.orvexinterface");
  EXPECT_EQ(Orvex::PipeName(L"p1"), L"com.kivoran.orvexinterface.p1");
  EXPECT_EQ(Orvex::PipeSocketPath(L"p1"), runtime.path() / "com.kivoran.orvexinterface.p1");
  for (const wchar_t* name : {L"..", L"a/b", L"x y", L"\u00e9t\u00e9", L"."})
    EXPECT_THROW(Orvex::PipeSocketPath(name), std::invalid_argument);
  // The letters are all allowed, but the resulting path is too long for a local socket address,
  // which holds about a hundred bytes.
  EXPECT_THROW(Orvex::PipeSocketPath(std::wstring(200, L'n')), std::length_error);
  EXPECT_THROW(NamedPipeIO(NamedPipeIO::Role::Server, nullptr, L"../elsewhere"), std::invalid_argument);
}

TEST_F(NamedPipeServer, ServesAPrivateSocketAndAClientSendsTheWatchwordFirst) {
  struct stat status{};
  ASSERT_EQ(::stat(Orvex::PipeSocketPath(Instance).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // The client's constructor makes the connection, so the server can accept it on the same thread.
  NamedPipeIO client(NamedPipeIO::Role::Client, nullptr, Instance);
  ASSERT_TRUE(server.Connect());
  Write(client, {7, 0, 0, 0});
  EXPECT_FALSE(server.DataWaiting()) << "nothing leaves the client before its flush";
  client.Flush();
  // The first four bytes are the watchword, which the client puts ahead of its own data. The
  // server end does not strip it but hands it to whoever reads, and a raw peer sends none.
  EXPECT_EQ(Read(server, 8), (Bytes{0x41, 0, 0, 0, 7, 0, 0, 0}));
}

TEST_F(NamedPipeServer, ALargeWriteLeavesInWholeBuffersAndKeepsTheRestUntilTheFlush) {
  RawPeer peer = Accept();
  const Bytes bytes = Pattern(10000);
  // Written from another thread, so the write can go on while the peer takes bytes off the socket.
  auto writing = std::async(std::launch::async, [&] { Write(server, bytes); });
  Bytes received = peer.Receive();
  testing_support::Finished(writing);
  // Of the 10000 bytes, 8192 leave as full buffers; the other 1808 do not fill one and wait for
  // the flush.
  EXPECT_EQ(received.size(), 8192u);
  server.Flush();
  const Bytes rest = peer.Receive();
  EXPECT_EQ(rest.size(), 1808u);
  received.insert(received.end(), rest.begin(), rest.end());
  EXPECT_EQ(received, bytes);
}

TEST_F(NamedPipeServer, AReadLargerThanTheBufferCompletesFromSeveralReceives) {
  RawPeer peer = Accept();
  const Bytes bytes = Pattern(6000);
  ASSERT_TRUE(peer.Send(bytes));
  EXPECT_EQ(Read(server, 6000), bytes);
  EXPECT_FALSE(server.DataWaiting());
}

TEST_F(NamedPipeServer, AfterACancelOnlyWhatNeedsNoWaitSucceeds) {
  RawPeer peer = Accept();
  ASSERT_TRUE(peer.Send(Pattern(10)));
  Read(server, 4);  // the other six stay buffered
  Cancel();
  // These six bytes were received along with the first four, so they need no wait and are
  // delivered despite the cancel.
  EXPECT_EQ(Read(server, 6), (Bytes{4, 5, 6, 7, 8, 9}));
  EXPECT_NO_THROW(Read(server, 0));
  EXPECT_THROW(Read(server, 1), Orvex::UserCancelledException);
  server.Disconnect();
  // A client is already waiting here, so the false below comes from the cancel and not from a lack
  // of clients.
  RawPeer next = RawPeer::Connect(Orvex::PipeSocketPath(Instance));
  EXPECT_FALSE(server.Connect()) << "a cancelled server takes no more clients";
}

TEST(NamedPipeCancel, EveryWaitEndsWhenTheCancelSignalFiresFromAnotherThread) {
  struct Case {
    const char* wait;
    std::function<void(ServerFixture&)> block;
  };
  const Case cases[] = {
      {"for a client", [](ServerFixture& f) { EXPECT_FALSE(f.server.Connect()); }},
      {"for input",
       [](ServerFixture& f) {
         const RawPeer peer = f.Accept();
         EXPECT_THROW(Read(f.server, 1), Orvex::UserCancelledException);
       }},
      {"for a peer that reads nothing",
       [](ServerFixture& f) {
         // The peer has to stay open and unread. A megabyte is more than the socket takes in, so
         // the write stalls until the cancel; a closed peer would end it with another error.
         const RawPeer peer = f.Accept();
         EXPECT_THROW(Write(f.server, Pattern(1 << 20)), Orvex::UserCancelledException);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    ServerFixture fixture;
    auto blocked = std::async(std::launch::async, [&] { c.block(fixture); });
    // A timeout here shows that the call really is waiting, so the cancel below interrupts it and
    // does not merely come first.
    EXPECT_EQ(blocked.wait_for(150ms), std::future_status::timeout);
    fixture.Cancel();
    testing_support::Finished(blocked);
  }
}

TEST_F(NamedPipeServer, DataWaitingCountsBufferedAndUnreadBytesButNotAGoneClient) {
  EXPECT_FALSE(server.DataWaiting()) << "no client";
  RawPeer peer = Accept();
  EXPECT_FALSE(server.DataWaiting());
  ASSERT_TRUE(peer.Send(Pattern(3)));
  auto arrived = std::async(std::launch::async, [&] {
    while (!server.DataWaiting()) std::this_thread::sleep_for(1ms);
    return true;
  });
  EXPECT_TRUE(testing_support::Finished(arrived));
  // Asking for one byte brings all three into the buffer, which leaves two that outlive the peer's
  // close.
  Read(server, 1);
  peer.Close();
  EXPECT_TRUE(server.DataWaiting()) << "two bytes are still buffered";
  Read(server, 2);
  EXPECT_FALSE(server.DataWaiting());
  EXPECT_THROW(Read(server, 1), Orvex::OrvexIOException);
}

TEST_F(NamedPipeServer, DisconnectDropsUnsentOutputButNotWhatWasFlushed) {
  RawPeer first = Accept();
  Write(server, Text("result"));
  server.Flush();
  // Never flushed, so the disconnect must discard it; otherwise the second client would receive
  // "stale" in front of "fresh".
  Write(server, Text("stale"));
  server.Disconnect();
  EXPECT_EQ(first.Receive(), Text("result"));
  EXPECT_TRUE(first.SeesEnd());

  RawPeer second = Accept();
  Write(server, Text("fresh"));
  server.Flush();
  EXPECT_EQ(second.Receive(), Text("fresh"));
}

TEST_F(NamedPipeServer, DisconnectWithoutAClientOrOnAClientEndDoesNothing) {
  server.Disconnect();
  NamedPipeIO client(NamedPipeIO::Role::Client, nullptr, Instance);
  ASSERT_TRUE(server.Connect());
  client.Disconnect();
  // Returns at once with false, and the earlier Disconnect has not broken the connection either:
  // the write below still arrives.
  EXPECT_FALSE(client.Connect()) << "a client end waits for nobody";
  Write(client, {1, 2});
  client.Flush();
  EXPECT_EQ(Read(server, 6), (Bytes{0x41, 0, 0, 0, 1, 2}));
}

TEST_F(NamedPipeServer, ASecondServerOnTheNameFailsUntilTheFirstHasGone) {
  {
    // The constructor does not throw when the name is taken; the end reports itself invalid. The
    // inner scope destroys it, so the checks below also cover its destructor.
    NamedPipeIO second(NamedPipeIO::Role::Server, nullptr, Instance);
    EXPECT_FALSE(second.IsValid());
    EXPECT_FALSE(second.Connect());
    EXPECT_TRUE(log.WaitFor("another renderer is already serving this name"));
  }
  EXPECT_TRUE(server.IsValid()) << "the failed second server left the first one's socket alone";
  EXPECT_TRUE(Orvex::PipeAnswers(Instance));
}

TEST_F(NamedPipeServer, TheProbeAnswersWhileAServerExistsAndItsConnectionReadsAsAnEnd) {
  EXPECT_TRUE(Orvex::PipeAnswers(Instance));
  // The probe is an ordinary connection that closes again. It still waits in the queue, so the
  // server accepts it as a client and finds the end on its first read.
  ASSERT_TRUE(server.Connect()) << "the probe's connection";
  EXPECT_THROW(Read(server, 4), Orvex::OrvexIOException);
  server.Disconnect();
  RawPeer busy = Accept();
  // The socket queues connections while the server is busy, so the probe needs no accept to get
  // its answer.
  EXPECT_TRUE(Orvex::PipeAnswers(Instance)) << "while serving another client";
  EXPECT_FALSE(Orvex::PipeAnswers(L"nobody-serves-this"));
}

TEST(NamedPipeClient, RefusesAServerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
  const ScopedRuntimeFolder runtime;
  // The child gives up root before it creates its socket, so the folder must be writable for other
  // users.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0777), 0);
  const LogCapture log;
  const std::filesystem::path path = Orvex::PipeSocketPath(Instance);
  // Carries one byte from the child once its socket listens, so the client does not try too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The exit code tells which step failed: 3 for changing the user, 1 for opening the socket, 2
  // for the ready byte. The parent expects 0.
  testing_support::ForkedProcess server([&] {
    if (!testing_support::BecomeUser(testing_support::NobodyId)) return 3;
    std::error_code error;
    auto listener = platform::SocketListener::Open(path, error);
    if (!listener) return 1;
    const char byte = 'r';
    if (::write(ready[1], &byte, 1) != 1) return 2;
    const auto accepted = listener->Accept(nullptr);
    char ignored;
    // Holds the connection open until the client closes it, so the refusal is the client's own
    // decision and not a reaction to a server that left.
    while (::read(accepted.connection.Get(), &ignored, 1) > 0) {
    }
    return 0;
  });
  ASSERT_TRUE(server.Started());
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_THROW(NamedPipeIO(NamedPipeIO::Role::Client, nullptr, Instance), Orvex::OrvexIOException);
  EXPECT_TRUE(log.WaitFor("Refused the renderer at \"" + path.native() + "\": it does not run as user id 0"));
  EXPECT_EQ(server.Wait(), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(NamedPipeClient, WaitsForAServerAndEndsWithTheCancel) {
  const ScopedRuntimeFolder runtime;
  auto cancel = std::make_shared<NamedPipeIO::CancelSignal>();
  // The constructor itself waits for a server, so the object is never completed here and the
  // cancel surfaces as an exception in the future.
  auto connecting = std::async(std::launch::async, [&] { NamedPipeIO client(NamedPipeIO::Role::Client, cancel, Instance); });
  EXPECT_EQ(connecting.wait_for(250ms), std::future_status::timeout);
  (*cancel)();
  // get() rethrows what the constructor threw; turning that into a bool leaves a future that is
  // ready only after the client has given up.
  auto ended = std::async(std::launch::async, [&] {
    try {
      connecting.get();
    } catch (const Orvex::UserCancelledException&) {
      return true;
    }
    return false;
  });
  EXPECT_TRUE(testing_support::Finished(ended));
}

}  // namespace
