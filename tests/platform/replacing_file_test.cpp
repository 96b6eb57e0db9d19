/*
 * Checks a file replacement that is written under a temporary path and takes the target's name on
 * Commit. Until then the target keeps its old content, and a replacement destroyed without Commit
 * leaves no temporary file. The tests look at content, permission bits and the number of entries
 * in the folder.
 */
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/ScratchFolder.h"

namespace {

using platform::ReplacingFile;
using testing_support::ScratchFolder;

// A file that cannot be opened reads as empty text.
std::string Content(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplacingFile, ReplacesTheTargetOnlyOnCommitAndKeepsItsMode) {
  const ScratchFolder folder;
  const std::filesystem::path target = folder / "image.png";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  {
    ReplacingFile file(target);
    ASSERT_TRUE(file.Opened());
    // Being in the target's folder keeps the temporary file on the same file system, which a
    // rename needs.
    EXPECT_EQ(file.TemporaryPath().parent_path(), folder.path());
    std::ofstream(file.TemporaryPath()) << "new";
    EXPECT_EQ(Content(target), "old");
    // Commit returns an error code, so false means success.
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_EQ(Content(target), "new");
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // One entry means the temporary name is gone as well.
  EXPECT_EQ(Entries(folder.path()), 1u);
}

TEST(ReplacingFile, ANewFileGetsTheUsualModeForTheUmask) {
  const ScratchFolder folder;
  // umask can be read only by setting it, so a placeholder is set and the old value put back at
  // once.
  const mode_t mask = ::umask(027);
  ::umask(mask);  // the process's own, read back
  ReplacingFile file(folder / "new.png");
  ASSERT_TRUE(file.Opened());
  ASSERT_FALSE(file.Commit());
  struct stat info{};
  ASSERT_EQ(::stat((folder / "new.png").c_str(), &info), 0);
  // With a mask of 027, for example, 0666 becomes 0640.
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

TEST(ReplacingFile, AnAbandonedFileLeavesNothingBehind) {
  const ScratchFolder folder;
  {
    ReplacingFile file(folder / "movie.wmv");
    ASSERT_TRUE(file.Opened());
    std::ofstream(file.TemporaryPath()) << "partial";
  }
  EXPECT_EQ(Entries(folder.path()), 0u);

  ReplacingFile missing(folder / "no" / "such.png");
  EXPECT_FALSE(missing.Opened());
  EXPECT_TRUE(missing.OpenError());
  // Commit on a file that never opened repeats the opening error.
  EXPECT_EQ(missing.Commit(), missing.OpenError());
}

}  // namespace
