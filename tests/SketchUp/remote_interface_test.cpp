// The client end of the protocol: the send filter, the receive loop, the exporter's states,
// the record list and the connection attempt.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "CorvaneRubyExporter/ConnectionOpener.h"
#include "CorvaneRubyExporter/PolygonMeshHash.h"
#include "CorvaneRubyExporter/RecordList.h"
#include "CorvaneRubyExporter/RemoteInterface.h"
#include "CorvaneRubyExporter/RubyExporter.h"
#include "RendererEnd.h"
#include "interface/ProtocolErrors.h"
#include "interface/commands/MessageTypeList.h"

namespace {

using namespace Orvex;
using namespace std::chrono_literals;
using Message = std::shared_ptr<Interface::Subclassable>;

// Gathers what a RemoteInterface reports, under one mutex, so that the test can read it while the
// reports come from another thread.
class RecordingOwner final : public RemoteInterfaceClient {
 public:
  void ConnectionEnded(bool ok) override {
    {
      const std::lock_guard lock(mutex_);
      ended_ = ok;
    }
    // Notified after the lock is released, so that the woken waiter can take the mutex at once.
    changed_.notify_all();
  }
  void StatusMessage(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    texts_.push_back(text);
  }
  // Empty when the limit passes without an end. An empty optional equals neither true nor false,
  // so a timeout fails both kinds of expectation. The predicate also catches an end that was
  // reported before the wait began.
  std::optional<bool> WaitForEnd(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return ended_.has_value(); });
    return ended_;
  }
  // Returns a copy, so that nothing refers to the list once the lock is released.
  std::vector<std::string> Texts() {
    const std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> ended_;
  std::vector<std::string> texts_;
};

// One triangle whose second texture coordinate is `u`: meshes with the same address and `u` have
// equal content although they are separate objects, and another `u` changes the content alone.
std::shared_ptr<Interface::PolygonMesh> Mesh(std::int32_t address, float u = 0.5f) {
  auto mesh = std::make_shared<Interface::PolygonMesh>();
  mesh->address = address;
  mesh->points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->faces = {{0, 1, 2}};
  mesh->textureChannels[0] = {{0, 0, 0}, {u, 0, 0}, {0, 1, 0}};
  return mesh;
}

template <class Record>
Message With(std::int32_t address) {
  auto record = std::make_shared<Record>();
  record->address = address;
  return record;
}

// Members are destroyed in reverse order, so remote_ has to stay last: its destructor still
// reports the end to owner_, and the pipe and the renderer must outlive it too.
class ClientTest : public testing::Test {
 protected:
  void Open() {
    pipe_ = renderer_.Connect(cancel_);
    remote_ = std::make_unique<RemoteInterface>(pipe_, owner_);
  }

  CorvaneTest::RendererEnd renderer_;
  std::shared_ptr<NamedPipeIO::CancelSignal> cancel_ = std::make_shared<NamedPipeIO::CancelSignal>();
  RecordingOwner owner_;
  std::shared_ptr<NamedPipeIO> pipe_;
  std::unique_ptr<RemoteInterface> remote_;
};

TEST_F(ClientTest, TheFilterDropsOnlyAMeshThatDidNotChange) {
  Open();
  const auto mesh = Mesh(3);
  EXPECT_TRUE(remote_->FilterUnchanged(mesh));
  // A second object with equal content is dropped, so it is the content that counts and not the
  // pointer.
  EXPECT_FALSE(remote_->FilterUnchanged(Mesh(3)));
  EXPECT_TRUE(remote_->FilterUnchanged(Mesh(4)));
  EXPECT_TRUE(remote_->FilterUnchanged(Mesh(3, 0.25f)));
  // The 0.25 mesh has replaced the 0.5 one as the state last sent for address 3, so repeating it
  // is now a repeat.
  EXPECT_FALSE(remote_->FilterUnchanged(Mesh(3, 0.25f)));
  // Deleting the node or clearing the scene forgets what was sent.
  EXPECT_TRUE(remote_->FilterUnchanged(With<Interface::DeleteNode>(3)));
  EXPECT_TRUE(remote_->FilterUnchanged(Mesh(3, 0.25f)));
  // Deleting an address that was never sent passes and forgets nothing else: mesh 4 is still known
  // on the next line.
  EXPECT_TRUE(remote_->FilterUnchanged(With<Interface::DeleteNode>(99)));
  EXPECT_FALSE(remote_->FilterUnchanged(Mesh(4)));
  EXPECT_TRUE(remote_->FilterUnchanged(std::make_shared<Interface::ClearScene>()));
  EXPECT_TRUE(remote_->FilterUnchanged(Mesh(4)));
  // Other mesh records always pass.
  auto emissive = std::make_shared<Interface::EmissivePolygonMesh>();
  EXPECT_TRUE(remote_->FilterUnchanged(emissive));
  EXPECT_TRUE(remote_->FilterUnchanged(emissive));
  // A null message is held back like an unchanged mesh.
  EXPECT_FALSE(remote_->FilterUnchanged(nullptr));
}

// 0.0 and -0.0 compare equal but differ in their sign bit, and a NaN has many bit patterns, so a
// hash over the raw bytes would tell them apart. The last line shows that the address is part of
// the hash: equal geometry at 1 and 2 differs.
TEST(PolygonMeshHash, ZerosAndNotANumberHashAlike) {
  const auto zero = Mesh(1, 0.0f);
  EXPECT_EQ(PolygonMeshHash(*zero), PolygonMeshHash(*Mesh(1, -0.0f)));
  EXPECT_EQ(PolygonMeshHash(*zero), PolygonMeshHash(*Mesh(1, std::numeric_limits<float>::quiet_NaN())));
  EXPECT_NE(PolygonMeshHash(*zero), PolygonMeshHash(*Mesh(2, 0.0f)));
}

TEST_F(ClientTest, StatusTextsArriveInOrderAndAResultEndsTheLoop) {
  struct Case {
    std::int32_t code;
    bool ok;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    // Declared outside the inner block so that it outlives `remote`, which reports to it. The
    // block also ends the client before the renderer closes, leaving renderer_ ready for the next
    // case.
    RecordingOwner owner;
    {
      auto pipe = renderer_.Connect(cancel_);
      RemoteInterface remote(pipe, owner);
      for (const char* text : {"first", "second"}) {
        auto status = std::make_shared<Interface::StatusMessage>();
        status->text = text;
        renderer_.Send(status);
        // Progress goes between the texts to show that it neither ends the loop nor turns up among
        // them.
        auto progress = std::make_shared<Interface::UpdateProgress>();
        progress->progress = 50;
        renderer_.Send(progress);
      }
      auto result = std::make_shared<Interface::Result>();
      result->result = c.code;
      renderer_.Send(result);
      // The result was sent last, so once the end is reported both texts have been handled and
      // Texts() needs no wait of its own.
      EXPECT_EQ(c.ok, owner.WaitForEnd());
      EXPECT_EQ((std::vector<std::string>{"first", "second"}), owner.Texts());
    }
    renderer_.Close();
  }
}

TEST_F(ClientTest, AClosedOrUndecodableStreamEndsTheLoopAsFailed) {
  Open();
  renderer_.Close();
  EXPECT_EQ(false, owner_.WaitForEnd());
  // The first client is gone before renderer_ takes a second connection.
  remote_.reset();

  RecordingOwner owner;
  auto pipe = renderer_.Connect(cancel_);
  RemoteInterface remote(pipe, owner);
  const std::int32_t noSuchType = 99;
  // Written straight to the stream because Send takes a message object, and there is none for this
  // type number.
  renderer_.Server().Output().transfer(&noSuchType, sizeof noSuchType);
  renderer_.Server().Flush();
  EXPECT_EQ(false, owner.WaitForEnd());
}

TEST_F(ClientTest, ACountBeyondTheSizeTypeEndsTheLoopCleanly) {
  // With a wider size type the count would fit, so there would be nothing to refuse.
  if (Interface::SizeTypeMax > std::numeric_limits<std::uint32_t>::max()) GTEST_SKIP() << "64-bit size type";
  Open();
  const std::int32_t status = 19;
  // 4294967296, one more than 32 bits can hold. Cut to 32 bits it would be 0 and pass for an empty
  // text, and the loop would go on waiting for the next message.
  const std::uint64_t length = std::uint64_t{1} << 32;
  renderer_.Server().Output().transfer(&status, sizeof status);
  renderer_.Server().Output().transfer(&length, sizeof length);
  renderer_.Server().Flush();
  // The connection stays open: only the count can end the loop.
  EXPECT_EQ(false, owner_.WaitForEnd(2s));
}

// The renderer sends nothing and stays connected, so only the destructor can end the pending read.
// An end asked for by the client counts as ok, unlike a stream closed by the renderer.
TEST_F(ClientTest, DestroyingWhileIdleCancelsTheReadAndReportsOk) {
  Open();
  const auto start = std::chrono::steady_clock::now();
  remote_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // A zero limit only looks at the state: the end must have been reported by the time the
  // destructor returned.
  EXPECT_EQ(true, owner_.WaitForEnd(0ms));
}

TEST_F(ClientTest, TheExporterWithoutAndWithARenderer) {
  RubyExporter exporter;
  // Kept to show that ClearScene leaves the counter alone without a connection; with one, further
  // down, it sets it to 0x10000.
  const std::uint32_t counter = ClientItemIdCounter;
  EXPECT_FALSE(exporter.IsConnected());
  EXPECT_THROW(exporter.Send(std::make_shared<Interface::Commit>()), OrvexIOException);
  // Without a connection these three calls do nothing, while Send above throws.
  exporter.ClearScene();
  exporter.Commit();
  exporter.SendCamera(Interface::Transform4x3{}, 1, 90, 5, 0, 0, 1, 0);
  EXPECT_EQ(counter, ClientItemIdCounter);
  EXPECT_FALSE(exporter.LastCamera());

  // The renderer accepts on a thread of its own because connecting and flushing happen on this
  // one.
  std::thread accept([this] { renderer_.Accept(); });
  exporter.Connect(std::nullopt);
  // The watchword leaves with the first flush.
  exporter.Flush();
  accept.join();
  ASSERT_TRUE(exporter.IsConnected());
  exporter.ClearScene();
  EXPECT_EQ(0x10000u, ClientItemIdCounter);
  exporter.Disconnect();
  EXPECT_FALSE(exporter.IsConnected());
  // 21 is the ClearScene sent above and 37 is EndOfData, which Disconnect sends before it lets go
  // of the pipe.
  EXPECT_EQ(21, renderer_.Receive()->typeIndex);
  EXPECT_EQ(37, renderer_.Receive()->typeIndex);
  renderer_.Close();

  // The renderer ends the connection: sends fail until the next connect.
  accept = std::thread([this] { renderer_.Accept(); });
  exporter.Connect(std::nullopt);
  exporter.Flush();
  accept.join();
  renderer_.Close();
  // The exporter notices the closed pipe on its own time, so this polls for up to 500 times 10 ms,
  // five seconds, and stops as soon as it has.
  for (int i = 0; i < 500 && exporter.IsConnected(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(exporter.IsConnected());
  EXPECT_THROW(exporter.Send(std::make_shared<Interface::Commit>()), OrvexIOException);
  exporter.Disconnect();
}

// A sink whose second push throws. The failed push is counted but not recorded, so the third one
// succeeds.
class FailingSecond final : public OrvexInterface {
 public:
  void Push(std::shared_ptr<Interface::Subclassable> message) override {
    if (++pushes == 2) throw OrvexIOException();
    received.push_back(message->typeIndex);
  }
  void Flush() override {}

  int pushes = 0;
  std::vector<std::int32_t> received;
};

TEST(RecordList, SendsInOrderAndGoesOnAfterAPipeFailure) {
  RecordList list;
  list.Add(std::make_shared<Interface::ClearScene>());
  list.Add(std::make_shared<Interface::Commit>());
  list.Add(std::make_shared<Interface::EndOfData>());
  FailingSecond sink;
  list.SendAll(sink);
  // ClearScene gives 21, Commit hits the failure, and EndOfData still arrives as 37: SendAll loses
  // the failed record only and lets no exception out.
  EXPECT_EQ((std::vector<std::int32_t>{21, 37}), sink.received);
}

TEST(RecordList, MapsAndEmptiedSlots) {
  RecordList list;
  // Each AddMap appends three records, with SetParent second and SetMap third, and ClearMapSlots
  // appends one SetMap per slot: 3 + 3 + 2 = 8. The indexes below rest on this, as static_cast
  // does not check the record's type.
  list.AddMap(7, 0xFFF6, std::make_shared<Interface::Maps::Noise>(), 2, 0.5f);
  list.AddMap(7, -1, std::make_shared<Interface::Maps::Noise>(), 2, 1.0f);
  list.ClearMapSlots(7, {1, 4});
  const auto& records = list.Records();
  ASSERT_EQ(8u, records.size());
  const auto& parent = static_cast<const Interface::SetParent&>(*records[1]);
  // The map's parent is 0, not the 7 passed to AddMap.
  EXPECT_EQ(0, parent.parent);
  EXPECT_EQ(0xFFF6, parent.child);
  const auto& bound = static_cast<const Interface::SetMap&>(*records[2]);
  EXPECT_EQ(std::optional<std::uint32_t>(0xFFF6), bound.map);
  EXPECT_EQ(0.5f, bound.amount);
  // Index 5 is the SetMap of the second AddMap: the address -1 becomes an empty map, not a huge
  // unsigned number.
  EXPECT_FALSE(static_cast<const Interface::SetMap&>(*records[5]).map.has_value());
  const auto& cleared = static_cast<const Interface::SetMap&>(*records[7]);
  EXPECT_EQ(4u, cleared.slot);
  EXPECT_FALSE(cleared.map.has_value());
  EXPECT_EQ(0.0f, cleared.amount);
}

TEST_F(ClientTest, AnEarlyCancelEndsTheConnectionAttempt) {
  RubyExporter exporter;
  CorvaneRubyExtension::ConnectionOpener opener(exporter, "21.0", std::nullopt);
  // Set before Run, so the attempt is over before it starts. It leaves no error text, which tells
  // it from a failed search, where `cancelled` is true as well.
  opener.cancelled = true;
  opener.Run({});
  EXPECT_TRUE(opener.cancelled);
  EXPECT_FALSE(opener.GetErrorText());
  EXPECT_FALSE(opener.Started());
  EXPECT_FALSE(exporter.IsConnected());
}

TEST(ConnectionOpener, NoRendererAnywhere) {
  // Has to come before Run, so that a renderer already running for this user is not found.
  CorvaneTest::UseScratchRuntimeFolder();
  RubyExporter exporter;
  CorvaneRubyExtension::ConnectionOpener opener(exporter, "21.0", std::nullopt);
  opener.Run({});
  EXPECT_TRUE(opener.cancelled);
  EXPECT_EQ(std::optional<std::string>("Corvane could not be found"), opener.GetErrorText());
}

}  // namespace
