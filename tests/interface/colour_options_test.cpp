// The colour-correction message, whose payload depends on its kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/WireBytes.h"
#include "interface/commands/OptionMessages.h"

namespace {

namespace oi = Orvex::Interface;
using wire::Builder;
using wire::Bytes;

// Sets every value whatever the kind, so a test can tell a value left out of the bytes from one
// never set. Kinds outside 0 to 2 are accepted too.
std::shared_ptr<oi::ColourOptions> Filled(std::uint32_t kind) {
  auto message = std::make_shared<oi::ColourOptions>();
  message->kind = kind;
  message->inputGamma = 2.2f;
  message->outputGamma = 1.8f;
  message->displayGamma = 2.4f;
  message->lutFile = L"c:\\luts\\film\U0001F39E.cube";
  return message;
}

Bytes Write(const std::shared_ptr<oi::Subclassable>& message) {
  Orvex::MemoryOutput out;
  oi::SerializeMessage(message, out);
  return out.Bytes();
}

TEST(ColourOptions, OnlyTheValuesOfItsKindCrossTheWire) {
  // The path counts 19 UTF-16 units: 12 up to "film", 2 for the surrogate pair of the emoji, 5 for
  // ".cube". No terminator follows them.
  Builder lut = Builder().Put<std::int32_t>(43).Put<std::uint32_t>(2).Put<std::uint64_t>(19);
  for (const char16_t unit : std::u16string_view(u"c:\\luts\\film\U0001F39E.cube")) lut.Put(unit);
  const struct {
    std::uint32_t kind;
    Bytes bytes;
  } cases[] = {
      {0, Builder().Put<std::int32_t>(43).Put<std::uint32_t>(0).Done()},
      {1, Builder().Put<std::int32_t>(43).Put<std::uint32_t>(1).Put(2.2f).Put(1.8f).Put(2.4f).Done()},
      {2, lut.Done()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const auto sent = Filled(c.kind);
    // A mismatch ends the whole test here, so the kinds after it are not tried.
    ASSERT_EQ(Write(sent), c.bytes);

    Orvex::MemoryInput in(c.bytes);
    std::shared_ptr<oi::Subclassable> holder;
    oi::SerializeMessage(holder, in);
    EXPECT_EQ(in.Remaining(), 0u);
    const auto& received = dynamic_cast<const oi::ColourOptions&>(*holder);
    const oi::ColourOptions defaults;
    EXPECT_EQ(received.kind, c.kind);
    // A value outside the kind must keep what the constructor gave it; the sender's 2.2 may appear
    // only for kind 1.
    EXPECT_EQ(received.inputGamma, c.kind == 1 ? sent->inputGamma : defaults.inputGamma);
    EXPECT_EQ(received.outputGamma, c.kind == 1 ? sent->outputGamma : defaults.outputGamma);
    EXPECT_EQ(received.displayGamma, c.kind == 1 ? sent->displayGamma : defaults.displayGamma);
    EXPECT_EQ(received.lutFile, c.kind == 2 ? sent->lutFile : defaults.lutFile);
  }
}

TEST(ColourOptions, EmptyLutPathIsItsCountAlone) {
  auto message = std::make_shared<oi::ColourOptions>();
  message->kind = 2;
  EXPECT_EQ(Write(message), Builder().Put<std::int32_t>(43).Put<std::uint32_t>(2).Put<std::uint64_t>(0).Done());
}

TEST(ColourOptions, UnknownKindIsRefusedBeforeAnyByteIsWritten) {
  // 3 is the first number past the known kinds, and 0xFFFFFFFF would be -1 if the kind were
  // compared as a signed number.
  for (const std::uint32_t kind : {3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    const auto message = Filled(kind);

    Orvex::MemoryOutput whole;
    try {
      oi::SerializeMessage(message, whole);
      ADD_FAILURE() << "written";
    } catch (const oi::StreamDesync& e) {
      EXPECT_STREQ(e.what(), "Invalid colour correction type");
    }
    // Not even the type index may be out, so the kind has to be checked before the index is
    // written.
    EXPECT_TRUE(whole.Bytes().empty());

    // The same refusal must hold when the fields are written without a type index in front.
    Orvex::MemoryOutput fields;
    EXPECT_THROW(oi::SerializeFields(*message, fields), oi::StreamDesync);
    EXPECT_TRUE(fields.Bytes().empty());
  }
}

TEST(ColourOptions, UnknownKindOnTheWireStopsReadingAfterItsFourBytes) {
  for (const std::uint32_t kind : {3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    const Bytes bytes = Builder().Put<std::int32_t>(43).Put(kind).Put(2.2f).Put(1.8f).Put(2.4f).Done();
    Orvex::MemoryInput in(bytes);
    std::shared_ptr<oi::Subclassable> holder;
    try {
      oi::SerializeMessage(holder, in);
      ADD_FAILURE() << "read";
    } catch (const oi::StreamDesync& e) {
      EXPECT_STREQ(e.what(), "Invalid colour correction type");
    }
    // Of 20 bytes, 4 went to the type index and 4 to the kind, which leaves the three floats.
    EXPECT_EQ(in.Remaining(), 12u);
    // The caller's pointer stays null, so a half-read message is not handed over.
    EXPECT_EQ(holder, nullptr);
  }
}

}  // namespace
