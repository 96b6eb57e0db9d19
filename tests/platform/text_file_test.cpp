/*
 * Exercises whole-file writes and reads on real files: a write either replaces its target or
 * leaves it as it was, with no extra file beside it. WriteFileAtomically returns a value that is
 * true on failure, so success is asserted as false here, the reverse of ReadTextFile.
 */
#include "platform/TextFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
// which matches no mode expected here.
mode_t ModeOf(const fs::path& file) {
  struct stat status{};
  return ::stat(file.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

std::size_t EntryCount(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(WriteFileAtomically, ReplacesContentKeepsModeAndLeavesNoTemporary) {
  const ScratchFolder scratch;
  const fs::path file = scratch / "settings";
  ASSERT_FALSE(platform::WriteFileAtomically(file, "first"));
  EXPECT_EQ(ModeOf(file), 0600u);
  ::chmod(file.c_str(), 0644);

  std::string large(1 << 20, 'z');
  ASSERT_FALSE(platform::WriteFileAtomically(file, large));
  EXPECT_EQ(platform::ReadTextFile(file), large);
  EXPECT_EQ(ModeOf(file), 0644u);
  EXPECT_EQ(EntryCount(scratch.path()), 1u);
}

TEST(WriteFileAtomically, AFailedRenameKeepsWhatWasThere) {
  const ScratchFolder scratch;
  const fs::path target = scratch / "occupied";
  fs::create_directories(target / "inner");  // a non-empty folder cannot be replaced by a file
  EXPECT_TRUE(platform::WriteFileAtomically(target, "new"));
  EXPECT_TRUE(fs::is_directory(target / "inner"));
  EXPECT_EQ(EntryCount(scratch.path()), 1u) << "the temporary file was not cleaned up";
  EXPECT_TRUE(platform::WriteFileAtomically(scratch / "missing" / "file", "x"));
}

TEST(ReadTextFile, ReadsProcFilesAndReportsMissingOnes) {
  const auto status = platform::ReadTextFile("/proc/self/status");
  ASSERT_TRUE(status);
  // Files under /proc report a size of 0, so finding this line shows that the reader does not rely
  // on the reported size.
  EXPECT_NE(status->find("VmRSS:"), std::string::npos);
  EXPECT_FALSE(platform::ReadTextFile("/nonexistent/file"));
  EXPECT_FALSE(platform::ReadTextFile("/proc/self")) << "a folder is not a file";
}

}  // namespace
