// Whole messages through the reader: framing, refusals and what a failed read leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/exception/get_error_info.hpp>

#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/SampleMesh.h"
#include "interface/WireBytes.h"
#include "interface/commands/MessageTypeList.h"

namespace {

using namespace Orvex::Interface;
using wire::Builder;
using wire::Bytes;

// Serializes the messages into one buffer in the given order; the result is their encodings back
// to back, with nothing added by this helper.
Bytes Written(const std::vector<std::shared_ptr<Subclassable>>& messages) {
  Orvex::MemoryOutput out;
  for (const auto& message : messages) SerializeMessage(message, out);
  return out.Bytes();
}

// Reads the next message and leaves the stream just behind it, so repeated calls on one input walk
// a sequence.
std::shared_ptr<Subclassable> ReadOne(Orvex::MemoryInput& in) {
  std::shared_ptr<Subclassable> message;
  SerializeMessage(message, in);
  return message;
}


TEST(MessageReading, MessagesFollowEachOtherWithNothingBetween) {
  auto name = std::make_shared<SetName>();
  name->address = 7;
  // The literal is split because "\001" would be read as a single octal escape. The six characters
  // are S, k, y, a zero, 0 and 1, so a name that is cut at its first zero fails the comparison
  // below.
  name->name = std::string("Sky\0" "01", 6);
  auto material = std::make_shared<SetMaterial>();
  material->address = 7;
  material->value = 3u;
  auto texture = std::make_shared<Maps::Texture2D>();
  texture->fileName = L"C:\\textures\\\U0001F600.png";
  const std::vector<std::shared_ptr<Subclassable>> sent = {
      std::make_shared<ClearScene>(), name, material, sample::TriangleMesh(12, 40, 1), texture, std::make_shared<EndOfData>()};
  const Bytes bytes = Written(sent);
  // A message begins with its type index as a 32-bit integer: 21 opens the ClearScene at the
  // front. EndOfData is nothing but its index, so the last four bytes are 37.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Builder().Put<std::int32_t>(21).Done());
  EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), Builder().Put<std::int32_t>(37).Done());

  Orvex::MemoryInput in(bytes);
  std::vector<std::shared_ptr<Subclassable>> received;
  for (std::size_t i = 0; i < sent.size(); ++i) received.push_back(ReadOne(in));
  EXPECT_EQ(in.Remaining(), 0u);
  // The type indices are compared before the casts below; a dynamic_cast to a reference throws
  // std::bad_cast when the class is another one.
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(received[i]->typeIndex, sent[i]->typeIndex);
  EXPECT_EQ(dynamic_cast<SetName&>(*received[1]).name, name->name);
  EXPECT_EQ(dynamic_cast<SetMaterial&>(*received[2]).value, std::optional<std::uint32_t>(3u));
  const auto& mesh = dynamic_cast<PolygonMesh&>(*received[3]);
  // The casts to the Mesh base limit this comparison to the geometry; the sub-meshes are checked
  // one member at a time below.
  EXPECT_EQ(static_cast<const Mesh&>(mesh), static_cast<const Mesh&>(dynamic_cast<PolygonMesh&>(*sent[3])));
  ASSERT_EQ(mesh.subMeshes.size(), 1u);
  EXPECT_EQ(mesh.subMeshes[0].address, 40);
  EXPECT_EQ(mesh.subMeshes[0].faceIndices, std::vector<SizeType>{0});
  EXPECT_EQ(dynamic_cast<Maps::Texture2D&>(*received[4]).fileName, texture->fileName);
  // Writing the received messages again covers the fields that are not compared one by one above.
  EXPECT_EQ(Written(received), bytes);
}

TEST(MessageReading, PayloadlessMessagesAreTheirTypeIndexAlone) {
  // For each of these indices the whole message is four bytes, so reading must need no more than
  // them and writing must add nothing.
  for (std::int32_t index : {21, 35, 37, 47}) {
    const Bytes bytes = Builder().Put(index).Done();
    Orvex::MemoryInput in(bytes);
    EXPECT_EQ(ReadOne(in)->typeIndex, index);
    EXPECT_EQ(Written({Subclassable::instantiate(index)}), bytes);
  }
}

TEST(MessageReading, AFailedReadHandsBackNoMessage) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The 5 behind each index is a marker that must stay unread. Four bytes left of eight show that
  // the reader refused the index before it touched the payload.
  const std::vector<Case> cases = {
      {"type index 0", Builder().Put<std::int32_t>(0).Put<std::int32_t>(5).Done()},
      {"reserved type index", Builder().Put<std::int32_t>(20).Put<std::int32_t>(5).Done()},
      {"type index 65", Builder().Put<std::int32_t>(65).Put<std::int32_t>(5).Done()},
  };
  for (const Case& c : cases) {
    Orvex::MemoryInput in(c.bytes);
    std::shared_ptr<Subclassable> holder;
    EXPECT_THROW(SerializeMessage(holder, in), StreamDesync) << c.name;
    EXPECT_FALSE(holder) << c.name;
    EXPECT_EQ(in.Remaining(), 4u) << c.name;
  }

  // A pipe that closes in the middle of a mesh.
  Bytes cut = Written({sample::TriangleMesh(12, 40, 1)});
  // Half of the bytes still hold a complete type index, so the read gets past choosing the class
  // and runs out inside the fields. The holder must stay empty even then, so that no caller sees a
  // half-filled mesh.
  cut.resize(cut.size() / 2);
  Orvex::MemoryInput in(cut);
  std::shared_ptr<Subclassable> holder;
  EXPECT_THROW(SerializeMessage(holder, in), Orvex::OrvexIOException);
  EXPECT_FALSE(holder);
}

TEST(MessageReading, ColourCorrectionKindsOutsideTheThreeAreRefusedAfterTheKind) {
  for (std::int32_t kind : {3, -1}) {
    // Type index, kind and three floats make 20 bytes. The refusal must come once the kind is
    // read, which leaves the 12 bytes of the floats.
    const Bytes bytes = Builder().Put<std::int32_t>(43).Put(kind).Put(1.f).Put(2.f).Put(3.f).Done();
    Orvex::MemoryInput in(bytes);
    try {
      ReadOne(in);
      ADD_FAILURE() << "accepted kind " << kind;
    } catch (const StreamDesync& e) {
      EXPECT_STREQ(e.what(), "Invalid colour correction type");
      // This refusal carries only its text and no source location, unlike the factory's refusal of
      // an index beyond the list.
      EXPECT_EQ(boost::get_error_info<boost::throw_file>(e), nullptr);
    }
    EXPECT_EQ(in.Remaining(), 12u) << kind;
  }
}

// An unknown shape kind is not an error: the reader takes no bytes for the shape and goes on with
// the field behind it. The message below therefore holds no shape data between the kind and the
// sample count.
TEST(MessageReading, ALightShapeOfUnknownKindReadsOnlyItsIndex) {
  for (std::int32_t which : {4, -1}) {
    Builder b;
    b.Put<std::int32_t>(7).Put<std::int32_t>(3).Put<std::uint8_t>(0);
    b.Put(1.f).Put(1.f).Put(1.f).Put(1.f);                                         // colour
    b.Raw({1, 0}).Put(0.f).Put(0.f).Put(0.f).Put(1.f).Put(1.f).Raw({0}).Put(0.f).Put(0.f).Raw({1, 1});  // LightCommon
    b.Put(0.f).Put(0.f).Raw({1, 1, 0});                                             // LightShadow
    b.Put(which).Put<std::int32_t>(64);                                             // shape, samples
    b.Raw({0});                                                                     // no profile
    const Bytes bytes = b.Done();
    Orvex::MemoryInput in(bytes);
    const auto light = std::dynamic_pointer_cast<PointLight>(ReadOne(in));
    ASSERT_TRUE(light) << which;
    EXPECT_EQ(in.Remaining(), 0u) << which;
    // If the reader had taken bytes for a shape, 64 would have been swallowed as part of it and
    // the rest of the message would have shifted.
    EXPECT_EQ(light->shape.samples, 64) << which;
    // With nothing read for it, the shape compares equal to a default rectangle.
    EXPECT_TRUE(light->shape.value == EmitterShape(RectangleSize{})) << which;
  }
}

// One connection double: what it writes stays in memory.
class MemoryConnection : public Orvex::OrvexIO {
 public:
  Orvex::OrvexInput& Input() override { return input_; }
  Orvex::OrvexOutput& Output() override { return output_; }
  void Disconnect() override {}
  bool DataWaiting() override { return false; }
  // Counts the calls, so that a test can tell whether a write also flushed.
  void Flush() override { ++flushes; }
  bool Connect() override { return true; }

  const Bytes& Written() const { return output_.Bytes(); }
  int flushes = 0;

 private:
  // The input starts empty; this double is for looking at what is written.
  Orvex::MemoryInput input_{{}};
  Orvex::MemoryOutput output_;
};

// The message is twelve bytes, index 19 and a 64-bit zero. The flush count must stay at 0: sending
// the bytes on is left to the caller, who can then put several messages into one flush.
TEST(MessageReading, WriteMessagePutsOneMessageOnTheOutputWithoutFlushing) {
  MemoryConnection connection;
  connection.WriteMessage(std::make_shared<StatusMessage>());
  EXPECT_EQ(connection.Written(), Builder().Put<std::int32_t>(19).Put<std::uint64_t>(0).Done());
  EXPECT_EQ(connection.flushes, 0);
}

}  // namespace
