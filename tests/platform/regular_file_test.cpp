/*
 * Checks reading of regular files, whole with a size limit or piecewise at offsets. Folders,
 * devices, FIFOs and sockets must be turned away with a reason, without waiting on them. The
 * whole-file reader reports a problem, a text and the bytes together, while the piecewise reader
 * answers with byte counts.
 */
#include "platform/RegularFile.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/NotFiles.h"

namespace {

using platform::FileReadProblem;
using testing_support::ScratchFolder;

TEST(ReadRegularFile, RefusesWhatIsNotAFileAtOnceAndFilesOverTheLimit) {
  const ScratchFolder scratch;
  constexpr std::size_t Limit = 1000;
  struct Expected {
    FileReadProblem problem;
    const char* why;
  };
  // Rows are matched by index with the cases from NotAFileCases, so both must keep the same order.
  // The size check below stops the loop from running past either list.
  const Expected expected[] = {{FileReadProblem::NotAFile, "a folder, not a file"},
                               {FileReadProblem::NotAFile, "a device, not a file"},
                               {FileReadProblem::NotAFile, "a FIFO, not a file"},
                               {FileReadProblem::None, ""},
                               {FileReadProblem::TooLarge, "larger than 1000 bytes, the most read from such a file"}};
  // Limit + 1 is 1001, one byte more than the reader may accept.
  const auto cases = testing_support::NotAFileCases(scratch, Limit + 1);
  ASSERT_EQ(cases.size(), std::size(expected));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const platform::FileContent content = platform::ReadRegularFile(cases[i].path, Limit);
    EXPECT_EQ(content.problem, expected[i].problem);
    EXPECT_EQ(content.why, expected[i].why);
    EXPECT_TRUE(content.bytes.empty());
  }

  // A socket, and a name that is not there.
  const std::filesystem::path socketPath = scratch / "socket";
  // Binding is enough to create the socket file; nothing has to listen or connect.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator. The address was zeroed, and leaving out the last byte keeps a zero
  // there even if the path is cut.
  socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(platform::ReadRegularFile(socketPath, Limit).why, "a socket, not a file");
  ::close(listener);
  const platform::FileContent missing = platform::ReadRegularFile(scratch / "missing", Limit);
  EXPECT_EQ(missing.problem, FileReadProblem::CannotOpen);
  EXPECT_EQ(missing.why, "No such file or directory");
}

TEST(ReadRegularFile, ReadsUpToTheLimitWhateverSizeTheFileStates) {
  const ScratchFolder scratch;
  const std::string text(5000, 'x');
  std::ofstream(scratch / "exact") << text;
  // A limit equal to the size is accepted, so the limit is inclusive.
  const platform::FileContent exact = platform::ReadRegularFile(scratch / "exact", text.size());
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact.bytes, text);

  // Files under /proc state a size of 0 and hold more.
  const platform::FileContent status = platform::ReadRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_NE(status.bytes.find("VmRSS:"), std::string::npos);
  // The stated size of 0 is below 100, so the excess can only be noticed while reading.
  EXPECT_EQ(platform::ReadRegularFile("/proc/self/status", 100).problem, FileReadProblem::TooLarge);
}

TEST(RegularFile, ReadsAtOffsetsAndStopsShortAtTheEnd) {
  const ScratchFolder scratch;
  std::ofstream(scratch / "digits") << "0123456789";
  const platform::RegularFile file(scratch / "digits");
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 10u);
  char bytes[8] = {};
  // Ten bytes less an offset of 6 leaves 4, although 8 were asked for.
  EXPECT_EQ(file.ReadAt(6, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  // Reading past the end gives 0, which callers can tell from the -1 of a file that is not open.
  EXPECT_EQ(file.ReadAt(20, bytes, sizeof bytes), 0);
  const platform::RegularFile device("/dev/zero");
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.ReadAt(0, bytes, sizeof bytes), -1);
}

}  // namespace
