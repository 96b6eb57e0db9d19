// The material preview's scene as its builder sends it: the records in order with their
// values, the material under preview readdressed, and a failing send.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "CorvaneRubyExporter/PreviewScene.h"
#include "MessageText.h"
#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/MessageTypeList.h"

namespace {

using namespace Orvex;
using Message = std::shared_ptr<Interface::Subclassable>;
using Interface::Materials::Kiv;

// Keeps what is pushed; throws OrvexIOException on push number `failAt` (from 0).
class Capture final : public OrvexInterface {
 public:
  // The default of -1 matches no push number, as counting starts at 0, so such a capture never
  // throws.
  explicit Capture(int failAt = -1) : failAt_(failAt) {}
  void Push(Message message) override {
    // The count rises even for the push that throws, and that message is not kept. With failAt 10,
    // pushes 0 to 9 are stored and the eleventh throws; a push after that would be accepted again.
    if (pushes_++ == failAt_) throw OrvexIOException();
    records.push_back(std::move(message));
  }
  // Only counted, which lets a test show that the builder leaves flushing to its caller.
  void Flush() override { ++flushes; }

  std::vector<Message> records;
  int flushes = 0;

 private:
  int failAt_;
  int pushes_ = 0;
};

// Gives a message as it would be sent, so that two records can be compared without knowing their
// types.
std::vector<std::uint8_t> WireBytes(const Message& message) {
  MemoryOutput out;
  Interface::SerializeMessage(message, out);
  return out.Bytes();
}

// Sets only the address and an opaque grey; the other fields keep their defaults, so a comparison
// with it also shows that the builder left them alone.
std::shared_ptr<Kiv> FloorMaterial(std::int32_t address, float grey) {
  auto material = std::make_shared<Kiv>();
  material->address = address;
  material->colour = {grey, grey, grey, 1};
  return material;
}

// Also true for types derived from Record, and false for a null message.
template <class Record>
bool Is(const Message& message) {
  return dynamic_cast<const Record*>(message.get()) != nullptr;
}

TEST(PreviewScene, SendsItsRecordsInOrderWithTheirValues) {
  // The two meshes (checked by their own tests) and the materials are left blank here.
  const std::vector<std::string> expected = {
      "42 4 0 0.25 4 0.00999999978 0.00999999978 0.00999999978 1 1 0 1 0 0 1 0",
      "32 0.501960814 0.501960814 0.501960814 1 1 0 0",
      "5 65536 0",
      "23 0 65536",
      "26 65536 1 0 0 0 1 0 0 0 1 0 0 0",
      "6 65537 0 0 0 0 1 0 0 0 -1 161.973877 0.927536249 1 1.11963522 0 0 1 0 0 3.40282347e+38 0 3.40282347e+38",
      "23 65536 65537",
      "24 65537 \"Camera01\"",
      "26 65537 -0.46174854 -0.887010872 0 0.151355147 -0.0787904933 0.985334277 -0.874002218 0.454976648 0.170635059 -146.491043 75.7449646 73.8752899",
      "5 65538 0",
      "23 65536 65538",
      "26 65538 -1.62920685e-07 -1 0 -4.37113883e-08 7.12148964e-15 1 -1 1.62920685e-07 -4.37113883e-08 -4.92550039 2.05062604 46.236866",
      "10 65539 0 0 0 2 1 0.949999988 0.949999988 1 1 0 8 0 0 0 0 0 1 1 0",
      "23 65536 65539",
      "24 65539 \"Sky01\"",
      "26 65539 1 0 0 0 1 0 0 0 1 -70 0 0",
      "9 65540 8 8 8 1 1 0 0 0 0 1 1 0 1 1 1 1 0 0 1 1 0 43 45 1 0 1 0",
      "23 65536 65540",
      "24 65540 \"FDirect01\"",
      "26 65540 0.766044438 0 0.642787576 0 1 0 -0.642787576 0 0.766044438 -120 -8.09955327e-06 185.296173",
      "",
      "",
      "23 0 65543",
      "24 65543 \"floorBlack\"",
      "",
      "23 0 65544",
      "24 65544 \"floorWhite\"",
      "",
      "23 0 65545",
      "24 65545 \"floorGrey\"",
      "13 65542 [ 65543 65544 65545 ]",
      "23 0 65542",
      "24 65542 \"floorMultiSub\"",
      "27 65541 1",
      "28 65541 65542",
      "23 65536 65541",
      "24 65541 \"floorGrid\"",
      "26 65541 1 0 0 0 -4.37113883e-08 1 0 -1 -4.37113883e-08 0 0 0",
      "",
      "",
      "23 0 65547",
      "24 65547 \"lambert5SG\"",
      "27 65546 1",
      "28 65546 65547",
      "23 65536 65546",
      "24 65546 \"materialBall\"",
      "26 65546 -0.707106769 0.707106769 0 -0.707106769 -0.707106769 0 0 0 1 0 0 55.1203804",
      "30 65537",

  };
  Capture sender;
  const auto material = std::make_shared<Kiv>();
  PreviewScene::Build(sender, material, 4, 0.25f, 4.0f, 8);
  // Stops the test on a mismatch, because the loop and the fixed record numbers below index both
  // lists.
  ASSERT_EQ(sender.records.size(), expected.size());
  EXPECT_EQ(sender.flushes, 0);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Every record survives the wire unchanged.
    const std::vector<std::uint8_t> bytes = WireBytes(sender.records[i]);
    MemoryInput in(bytes);
    Message decoded;
    // The same function writes or reads depending on the stream it is given; here it fills the
    // empty pointer with a new message of the type found in the bytes.
    Interface::SerializeMessage(decoded, in);
    EXPECT_EQ(CorvaneTest::MessageText(*decoded), CorvaneTest::MessageText(*sender.records[i])) << "record " << i;
    if (!expected[i].empty()) {
      EXPECT_EQ(CorvaneTest::MessageText(*sender.records[i]), expected[i]) << "record " << i;
    }
  }

  // Gives null when the record is no polygon mesh, so each use is preceded by a check that ends
  // the test.
  const auto mesh = [&](std::size_t i) { return dynamic_cast<Interface::PolygonMesh*>(sender.records[i].get()); };
  ASSERT_NE(mesh(20), nullptr);
  // 0x10005 is 65541, the node that the texts above name floorGrid. In the same way 0x1000A is
  // 65546, materialBall.
  EXPECT_EQ(mesh(20)->address, 0x10005);
  // Three submeshes go with the three entries 65543, 65544 and 65545 in the multi-material's list.
  EXPECT_EQ(mesh(20)->subMeshes.size(), 3u);
  ASSERT_NE(mesh(38), nullptr);
  EXPECT_EQ(mesh(38)->address, 0x1000A);
  // The floor's materials are default records but for their colour, in the multi-material's order.
  const std::vector<std::pair<std::size_t, std::shared_ptr<Kiv>>> floor = {
      {21, FloorMaterial(0x10007, 0)}, {24, FloorMaterial(0x10008, 1)}, {27, FloorMaterial(0x10009, 0.5f)}};
  for (const auto& [index, made] : floor)
    EXPECT_EQ(CorvaneTest::MessageText(*sender.records[index]), CorvaneTest::MessageText(*made)) << "record " << index;
  // Compares pointers, not contents: the caller's own object is sent, not a copy of it.
  EXPECT_EQ(sender.records[39], material);
}

TEST(PreviewScene, TheMaterialGoesOutReaddressedAndTheCallerKeepsTheAddress) {
  Capture sender;
  auto material = std::make_shared<Kiv>();
  material->address = 77;
  material->colour = {0.25f, 0.5f, 0.75f, 1};
  PreviewScene::Build(sender, material, 4, 0.25f, 4.0f, 8);
  // The builder writes its own address, 65547, into the caller's object and does not put 77 back.
  // Code that needs the old address must save it before the call.
  EXPECT_EQ(material->address, 0x1000B);
  // The static_cast below is unchecked, so the type is established here first.
  ASSERT_TRUE(Is<Kiv>(sender.records[39]));
  EXPECT_EQ(sender.records[39], material);
  EXPECT_EQ(static_cast<Kiv&>(*sender.records[39]).colour, (Interface::Colour{0.25f, 0.5f, 0.75f, 1}));
}

TEST(PreviewScene, OnlyTheTraceOptionsAndTheSkyLightFollowTheNumbers) {
  Capture first;
  Capture second;
  // Both builds get a fresh default material, so a difference in the records can come only from
  // the four numbers.
  PreviewScene::Build(first, std::make_shared<Kiv>(), 4, 0.25f, 4.0f, 8);
  PreviewScene::Build(second, std::make_shared<Kiv>(), 9, 1.0f, 16.0f, 32);
  ASSERT_EQ(first.records.size(), second.records.size());
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < first.records.size(); ++i)
    if (WireBytes(first.records[i]) != WireBytes(second.records[i])) differing.push_back(i);
  // Record 0 holds the trace options and record 12 the sky light. That the others match byte for
  // byte also shows that node addresses start again at 65536 in each build and do not run on from
  // the last one.
  EXPECT_EQ(differing, (std::vector<std::size_t>{0, 12}));
  // The first three numbers, 9, 1 and 16, land here; the fourth, 32, goes to the sky light alone.
  const auto& trace = static_cast<Interface::TraceOptions&>(*second.records[0]);
  EXPECT_EQ(trace.rayDepth, 9);
  EXPECT_EQ(trace.minSamples, 1.0f);
  EXPECT_EQ(trace.maxSamples, 16.0f);
  EXPECT_EQ(static_cast<Interface::SkyLight&>(*second.records[12]).sky.skySamples, 32);
}

TEST(PreviewScene, AFailingSendEndsTheBuildAtOnce) {
  Capture failing(10);
  EXPECT_THROW(PreviewScene::Build(failing, std::make_shared<Kiv>(), 4, 0.25f, 4.0f, 8), OrvexIOException);
  // Exactly ten shows that nothing followed the failure: the capture would have accepted later
  // pushes, so a builder that carried on would leave more.
  EXPECT_EQ(failing.records.size(), 10u);

  Capture unsent;
  // A null material is refused before the first push, so the receiver is not left with half a
  // scene.
  EXPECT_THROW(PreviewScene::Build(unsent, nullptr, 4, 0.25f, 4.0f, 8), std::invalid_argument);
  EXPECT_TRUE(unsent.records.empty());
}

}  // namespace
