// The connection's watchword and the protocol's exceptions as peers and handlers see them.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <boost/exception/get_error_info.hpp>

#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Watchword.h"

namespace {

using Orvex::Interface::StreamDesync;
using Orvex::Interface::Watchword;
using Orvex::Interface::WatchwordMismatch;

TEST(Watchword, IsWrittenAsFourLittleEndianBytes) {
  Orvex::MemoryOutput out;
  // 65 is 0x41, and the low byte goes first.
  Watchword<65>::serialize(out);
  EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{0x41, 0x00, 0x00, 0x00}));
}

TEST(Watchword, MismatchNamesTheValueReadAndWhereItWasThrown) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::int32_t got;
  };
  // The second case holds 0x41 in the last byte, which reads as 65 * 2^24 = 1090519040, so a
  // reader with the wrong byte order would accept it. Four 0xFF bytes read as -1 because the value
  // is signed.
  for (const Case& c : {Case{{0x42, 0, 0, 0}, 66}, Case{{0, 0, 0, 0x41}, 1090519040}, Case{{0xFF, 0xFF, 0xFF, 0xFF}, -1}}) {
    Orvex::MemoryInput in(c.bytes);
    try {
      Watchword<65>::serialize(in);
      ADD_FAILURE() << "accepted " << c.got;
    } catch (const WatchwordMismatch& e) {
      EXPECT_EQ(e.got, c.got);
      EXPECT_EQ(e.expected, 65);
      EXPECT_STREQ(e.what(), "Watchword mismatch");
      const auto* file = boost::get_error_info<boost::throw_file>(e);
      const auto* line = boost::get_error_info<boost::throw_line>(e);
      const auto* function = boost::get_error_info<boost::throw_function>(e);
      // get_error_info returns null for a detail that was not attached, so the pointers are
      // checked before they are dereferenced.
      ASSERT_TRUE(file && line && function);
      // File and line must match exactly, while the function text, which differs between
      // compilers, only has to contain the name.
      EXPECT_STREQ(*file, "include\\interface/Watchword");
      EXPECT_EQ(*line, 54);
      EXPECT_NE(std::string(*function).find("Watchword<Value>::serialize"), std::string::npos) << *function;
    }
  }
}

TEST(Watchword, AcceptsSixtyFiveAndConsumesOnlyItsFourBytes) {
  // Eight bytes go in and the check takes four, so the 0x25 that follows is left for the next
  // read.
  const std::vector<std::uint8_t> bytes = {0x41, 0, 0, 0, 0x25, 0, 0, 0};
  Orvex::MemoryInput in(bytes);
  EXPECT_NO_THROW(Watchword<65>::serialize(in));
  EXPECT_EQ(in.Remaining(), 4u);
}

TEST(Watchword, AShortStreamFailsInTheTransportNotTheCheck) {
  // The first byte fits 65, but two of the four bytes are absent, so the read fails before there
  // is a value to compare.
  const std::vector<std::uint8_t> bytes = {0x41, 0};
  Orvex::MemoryInput in(bytes);
  EXPECT_THROW(Watchword<65>::serialize(in), Orvex::OrvexIOException);
}

TEST(ProtocolErrors, HandlersCatchByTheHierarchy) {
  const std::vector<std::uint8_t> bytes = {0x42, 0, 0, 0};
  const auto mismatch = [&] {
    Orvex::MemoryInput in(bytes);
    Watchword<65>::serialize(in);
  };
  EXPECT_THROW(mismatch(), StreamDesync);
  EXPECT_THROW(mismatch(), std::runtime_error);
  bool caughtAsTransport = false;
  try {
    mismatch();
  } catch (const Orvex::OrvexIOException&) {
    caughtAsTransport = true;
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(caughtAsTransport);
}

TEST(ProtocolErrors, TextsAreTheClassNamesUnlessGiven) {
  struct Case {
    // Holds a copy of the text, because the exceptions in the table are temporaries and a pointer
    // from what() would not outlive them.
    std::string what;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {StreamDesync().what(), "StreamDesync"},
      {StreamDesync("Invalid colour correction type").what(), "Invalid colour correction type"},
      {Orvex::Interface::TooBigForArchitecture().what(), "TooBigForArchitecture"},
      {Orvex::OrvexIOException().what(), "OrvexIOException"},
      {Orvex::UserCancelledException().what(), "UserCancelledException"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.what, c.expected);
}

}  // namespace
