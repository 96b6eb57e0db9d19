// Mesh bodies, sub-meshes and light shapes, byte for byte in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "interface/MemoryStreams.h"
#include "interface/Serialize.h"
#include "interface/WireBytes.h"
#include "interface/commands/MessageTypeList.h"

namespace {

namespace oi = Orvex::Interface;
using wire::Builder;
using wire::Bytes;

// A unit quad of two triangles with a textured front channel and an empty back channel.
oi::Mesh Quad() {
  // Both triangles use normal 0 at every corner, and 1 and 4 are the smoothing groups, one for
  // each triangle. The empty second channel appears in the texture points and in the texture faces
  // alike.
  return oi::Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}},
                  {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {}}, {{0, 1, 2}, {0, 2, 3}}, {{0, 0, 0}, {0, 0, 0}},
                  {{{0, 1, 2}, {0, 2, 3}}, {}}, {1, 4});
}

// An empty list still writes its 8-byte zero count. The builder is returned so that calls can be
// chained.
Builder& PutPoints(Builder& b, std::initializer_list<oi::Point3> points) {
  b.Put<std::uint64_t>(points.size());
  for (const auto& p : points) b.Put(p.x).Put(p.y).Put(p.z);
  return b;
}

// Each index is put with the type of its member, so the expected width follows IndexTriple.
Builder& PutTriples(Builder& b, std::initializer_list<oi::IndexTriple> triples) {
  b.Put<std::uint64_t>(triples.size());
  for (const auto& t : triples) b.Put(t.a).Put(t.b).Put(t.c);
  return b;
}

// The quad's wire form: seven counted vectors.
Builder& PutQuad(Builder& b) {
  PutPoints(b, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  PutPoints(b, {{0, 0, 1}});
  // The outer count covers both channels; the empty one adds just its own zero count.
  b.Put<std::uint64_t>(2);
  PutPoints(b, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
  PutPoints(b, {});
  PutTriples(b, {{0, 1, 2}, {0, 2, 3}});
  PutTriples(b, {{0, 0, 0}, {0, 0, 0}});
  b.Put<std::uint64_t>(2);
  PutTriples(b, {{0, 1, 2}, {0, 2, 3}});
  PutTriples(b, {});
  return b.Put<std::uint64_t>(2).Put<std::uint32_t>(1).Put<std::uint32_t>(4);
}

Bytes Write(const std::shared_ptr<oi::Subclassable>& message) {
  Orvex::MemoryOutput out;
  oi::SerializeMessage(message, out);
  return out.Bytes();
}

// Gives null when the decoded message is not an M, so callers assert on the result before using
// it. The check on Remaining also makes every caller prove that the message ends where its bytes
// end.
template <class M>
std::shared_ptr<M> Read(const Bytes& bytes) {
  Orvex::MemoryInput in(bytes);
  std::shared_ptr<oi::Subclassable> holder;
  oi::SerializeMessage(holder, in);
  EXPECT_EQ(in.Remaining(), 0u);
  return std::dynamic_pointer_cast<M>(holder);
}

TEST(MeshBody, PolygonMeshWithSubMeshes) {
  auto sent = std::make_shared<oi::PolygonMesh>();
  sent->address = 77;
  // Assigning through the base reference replaces the mesh part alone; the address set above and
  // the sub-meshes are untouched.
  static_cast<oi::Mesh&>(*sent) = Quad();
  // The two parts complement each other: the first keeps the default address and channel but has
  // faces, the second sets both and has no faces.
  sent->subMeshes.resize(2);
  sent->subMeshes[0].faceIndices = {0, 1};
  sent->subMeshes[1].address = 12;
  sent->subMeshes[1].channel = 3;

  Builder expected;
  // Type index 3, then the address.
  expected.Put<std::int32_t>(3).Put<std::int32_t>(77);
  PutQuad(expected).Put<std::uint64_t>(2);
  // First part: default address -1, channel 0, then a count of 2 and the indices 0 and 1. The
  // channel and the indices are 8 bytes wide each.
  expected.Put<std::int32_t>(-1).Put<std::uint64_t>(0).Put<std::uint64_t>(2).Put<std::uint64_t>(0).Put<std::uint64_t>(1);
  expected.Put<std::int32_t>(12).Put<std::uint64_t>(3).Put<std::uint64_t>(0);
  ASSERT_EQ(Write(sent), expected.Done());

  const auto received = Read<oi::PolygonMesh>(expected.Done());
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->address, 77);
  EXPECT_EQ(static_cast<const oi::Mesh&>(*received), Quad());
  ASSERT_EQ(received->subMeshes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(received->subMeshes[i].address, sent->subMeshes[i].address);
    EXPECT_EQ(received->subMeshes[i].channel, sent->subMeshes[i].channel);
    EXPECT_EQ(received->subMeshes[i].faceIndices, sent->subMeshes[i].faceIndices);
  }
}

TEST(MeshBody, ConstructorPutsEachVectorInPlace) {
  oi::Mesh quad = Quad();
  std::vector<oi::PolygonMesh::SubMesh> parts(1);
  parts[0].channel = 5;
  // The constructor takes the sub-meshes before the smoothing groups, while on the wire the groups
  // come first. Swapping arguments to match the wire order would be wrong.
  const oi::PolygonMesh message(quad.points, quad.normals, quad.textureChannels, quad.faces, quad.normalFaces,
                                quad.textureFaces, parts, quad.smoothingGroups);
  EXPECT_EQ(static_cast<const oi::Mesh&>(message), quad);
  ASSERT_EQ(message.subMeshes.size(), 1u);
  EXPECT_EQ(message.subMeshes[0].channel, 5u);
  // The address is no constructor argument, so it keeps its default of -1.
  EXPECT_EQ(message.address, -1);
}

TEST(MeshBody, EmissiveMeshIsTheBodyAlone) {
  auto sent = std::make_shared<oi::EmissivePolygonMesh>();
  sent->address = 5;
  static_cast<oi::Mesh&>(*sent) = Quad();
  Builder expected;
  // Type index 2 and the address. No sub-mesh count follows the body, unlike in PolygonMesh.
  expected.Put<std::int32_t>(2).Put<std::int32_t>(5);
  PutQuad(expected);
  ASSERT_EQ(Write(sent), expected.Done());
  const auto received = Read<oi::EmissivePolygonMesh>(expected.Done());
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(static_cast<const oi::Mesh&>(*received), Quad());
}

// The four emitter shapes of a point light, each with the bytes of its alternative.
TEST(LightShape, EachAlternativeHasItsIndexAndPayload) {
  const struct {
    const char* name;
    oi::EmitterShape shape;
    Bytes bytes;
  } cases[] = {
      {"rectangle", oi::RectangleSize{2, 3, 0}, Builder().Put<std::int32_t>(0).Put(2.0f).Put(3.0f).Put(0.0f).Done()},
      {"mesh", Quad(), PutQuad(Builder().Put<std::int32_t>(1)).Done()},
      {"sphere", 0.5f, Builder().Put<std::int32_t>(2).Put(0.5f).Done()},
      {"cuboid", oi::CuboidSize{1, 2, 3}, Builder().Put<std::int32_t>(3).Put(1.0f).Put(2.0f).Put(3.0f).Done()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = std::make_shared<oi::PortalLight>();
    sent->shape.value = c.shape;
    sent->shape.samples = 64;
    const Bytes bytes = Write(sent);
    // Type index, address, colour and intensity come before the shape.
    constexpr std::size_t shapeAt = 4 + 4 + 16 + 4;
    // Guards the slices below, which would otherwise run past the end of a short message. For the
    // sphere this asks for at least 28 + 8 + 4 = 40 bytes.
    ASSERT_GE(bytes.size(), shapeAt + c.bytes.size() + 4);
    EXPECT_EQ(Bytes(bytes.begin() + shapeAt, bytes.begin() + shapeAt + c.bytes.size()), c.bytes);
    // Finding the 64 samples directly behind the payload proves that the shape wrote nothing
    // beyond its expected bytes.
    EXPECT_EQ(Bytes(bytes.begin() + shapeAt + c.bytes.size(), bytes.begin() + shapeAt + c.bytes.size() + 4),
              Builder().Put<std::int32_t>(64).Done());

    const auto received = Read<oi::PortalLight>(bytes);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->shape, sent->shape);
  }
}

TEST(LightShape, UnknownAlternativeReadsNothingAndKeepsTheDefault) {
  // The known alternatives are 0 to 3, so 4 is the first one past the end.
  for (const std::int32_t which : {4, -1}) {
    SCOPED_TRACE("alternative " + std::to_string(which));
    Builder bytes;
    // Type index, address, oneSided, colour.
    bytes.Put<std::int32_t>(7).Put<std::int32_t>(9).Put<std::uint8_t>(1).Put(0.5f).Put(0.5f).Put(0.5f).Put(1.0f);
    // LightCommon, then LightShadow.
    bytes.Raw({1, 0}).Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f).Put(1.0f).Raw({0}).Put(0.0f).Put(0.0f).Raw({1, 1});
    bytes.Put(0.0f).Put(0.0f).Raw({1, 1, 0});
    // The shape's index, its samples straight after, no profile.
    bytes.Put(which).Put<std::int32_t>(8).Raw({0});

    // Read also checks that no byte is left over. If the unknown index had consumed a payload, the
    // samples and the profile flag would be read from the wrong place.
    const auto received = Read<oi::PointLight>(bytes.Done());
    ASSERT_NE(received, nullptr);
    EXPECT_TRUE(received->shape.value == oi::EmitterShape());
    EXPECT_EQ(received->shape.samples, 8);
    EXPECT_FALSE(received->iesProfile.has_value());
  }
}

}  // namespace
