// Wire encodings of the field code, in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/variant.hpp>

#include "interface/FieldCode.h"
#include "interface/MemoryStreams.h"
#include "interface/WireBytes.h"

namespace test_blocks {

struct Point3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Point3&) const = default;
};
// One template serves both directions: Io writes the members in wire::Write and fills them in
// wire::Read, so the argument order here is the wire order.
template <class Io>
void Fields(Io& io, Point3& p) {
  io(p.x, p.y, p.z);
}

// Declared out of member order: its bytes in memory are not its wire form.
struct Swapped {
  float first = 0, second = 0;
  bool operator==(const Swapped&) const = default;
};
template <class Io>
void Fields(Io& io, Swapped& s) {
  // Swapped{1, 2} therefore goes out as 2.0 then 1.0. Copying the struct's memory would give the
  // reverse.
  io(s.second, s.first);
}

// Padding in memory, none on the wire.
struct Padded {
  // The alignment of value normally puts three unused bytes after flag, so 8 bytes in memory
  // become 5 on the wire.
  std::uint8_t flag = 0;
  std::uint32_t value = 0;
  bool operator==(const Padded&) const = default;
};
template <class Io>
void Fields(Io& io, Padded& p) {
  io(p.flag, p.value);
}

// Has the same size in memory and on the wire, yet a received byte such as 5 is no valid bool, so
// elements can't simply be copied in as raw memory.
struct WithBool {
  bool on = false;
  std::uint8_t level = 0;
  bool operator==(const WithBool&) const = default;
};
template <class Io>
void Fields(Io& io, WithBool& w) {
  io(w.on, w.level);
}

// The first alternative of Shape, and so what a default-constructed Shape holds.
struct Rect {
  float width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
template <class Io>
void Fields(Io& io, Rect& r) {
  io(r.width, r.height);
}

using Shape = boost::variant<Rect, float, std::string>;

// One of every kind of field, nested.
struct Everything {
  bool flag = false;
  std::uint16_t small = 0;
  std::int32_t signedValue = 0;
  float real = 0;
  std::uint64_t wide = 0;
  std::string text;
  std::wstring wideText;
  std::vector<Point3> points;
  std::vector<std::vector<Point3>> channels;
  std::vector<std::wstring> names;
  std::optional<std::uint32_t> maybe;
  std::optional<std::string> maybeText;
  Shape shape;
  Padded padded;
  Orvex::Interface::SizeType count = 0;
  std::vector<Orvex::Interface::SizeType> counts;
  bool operator==(const Everything&) const = default;
};
template <class Io>
void Fields(Io& io, Everything& e) {
  // AsSize marks the two members that hold sizes, which travel as 8-byte counts.
  io(e.flag, e.small, e.signedValue, e.real, e.wide, e.text, e.wideText, e.points, e.channels, e.names, e.maybe,
     e.maybeText, e.shape, e.padded, Orvex::Interface::AsSize(e.count), Orvex::Interface::AsSize(e.counts));
}

}  // namespace test_blocks

namespace {

using namespace test_blocks;
using wire::Builder;
using wire::Bytes;

// wire::Write takes non-const references, so a temporary can't be passed to it directly. The
// by-value parameter gives it a named object.
template <class T>
Bytes WriteOne(T value) {
  return wire::Write(value);
}

struct EncodingCase {
  const char* name;
  std::function<Bytes()> write;
  Bytes expected;
};

TEST(FieldCode, WritesEachEncodingAsTheWireGivesIt) {
  // Expected bytes are worked out by hand. 720 is 0x02D0, so D0 comes before 02. U+1F600 lies
  // beyond 16 bits and splits into D83D and DE00, so "A" plus the emoji counts 3 units, not 2
  // characters. The variant's 1 is the zero-based place of float in Shape.
  const std::vector<EncodingCase> cases = {
      {"bool true", [] { return WriteOne(true); }, {0x01}},
      {"bool false", [] { return WriteOne(false); }, {0x00}},
      {"u16", [] { return WriteOne(std::uint16_t{720}); }, {0xD0, 0x02}},
      {"i32 -1", [] { return WriteOne(std::int32_t{-1}); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"f32 1.0", [] { return WriteOne(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"u64", [] { return WriteOne(std::uint64_t{0x0102030405060708}); },
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"empty string", [] { return WriteOne(std::string()); }, Bytes(8, 0)},
      {"string with a zero", [] { return WriteOne(std::string("a\0b", 3)); },
       Builder().Put<std::uint64_t>(3).Raw({'a', 0, 'b'}).Done()},
      {"empty wstring", [] { return WriteOne(std::wstring()); }, Bytes(8, 0)},
      {"wstring as UTF-16 units", [] { return WriteOne(std::wstring(L"A\U0001F600")); },
       Builder().Put<std::uint64_t>(3).Raw({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}).Done()},
      {"empty vector", [] { return WriteOne(std::vector<Point3>()); }, Bytes(8, 0)},
      {"absent optional", [] { return WriteOne(std::optional<std::uint32_t>()); }, {0x00}},
      {"present optional", [] { return WriteOne(std::optional<std::uint32_t>(7)); }, {0x01, 0x07, 0x00, 0x00, 0x00}},
      {"variant", [] { return WriteOne(Shape(2.5f)); }, Builder().Put<std::int32_t>(1).Put(2.5f).Done()},
      {"block out of member order", [] { return WriteOne(Swapped{1.0f, 2.0f}); },
       Builder().Put(2.0f).Put(1.0f).Done()},
      {"vector of a block out of member order", [] { return WriteOne(std::vector<Swapped>{{1.0f, 2.0f}}); },
       Builder().Put<std::uint64_t>(1).Put(2.0f).Put(1.0f).Done()},
      {"vector of a padded block", [] { return WriteOne(std::vector<Padded>{{9, 5}}); },
       Builder().Put<std::uint64_t>(1).Put<std::uint8_t>(9).Put<std::uint32_t>(5).Done()},
      {"vector of packed points",
       [] { return WriteOne(std::vector<Point3>{{1, 2, 3}, {4, 5, 6}}); },
       Builder().Put<std::uint64_t>(2).Put(1.f).Put(2.f).Put(3.f).Put(4.f).Put(5.f).Put(6.f).Done()},
      {"size field", [] {
         Orvex::Interface::SizeType n = 5;
         // Held in a variable because wire::Write needs an lvalue.
         auto field = Orvex::Interface::AsSize(n);
         return wire::Write(field);
       },
       Builder().Put<std::uint64_t>(5).Done()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.write(), c.expected) << c.name;
}

TEST(FieldCode, EverythingWrittenReadsBackUnchanged) {
  Everything sent;
  sent.flag = true;
  sent.small = 405;
  sent.signedValue = -42;
  sent.real = 0.18f;
  sent.wide = std::numeric_limits<std::uint64_t>::max();
  // The explicit length keeps the zero inside the string. The literal is split so that the digits
  // after \0 are not taken into the same octal escape.
  sent.text = std::string("Camera\0" "01", 8);
  sent.wideText = L"C:\\Ünïcode\\\U0001F600.png";
  sent.points = {{1, 2, 3}, {-1, -2, -3}};
  sent.channels = {{{0.5f, 0.5f, 1}}, {}};
  sent.names = {L"frame1.png", L"", L"\u00e9t\u00e9"};
  // A present zero must not come back as an absent value.
  sent.maybe = 0;
  sent.shape = Rect{2, 3};
  sent.padded = {1, 77};
  sent.count = 9;
  sent.counts = {0, 1, 2};

  Everything received;
  // Reading has to overwrite old contents: sent.maybeText is absent, so "stale" must go, and the
  // old point must be replaced, not kept in front of the new ones.
  received.maybeText = "stale";
  received.points = {{9, 9, 9}};
  const Bytes bytes = wire::Write(sent);
  EXPECT_EQ(wire::Read(bytes, received), 0u);
  EXPECT_EQ(received, sent);
}

TEST(FieldCode, ReadingAcceptsWhatNoWriterProduces) {
  bool flag = false;
  // Writers emit 00 or 01, but a reader takes 02 as true as well.
  EXPECT_EQ(wire::Read({0x02}, flag), 0u);
  EXPECT_TRUE(flag);

  std::optional<std::uint32_t> maybe;
  // The presence byte follows the same rule: 02 means a value follows, here 0x2A, which is 42.
  EXPECT_EQ(wire::Read({0x02, 0x2A, 0x00, 0x00, 0x00}, maybe), 0u);
  ASSERT_TRUE(maybe.has_value());
  EXPECT_EQ(*maybe, 42u);

  std::optional<std::string> text = "held";
  EXPECT_EQ(wire::Read({0x00}, text), 0u);
  EXPECT_FALSE(text.has_value());
}

TEST(FieldCode, UnknownVariantIndexReadsNothingAndKeepsTheValue) {
  // Shape has alternatives 0 to 2, so 3 is the first index past the end and -1 lies below the
  // start.
  for (std::int32_t which : {3, 4, -1}) {
    Shape shape = Rect{1, 2};
    std::int32_t after = 0;
    const Bytes bytes = Builder().Put(which).Put<std::int32_t>(64).Done();
    // Only the four index bytes are consumed, so the next field starts right behind them and gets
    // 64. Skipping any payload would shift every later field.
    EXPECT_EQ(wire::Read(bytes, shape, after), 0u) << which;
    EXPECT_EQ(boost::get<Rect>(shape), (Rect{1, 2})) << which;
    EXPECT_EQ(after, 64) << which;
  }
}

TEST(FieldCode, VariantReadReplacesOrOverwritesTheAlternative) {
  Shape shape = Rect{1, 2};
  // Index 2 turns the held Rect into a string, and the next read with index 0 turns it back into a
  // Rect.
  EXPECT_EQ(wire::Read(Builder().Put<std::int32_t>(2).Put<std::uint64_t>(2).Raw({'o', 'k'}).Done(), shape), 0u);
  EXPECT_EQ(boost::get<std::string>(shape), "ok");
  EXPECT_EQ(wire::Read(Builder().Put<std::int32_t>(0).Put(5.f).Put(6.f).Done(), shape), 0u);
  EXPECT_EQ(boost::get<Rect>(shape), (Rect{5, 6}));
}

TEST(FieldCode, BlocksWithBoolsNormaliseEveryElement) {
  std::vector<WithBool> received;
  // Two elements of two bytes each: 05 01 and 00 02. The 05 must become true, while the level 02
  // is a plain number and must stay 2.
  const Bytes bytes = Builder().Put<std::uint64_t>(2).Raw({0x05, 0x01, 0x00, 0x02}).Done();
  EXPECT_EQ(wire::Read(bytes, received), 0u);
  EXPECT_EQ(received, (std::vector<WithBool>{{true, 1}, {false, 2}}));
  // Writing back gives 01 where 05 came in, which shows that the stored bool was normalised and
  // not just compared as true.
  EXPECT_EQ(wire::Write(received), Builder().Put<std::uint64_t>(2).Raw({0x01, 0x01, 0x00, 0x02}).Done());
}

TEST(FieldCode, EmptyCountsReleaseWhatTheMemberHeld) {
  std::vector<Point3> points = {{1, 2, 3}};
  std::string text = "old";
  std::wstring wideText = L"old";
  // 24 zero bytes are three 8-byte counts of zero, one for each member.
  EXPECT_EQ(wire::Read(Bytes(24, 0), points, text, wideText), 0u);
  EXPECT_TRUE(points.empty());
  // Calling clear() would keep the capacity; a zero count has to give the memory back.
  EXPECT_EQ(points.capacity(), 0u);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(wideText.empty());
}

TEST(FieldCode, AFailedVectorReadLeavesTheMemberAsItWas) {
  const std::vector<std::vector<Point3>> before = {{{7, 7, 7}}};
  // Two channels announced; the second is cut short.
  const Bytes bytes = Builder().Put<std::uint64_t>(2).Put<std::uint64_t>(0).Put<std::uint64_t>(1).Put(1.f).Done();
  auto channels = before;
  // The read fails late, after the outer count and the whole first channel, with 4 of the 12 bytes
  // of the second channel's point present. The member may therefore change only once everything
  // has been read.
  EXPECT_THROW(wire::Read(bytes, channels), Orvex::OrvexIOException);
  EXPECT_EQ(channels, before);
  std::vector<Point3> points = {{7, 7, 7}};
  // Two points need 24 bytes and 12 are there. The complete first point must not be kept either.
  EXPECT_THROW(wire::Read(Builder().Put<std::uint64_t>(2).Put(1.f).Put(2.f).Put(3.f).Done(), points),
               Orvex::OrvexIOException);
  EXPECT_EQ(points, (std::vector<Point3>{{7, 7, 7}}));
}

TEST(FieldCode, UnpairedSurrogatesAreCarriedUnchanged) {
  std::wstring text;
  // A lone high surrogate, then 'x'.
  const Bytes bytes = Builder().Put<std::uint64_t>(2).Raw({0x3D, 0xD8, 0x78, 0x00}).Done();
  EXPECT_EQ(wire::Read(bytes, text), 0u);
  // The lone unit D83D is kept as one wchar_t, neither rejected nor replaced, so writing it gives
  // the same bytes again.
  EXPECT_EQ(text, (std::wstring{wchar_t(0xD83D), L'x'}));
  EXPECT_EQ(wire::Write(text), bytes);
}

}  // namespace
