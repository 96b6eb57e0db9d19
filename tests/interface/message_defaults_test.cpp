// The default-constructed message of every type index: its size and its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/Serialize.h"
#include "interface/Subclassable.h"

namespace {

// A layout is a list of tokens: "<kind>:<value>" or "<kind>:<value>*<repeat>" with kind b (u8),
// h (u16), i (i32), u (u32), q (u64) or f (f32), and "x<n>" for n bytes the constructor leaves
// to the sender.
struct Expected {
  // Runs parallel to checked, one flag for each byte. A false flag marks a byte that counts
  // towards the size but whose value is not compared.
  std::vector<std::uint8_t> bytes;
  std::vector<bool> checked;
};

// Copies the value in the byte order of the host, so on a little-endian machine the int32 -1
// becomes four FF bytes and 1 becomes 01 00 00 00.
template <class T>
void Append(Expected& e, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  e.bytes.insert(e.bytes.end(), raw, raw + sizeof(T));
  e.checked.insert(e.checked.end(), sizeof(T), true);
}

// Turns a layout into bytes and flags. "f:0*3" gives 12 checked bytes, "x16" gives 16 unchecked
// ones, and an empty layout gives none.
Expected Parse(const std::string& layout) {
  Expected e;
  std::istringstream tokens(layout);
  std::string token;
  while (tokens >> token) {
    // Handled first because these tokens have no colon, so the split below would cut into the
    // number.
    if (token[0] == 'x') {
      const auto n = std::stoul(token.substr(1));
      e.bytes.insert(e.bytes.end(), n, 0);
      e.checked.insert(e.checked.end(), n, false);
      continue;
    }
    const char kind = token[0];
    // Drops the kind and the colon: "f:0*3" leaves "0*3", which then splits into repeat 3 and
    // value "0".
    std::string value = token.substr(2);
    int repeat = 1;
    if (const auto star = value.find('*'); star != std::string::npos) {
      repeat = std::stoi(value.substr(star + 1));
      // The repeat count must be read before this cuts it off.
      value.resize(star);
    }
    for (int i = 0; i < repeat; ++i) {
      switch (kind) {
        case 'b': Append(e, static_cast<std::uint8_t>(std::stoi(value))); break;
        case 'h': Append(e, static_cast<std::uint16_t>(std::stoi(value))); break;
        case 'i': Append(e, static_cast<std::int32_t>(std::stol(value))); break;
        case 'u': Append(e, static_cast<std::uint32_t>(std::stoul(value))); break;
        case 'q': Append(e, static_cast<std::uint64_t>(std::stoull(value))); break;
        // Parses straight to float, so 3.4028235e38 becomes the largest finite float and 1.3333334
        // the float nearest to 4/3.
        case 'f': Append(e, std::strtof(value.c_str(), nullptr)); break;
        default: ADD_FAILURE() << "bad layout token " << token;
      }
    }
  }
  return e;
}

// Every fragment ends in a space, so that joined fragments still split into separate tokens.
const std::string kAddress = "i:-1 ";
const std::string kBlack = "f:0*3 f:1 ";
const std::string kWhite = "f:1*4 ";
const std::string kPoint0 = "f:0*3 ";
// Counts of the seven vectors, with two empty texture channels in each channel vector.
const std::string kMesh = "q:0 q:0 q:2 q:0 q:0 q:0 q:0 q:2 q:0 q:0 q:0 ";
// 33 bytes: two flags, 16 for the colour, a float, a flag, two floats and two flags.
const std::string kLightCommon = "b:1 b:0 " + kBlack + "f:1 b:0 f:0 f:0 b:1 b:1 ";
const std::string kLightShadow = "f:0 f:0 b:1 b:1 b:0 ";
// Alternative 0 with its three floats, then the sample count: 20 bytes.
const std::string kLightShape = "i:0 " + kPoint0 + "i:0 ";
const std::string kLightCone = "f:0 f:0 b:0 i:0 f:1 b:0 ";
const std::string kSkyBody = kPoint0 + "f:1 i:1 " + kBlack + "b:1 i:4 b:0 f:0 b:0 ";
const std::string kMapCommon = "i:0*5 b:0*2 " + kPoint0 + "f:1*3 " + kPoint0 + "b:0*4 f:0*2 i:0 ";
const std::string kMapCommon2 = "b:0*2 f:0 i:0 f:0 f:0 ";
// The strings are built at start-up in the order they are defined, so the fragments must stay
// above this line, and all of them above kRows. An empty-handed map message takes 100 bytes: 4 for
// the type index, 4 for the address, 74 and 18 for the two common parts.
const std::string kMap = kAddress + kMapCommon + kMapCommon2;

struct Row {
  std::int32_t index;
  // Given by hand as a second opinion on the layout. Row 25, for example, is 4 for the index and 4
  // + 4 + 1 + 4 for the layout, 17 in all.
  std::size_t size;  // type index included
  std::string layout;  // after the type index
};

const Row kRows[] = {
    {1, 12, kAddress + "i:0"},
    {2, 96, kAddress + kMesh},
    {3, 104, kAddress + kMesh + "q:0"},
    {4, 48, kAddress + kPoint0 + "f:0 " + kPoint0 + kPoint0},
    {5, 9, kAddress + "b:0"},
    {6, 92, kAddress + kPoint0 + "f:0 f:0 f:1 f:0 f:1 f:0 f:1 f:1.3333334 f:1 f:1 f:0 f:0 f:1 i:0 "
                "f:0 f:3.4028235e38 f:0 f:3.4028235e38"},
    {7, 90, kAddress + "b:0 " + kBlack + kLightCommon + kLightShadow + kLightShape + "b:0"},
    {8, 106, kAddress + kBlack + kLightCommon + kLightShape + kLightShadow + kLightCone},
    {9, 86, kAddress + kBlack + kLightCommon + kLightShadow + kLightCone},
    {10, 66, kAddress + kSkyBody + kLightShadow},
    {11, 92, kAddress + kWhite + "f:1 " + kLightShape + kLightCommon + kLightShadow},
    {12, 218, kAddress + "b:1 " + kBlack + kBlack + kBlack + kWhite + kWhite + kWhite +
                  "f:1 f:1 b:0 f:1 f:1 f:1 f:1 f:0 f:1 f:1 f:1 f:0 f:1 f:0 f:1 f:0 f:0 f:0 f:0 i:1 f:100 f:4000 "
                  "f:0 b:0 f:-1 f:1 b:0 b:255 b:255 i:0 b:0 f:0 b:0 b:0 b:0"},
    {13, 16, kAddress + "q:0"},
    {14, 16, kAddress + "x4 x4"},
    {15, 24, kAddress + "x16"},
    {16, 34, kAddress + "b:1 b:1 b:1 f:0 " + kBlack + "b:1 b:0 b:0"},
    {17, 34, kAddress + kBlack + "x2 x4 x4"},
    {18, 8, "i:0"},
    {19, 12, "q:0"},
    {21, 4, ""},
    {22, 12, "i:0 f:1"},
    {23, 12, "i:-1 i:-1"},
    {24, 16, "i:-1 q:0"},
    {25, 17, "x4 x4 b:0 x4"},
    {26, 56, "x4 f:1 f:0 f:0 f:0 f:1 f:0 f:0 f:0 f:1 f:0 f:0 f:0"},
    {27, 9, "i:-1 x1"},
    {28, 9, "i:-1 b:0"},
    {29, 12, "i:-1 x4"},
    {30, 8, "i:-1"},
    {31, 40, "f:1 " + kWhite + kBlack},
    {32, 29, kBlack + "f:1 b:0 i:0"},
    {33, 37, "b:0 f:0 i:1 i:0 f:6504 i:1 f:0.18 f:0 f:1"},
    {34, 8, "i:-1"},
    {35, 4, ""},
    {36, 8, "x4"},
    {37, 4, ""},
    {38, 16, "h:720 h:405 q:0"},
    {39, 12, "q:1"},
    {40, 19, "b:0 b:0 i:100 i:10000 i:4 b:0"},
    {41, 14, "h:0 f:0 f:1"},
    {42, 52, "i:10 f:0 f:1 f:1 x16 f:1 b:1 b:1 i:0 i:0 b:1 b:0"},
    {43, 8, "u:0"},
    {44, 15, "q:0 x1 x1 x1"},
    {45, 12, "q:0"},
    {46, 12, "q:0"},
    {47, 4, ""},
    {48, 28, "q:0 i:1 i:5 q:0"},
    {49, 9, "i:-1 b:1"},
    {50, 20, "x16"},
    {51, 24, kAddress + "f:1 f:0 f:0 f:0"},
    {52, 8, "i:-1"},
    {53, 5, "b:1"},
    {54, 136, kMap + kBlack + kBlack + "f:0"},
    {55, 220, kMap + "q:0 i:0*4 b:0 b:0 i:0 f:0*4 b:0 i:0 b:0*5 f:1 f:0 f:1 f:1 q:0*4 f:0*4"},
    {56, 156, kMap + kBlack + kBlack + "f:0 f:25 f:3 f:1 f:0 i:0"},
    {57, 104, kMap + "x4"},
    {58, 145, kMap + "f:0 f:0.3 f:0.7 b:0 " + kWhite + kWhite},
    {59, 101, kMap + "b:0"},
    {60, 112, kMap + "f:1 f:2 f:1"},
    {61, 108, kMap + "x4 x4"},
    {62, 116, kMap + kBlack},
    {63, 161, kMap + "f:0 f:0 f:0 i:0 f:0 f:0 b:0 f:0 f:0 f:1 " + kBlack + "f:1 f:1"},
    {64, 118, kMap + kWhite + "b:0 b:0"},
};

TEST(MessageDefaults, EveryTypeIndexHasItsWireSizeAndBytes) {
  // Walks the indices, not the table, so a missing row is a failure. A type numbered above 64 is
  // tested only when this bound and the table both grow.
  for (std::int32_t index = 1; index <= 64; ++index) {
    if (index == 20) continue;  // reserved
    SCOPED_TRACE("type index " + std::to_string(index));
    const auto found = std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.index == index; });
    // Must stop the test, since the end of the table can't be dereferenced below.
    ASSERT_NE(found, std::end(kRows)) << "no row for this index";
    const Row& row = *found;
    // Rows leave the type index out of their layout, so it is put in front here.
    Expected expected = Parse("i:" + std::to_string(row.index) + " " + row.layout);
    // Catches a slip in the table first, so that it is not blamed on the message.
    ASSERT_EQ(expected.bytes.size(), row.size) << "the table's layout and size disagree";

    const std::shared_ptr<Orvex::Interface::Subclassable> message = Orvex::Interface::Subclassable::instantiate(row.index);
    Orvex::MemoryOutput out;
    Orvex::Interface::SerializeMessage(message, out);
    const auto& bytes = out.Bytes();
    // Also keeps the loop within expected, which has row.size entries by now.
    ASSERT_EQ(bytes.size(), row.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Bytes from an x token hold whatever the constructor left there. For row 50 that is all but
      // the four bytes of the type index.
      if (expected.checked[i]) {
        EXPECT_EQ(bytes[i], expected.bytes[i]) << "byte " << i;
      }
    }
  }
}

}  // namespace
