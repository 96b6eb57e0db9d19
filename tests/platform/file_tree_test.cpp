/*
 * Checks that removing and listing folders acts on links themselves and leaves alone what they
 * point to. Most tests build a Trap, a tree whose links lead to a neighbouring folder, run the
 * code on the tree, and then look at the tree, the neighbour or both. RemoveTree and Remove return
 * a value that is false on success, so EXPECT_FALSE on them means that the removal worked.
 */
#include "platform/FileTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

// A folder to remove, holding links that lead to `outside`, which must survive.
struct Trap {
  // Must stay the first member: the two paths below are built from it in declaration order.
  ScratchFolder scratch;
  fs::path outside = scratch / "outside";
  fs::path tree = scratch / "tree";

  Trap() {
    fs::create_directories(outside / "nested");
    Touch(outside / "precious");
    Touch(outside / "nested" / "precious");
    fs::create_directories(tree / "sub");
    Touch(tree / "file");
    Touch(tree / "sub" / "file");
    fs::create_directory_symlink(outside, tree / "dirlink");
    // A second link one level down catches code that checks for links only at the top of the tree.
    fs::create_directory_symlink(outside, tree / "sub" / "dirlink");
    fs::create_symlink(outside / "precious", tree / "filelink");
  }

  bool OutsideIntact() const {
    return fs::exists(outside / "precious") && fs::exists(outside / "nested" / "precious");
  }
};

TEST(RemoveTree, RemovesLinksButNeverWhatTheyLeadTo) {
  const Trap trap;
  EXPECT_FALSE(platform::RemoveTree(trap.tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(trap.tree)));
  EXPECT_TRUE(trap.OutsideIntact());
}

TEST(RemoveTree, AFolderLinkIsRemovedItselfEvenWithATrailingSeparator) {
  const Trap trap;
  const fs::path link = trap.scratch / "link";
  fs::create_directory_symlink(trap.outside, link);
  // With a trailing slash, path lookup follows the link to the folder behind it, so the slash must
  // not reach the system call as it stands.
  EXPECT_FALSE(platform::RemoveTree(link.string() + "/"));
  // symlink_status looks at the link itself, whereas a plain exists would follow it and report on
  // its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(trap.OutsideIntact());
}

TEST(RemoveTree, MissingPathsAreNoErrorAndDotNamesAreRefused) {
  const ScratchFolder scratch;
  EXPECT_FALSE(platform::RemoveTree(scratch / "missing"));
  EXPECT_FALSE(platform::RemoveTree(scratch / "missing" / "deeper"));
  // The dot names would mean the scratch folder itself and its parent, so both calls must report
  // an error and delete nothing.
  EXPECT_TRUE(platform::RemoveTree(scratch / "."));
  EXPECT_TRUE(platform::RemoveTree(scratch / ".."));
  EXPECT_TRUE(fs::exists(scratch.path()));
}

TEST(Folder, ListsEntriesWithoutFollowingLinks) {
  const Trap trap;
  ASSERT_EQ(::mkfifo((trap.tree / "fifo").c_str(), 0600), 0);
  std::error_code error;
  const auto folder = platform::Folder::Open(trap.tree, error);
  ASSERT_TRUE(folder) << error.message();
  std::map<std::string, platform::EntryKind> kinds;
  // Directory order is not fixed, so the entries are compared as a map. An entry for "." or ".."
  // would make the maps differ.
  for (const auto& entry : folder->Entries(error)) kinds[entry.name] = entry.kind;
  EXPECT_FALSE(error);
  using platform::EntryKind;
  const std::map<std::string, EntryKind> expected = {{"file", EntryKind::RegularFile},
                                                     {"sub", EntryKind::Directory},
                                                     {"dirlink", EntryKind::Other},
                                                     {"filelink", EntryKind::Other},
                                                     {"fifo", EntryKind::Other}};
  EXPECT_EQ(kinds, expected);
}

TEST(Folder, ReportsTheLastWriteTimeOfTheEntryItself) {
  const Trap trap;
  const timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (trap.tree / "file").c_str(), times, 0), 0);
  const timespec linkTimes[2] = {{2000, 0}, {2000, 0}};
  // AT_SYMLINK_NOFOLLOW stamps the link and not the folder behind it, so 2000 can only be read
  // from the link's own data.
  ASSERT_EQ(::utimensat(AT_FDCWD, (trap.tree / "dirlink").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);
  std::error_code error;
  const auto folder = platform::Folder::Open(trap.tree, error);
  ASSERT_TRUE(folder);
  std::map<std::string, std::time_t> written;
  for (const auto& entry : folder->Entries(error)) written[entry.name] = entry.lastWrite;
  // Indexing a missing name gives 0, so an entry that was not listed fails here too.
  EXPECT_EQ(written["file"], 1000);
  EXPECT_EQ(written["dirlink"], 2000);
}

TEST(Folder, RefusesALinkAndRemovesOnlyItsOwnEntries) {
  const Trap trap;
  std::error_code error;
  EXPECT_FALSE(platform::Folder::Open(trap.tree / "dirlink", error));
  EXPECT_FALSE(platform::Folder::Open(trap.tree.string() + "/dirlink/", error));
  EXPECT_FALSE(platform::Folder::Open(trap.tree / "file", error));
  EXPECT_FALSE(platform::Folder::Open(trap.tree / "missing", error));

  const auto folder = platform::Folder::Open(trap.tree, error);
  ASSERT_TRUE(folder);
  // This folder still holds a file and a link, so Remove has to clear a whole subtree.
  EXPECT_FALSE(folder->Remove("sub"));
  EXPECT_FALSE(folder->Remove("dirlink"));
  // Only a plain entry name is accepted; a path or ".." could reach outside the open folder.
  EXPECT_TRUE(folder->Remove("../outside"));
  EXPECT_TRUE(folder->Remove(".."));
  EXPECT_FALSE(fs::exists(trap.tree / "sub"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(trap.tree / "dirlink")));
  EXPECT_TRUE(fs::exists(trap.tree / "file"));
  EXPECT_TRUE(trap.OutsideIntact());
}

}  // namespace
