// The reader's refusals of peer-given counts, and wide texts carried unit for unit. Built
// twice: against the 64-bit size type and against the 32-bit one of the 32-bit host extension.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/FieldCode.h"
#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/SizeType.h"
#include "interface/WireBytes.h"
#include "interface/commands/CommandMessages.h"

namespace limits_blocks {

struct Point3 {
  float x = 0, y = 0, z = 0;
};
template <class Io>
void Fields(Io& io, Point3& p) {
  io(p.x, p.y, p.z);
}

// The shape of a sub-mesh: counts of the size type carried as u64.
struct Part {
  // The material is written as it is; channel and the face indices go through AsSize, which
  // carries them as 64-bit values whatever the width of SizeType.
  std::int32_t material = -1;
  Orvex::Interface::SizeType channel = 0;
  std::vector<Orvex::Interface::SizeType> faceIndices;
};
template <class Io>
void Fields(Io& io, Part& p) {
  io(p.material, Orvex::Interface::AsSize(p.channel), Orvex::Interface::AsSize(p.faceIndices));
}

}  // namespace limits_blocks

namespace {

using namespace limits_blocks;
using Orvex::Interface::SizeType;
using wire::Builder;
using wire::Bytes;

// Chooses the expected column of the table below, since the same source is built for both widths.
constexpr bool kSize32 = sizeof(SizeType) == 4;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;

// How a read can end. RunsDry means that the count was accepted and the bytes ran out afterwards;
// Reads means that the value was read without an exception.
enum class Outcome { TooBig, LengthError, BadAlloc, RunsDry, Reads };

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::TooBig: return "TooBigForArchitecture";
    case Outcome::LengthError: return "std::length_error";
    case Outcome::BadAlloc: return "std::bad_alloc";
    case Outcome::RunsDry: return "OrvexIOException";
    case Outcome::Reads: return "no exception";
  }
  return "?";
}

// Turns the exception into an Outcome. A type not listed here passes through and fails the test
// instead of being counted as one of the known endings.
Outcome Attempt(const std::function<void()>& read) {
  try {
    read();
  } catch (const Orvex::Interface::TooBigForArchitecture& e) {
    EXPECT_STREQ(e.what(), "TooBigForArchitecture");
    return Outcome::TooBig;
  } catch (const std::length_error&) {
    return Outcome::LengthError;
  } catch (const std::bad_alloc&) {
    return Outcome::BadAlloc;
  } catch (const Orvex::OrvexIOException&) {
    return Outcome::RunsDry;
  }
  return Outcome::Reads;
}

// Returns a read to be run later. It keeps its own copy of the bytes and starts with a fresh
// member on each call.
template <class Member>
std::function<void()> Reader(Bytes bytes) {
  return [bytes] {
    Member member{};
    wire::Read(bytes, member);
  };
}

Bytes Count(std::uint64_t n) { return Builder().Put(n).Done(); }

// Encodes one Part with material -1, the given channel and a single face index, so either 64-bit
// value can be pushed out of range alone.
Bytes PartWith(std::uint64_t channel, std::uint64_t faceIndex) {
  return Builder().Put<std::int32_t>(-1).Put(channel).Put<std::uint64_t>(1).Put(faceIndex).Done();
}

// A PolygonMesh message with a default mesh and one sub-mesh of the given channel.
std::function<void()> MeshWithSubMeshChannel(std::uint64_t channel) {
  // Type index 3 and address -1 come first, then eleven 64-bit words for the default mesh. One
  // sub-mesh follows, with material -1, the channel under test and no face indices.
  Builder b;
  b.Put<std::int32_t>(3).Put<std::int32_t>(-1);
  for (std::uint64_t count : {0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0}) b.Put(count);
  b.Put<std::uint64_t>(1).Put<std::int32_t>(-1).Put(channel).Put<std::uint64_t>(0);
  return [bytes = b.Done()] {
    Orvex::MemoryInput in(bytes);
    std::shared_ptr<Orvex::Interface::Subclassable> message;
    Orvex::Interface::SerializeMessage(message, in);
  };
}

struct LimitCase {
  const char* name;
  std::function<void()> read;
  Outcome in64;
  Outcome in32;
};

TEST(ReadLimits, CountsAreRefusedAsTheBuildsSizeTypeRequires) {
  using Points = std::vector<Point3>;
  using Words = std::vector<std::uint32_t>;
  // On the 32-bit build 2^32 does not fit the size type and is too big everywhere. Texts also
  // refuse the largest value of the size type: there 2^32-1 is too big for a string, while 2^32-2
  // is accepted and runs dry. A vector takes 2^32-1 as a count, but that many four-byte words
  // exceed its maximum size, hence the length error. With 64 bits, 2^32 points are accepted and
  // the missing bytes end the read.
  const std::vector<LimitCase> cases = {
      {"vector count 2^64-1", Reader<Points>(Count(kMax64)), Outcome::LengthError, Outcome::TooBig},
      {"vector count 2^32", Reader<Points>(Count(k2To32)), Outcome::RunsDry, Outcome::TooBig},
      {"vector count 2^32-1", Reader<Words>(Count(k2To32 - 1)), Outcome::RunsDry, Outcome::LengthError},
      {"string count 2^64-1", Reader<std::string>(Count(kMax64)), Outcome::TooBig, Outcome::TooBig},
      {"string count 2^64-2", Reader<std::string>(Count(kMax64 - 1)), Outcome::BadAlloc, Outcome::TooBig},
      {"string count 2^32-1", Reader<std::string>(Count(k2To32 - 1)), Outcome::RunsDry, Outcome::TooBig},
      {"string count 2^32-2", Reader<std::string>(Count(k2To32 - 2)), Outcome::RunsDry, Outcome::RunsDry},
      {"wstring count 2^64-1", Reader<std::wstring>(Count(kMax64)), Outcome::TooBig, Outcome::TooBig},
      {"wstring count 2^64-2", Reader<std::wstring>(Count(kMax64 - 1)), Outcome::BadAlloc, Outcome::TooBig},
      {"wstring count 2^32-1", Reader<std::wstring>(Count(k2To32 - 1)), Outcome::RunsDry, Outcome::TooBig},
      {"size field 2^32", Reader<Part>(PartWith(k2To32, 0)), Outcome::Reads, Outcome::TooBig},
      {"size field 2^32-1", Reader<Part>(PartWith(k2To32 - 1, 0)), Outcome::Reads, Outcome::Reads},
      {"size item 2^32", Reader<Part>(PartWith(0, k2To32)), Outcome::Reads, Outcome::TooBig},
      {"size item 2^64-1", Reader<Part>(PartWith(0, kMax64)), Outcome::Reads, Outcome::TooBig},
      {"PolygonMesh sub-mesh channel 2^32", MeshWithSubMeshChannel(k2To32), Outcome::Reads, Outcome::TooBig},
  };
  for (const auto& c : cases) {
    const Outcome expected = kSize32 ? c.in32 : c.in64;
    // The outcomes are compared by name so that a failure prints the exceptions and not two
    // numbers.
    EXPECT_STREQ(Name(Attempt(c.read)), Name(expected)) << c.name;
  }
}

// A count far beyond the bytes that follow must not claim its storage before they arrive.
TEST(ReadLimits, ALyingCountRunsDryInsteadOfExhaustingMemory) {
  // The count stays below 2^32, so neither build refuses it as too big, and the read must end for
  // lack of bytes. Allocating in full first could end in std::bad_alloc instead.
  const std::uint64_t lie = 100'000'000;  // 1.2 GB of points, 12 bytes sent
  const Bytes points = Builder().Put(lie).Put(1.f).Put(2.f).Put(3.f).Done();
  EXPECT_THROW(Reader<std::vector<Point3>>(points)(), Orvex::OrvexIOException);
  EXPECT_THROW(Reader<std::vector<Part>>(Count(lie))(), Orvex::OrvexIOException);
  // Four billion is just under the largest text count of the 32-bit build, 4294967294, so here too
  // the single byte that follows decides the outcome.
  EXPECT_THROW(Reader<std::string>(Builder().Put(std::uint64_t{4'000'000'000}).Raw({'a'}).Done())(),
               Orvex::OrvexIOException);
}

TEST(ReadLimits, SizeFieldsReadBackInRange) {
  Part part;
  // The channel is 2^32-1, the largest value that fits both widths, so neither build may cut or
  // refuse it. The returned 0 is the number of bytes left over.
  EXPECT_EQ(wire::Read(PartWith(k2To32 - 1, 3), part), 0u);
  EXPECT_EQ(part.channel, k2To32 - 1);
  EXPECT_EQ(part.faceIndices, std::vector<SizeType>{3});
}

// A message read and written again is the same bytes, even where its texts are no valid UTF-16.
TEST(ReadLimits, WideTextsKeepUnpairedSurrogatesThroughAReadAndAWrite) {
  using Orvex::Interface::SaveImageAs;
  // A high surrogate with no partner, a low one ahead of a high one, and a valid emoji followed by
  // a lone high one. A conversion that checks its input would replace or reject these units.
  const std::vector<std::wstring> paths = {
      {L'/', wchar_t(0xD800), L'.', L'p', L'n', L'g'},
      {wchar_t(0xDC00), wchar_t(0xD83D)},
      std::wstring(L"/tmp/\U0001F600") + wchar_t(0xDBFF),
  };
  for (const std::wstring& path : paths) {
    auto sent = std::make_shared<SaveImageAs>();
    sent->path = path;
    sent->exitAfterSave = true;
    Orvex::MemoryOutput first;
    Orvex::Interface::SerializeMessage(std::shared_ptr<Orvex::Interface::Subclassable>(sent), first);

    Orvex::MemoryInput in(first.Bytes());
    std::shared_ptr<Orvex::Interface::Subclassable> received;
    Orvex::Interface::SerializeMessage(received, in);
    ASSERT_EQ(in.Remaining(), 0u);
    auto* image = dynamic_cast<SaveImageAs*>(received.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->path, path);

    Orvex::MemoryOutput second;
    Orvex::Interface::SerializeMessage(received, second);
    // Equal bytes show more than equal paths: the flag and the framing must survive as well.
    EXPECT_EQ(second.Bytes(), first.Bytes());
  }
}

}  // namespace
