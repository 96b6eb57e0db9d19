/*
 * Checks the pruning of old cache entries and the clearing of whole cache folders, above all that
 * neither reaches through a symbolic link. The fixture sets up a cache folder and, outside it, a
 * very old file that must survive each test. Pruning is given a fixed time and SetLastWrite gives
 * entries exact ages, so the limit can be tested to the second. A listener gathers log lines, as
 * clearing reports its outcome while pruning a missing folder stays silent.
 */
#include "corvane/CacheFolders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "corvane/AppFolders.h"
#include "foundation/Logstream.h"
#include "platform/ScratchFolder.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;

// Passed to the pruning in place of the clock, so that the ages below are exact however long a
// test runs.
constexpr std::time_t Now = 2'000'000'000;

void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

// Sets the time of a link itself and not of its target, which the link tests rely on. A failed
// assertion leaves only this helper; the calling test goes on.
void SetLastWrite(const fs::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class CacheFolders : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  fs::path cache = scratch / "cache";
  fs::path outside = scratch / "outside";
  std::vector<std::string> logLines;
  boost::signals2::scoped_connection listener;

  void SetUp() override {
    Orvex::GetLogstream().OpenFile(platform::Utf8ToWide((scratch / "log.txt").string()));
    listener = Orvex::GetLogstream().Connect([this](const std::string& text) { logLines.push_back(text); });
    fs::create_directories(cache);
    fs::create_directories(outside);
    // The file comes first and the folder's time last, because creating a file renews the
    // modification time of its folder. With time 0 both are far beyond the age limit, so pruning
    // through a link would remove the file.
    Touch(outside / "precious");
    SetLastWrite(outside / "precious", 0);
    SetLastWrite(outside, 0);
  }

  std::wstring Wide(const fs::path& path) const { return platform::Utf8ToWide(path.string()); }
  // Looks at the entry itself, so a link counts as present even when its target is gone.
  bool Present(const fs::path& path) const { return fs::exists(fs::symlink_status(path)); }
};

TEST_F(CacheFolders, PruningRemovesOnlyEntriesOlderThanFifteenDays) {
  struct Entry {
    std::string name;
    bool folder;
    std::time_t age;
    bool kept;
  };
  // Ages are seconds before Now. Fifteen days are 15 * 86,400 = 1,296,000 seconds: exactly that
  // age is kept, one second more is removed, and a negative age lies in the future and is kept.
  const Entry entries[] = {
      {"exactly-limit.tcf", false, 1'296'000, true}, {"one-second-over.tcf", false, 1'296'001, false},
      {"fresh.tcf", false, 0, true},                 {"future.tcf", false, -100, true},
      {"old-folder", true, 1'296'001, false},        {"young-folder", true, 1'295'999, true},
  };
  for (const Entry& e : entries) {
    if (e.folder) {
      fs::create_directory(cache / e.name);
      Touch(cache / e.name / "old-inside");
      SetLastWrite(cache / e.name / "old-inside", 0);
    } else {
      Touch(cache / e.name);
    }
    // Has to come after the file inside is made, which would otherwise reset the folder's age to
    // the present.
    SetLastWrite(cache / e.name, Now - e.age);
  }
  Orvex::PruneCacheFolder(Wide(cache) + L"/", Now);
  for (const Entry& e : entries) EXPECT_EQ(Present(cache / e.name), e.kept) << e.name;
  EXPECT_TRUE(Present(cache / "young-folder" / "old-inside")) << "pruning does not descend";
  EXPECT_TRUE(logLines.empty());
}

TEST_F(CacheFolders, PruningNeverRemovesOrFollowsLinksAndSpecialEntries) {
  fs::create_directory_symlink(outside, cache / "dirlink");
  fs::create_symlink(outside / "precious", cache / "filelink");
  ASSERT_EQ(::mkfifo((cache / "fifo").c_str(), 0600), 0);
  // All three are old enough to be pruned, so only their kind can save them.
  for (const char* name : {"dirlink", "filelink", "fifo"}) SetLastWrite(cache / name, 0);

  Orvex::PruneCacheFolder(Wide(cache), Now);
  for (const char* name : {"dirlink", "filelink", "fifo"}) EXPECT_TRUE(Present(cache / name)) << name;
  EXPECT_TRUE(Present(outside / "precious"));

  // A cache folder that is itself a link is not pruned through.
  const fs::path linkedCache = scratch / "linked-cache";
  fs::create_directory_symlink(outside, linkedCache);
  // The slash at the end makes the system resolve the link, so the link has to be recognised in
  // spite of it.
  Orvex::PruneCacheFolder(Wide(linkedCache) + L"/", Now);
  EXPECT_TRUE(Present(outside / "precious"));
}

TEST_F(CacheFolders, PruningAMissingFolderDoesNothingAndLogsNothing) {
  Orvex::PruneCacheFolder(Wide(scratch / "missing") + L"/", Now);
  Orvex::PruneCacheFolder(Wide(scratch / "missing"));
  EXPECT_TRUE(logLines.empty());
  EXPECT_FALSE(Present(scratch / "missing"));
}

TEST_F(CacheFolders, ClearingRemovesTheFolderButNotWhatItsLinksLeadTo) {
  fs::create_directories(cache / "sub");
  Touch(cache / "sub" / "file");
  fs::create_directory_symlink(outside, cache / "sub" / "dirlink");
  Orvex::ClearCacheFolder(Wide(cache) + L"/");
  EXPECT_FALSE(Present(cache));
  EXPECT_TRUE(Present(outside / "precious"));
  // Exactly one line, with the path as it was passed in, slash included.
  EXPECT_EQ(logLines, std::vector<std::string>{"Cache cleared: " + cache.string() + "/\n"});

  const fs::path linkedCache = scratch / "linked-cache";
  fs::create_directory_symlink(outside, linkedCache);
  Orvex::ClearCacheFolder(Wide(linkedCache) + L"/");
  EXPECT_FALSE(Present(linkedCache));
  EXPECT_TRUE(Present(outside / "precious"));
}

TEST_F(CacheFolders, AFailedClearIsLogged) {
  // A regular file stands where a parent folder would be, which makes this a failure and not
  // merely a missing folder.
  Touch(scratch / "file");
  Orvex::ClearCacheFolder(Wide(scratch / "file" / "below") + L"/");
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_EQ(logLines[0], "Failed to clear cache: " + (scratch / "file" / "below").string() + "/\n");
}

TEST_F(CacheFolders, InstanceCachesAreClearedOrPrunedByName) {
  const fs::path product = scratch / "data/Kivoran/CorVane";
  // Called only to create the folders; Touch here makes no parents.
  Orvex::TextureCacheFolder(L"preview1");
  Orvex::TextureCacheFolder(L"");
  Touch(product / "TextureCache/preview1/fresh.tcf");
  // The unnamed instance keeps its files directly in TextureCache, the parent of preview1's
  // folder, so clearing preview1 must stay below that level.
  Touch(product / "TextureCache/main.tcf");
  Orvex::VintroCacheFolder();
  Touch(product / "VintroCache/v");

  Orvex::PruneTextureCache(L"preview1");
  EXPECT_TRUE(Present(product / "TextureCache/preview1/fresh.tcf"));

  Orvex::ClearInstanceCaches(L"preview1");
  EXPECT_FALSE(Present(product / "TextureCache/preview1"));
  EXPECT_FALSE(Present(product / "VintroCache"));
  EXPECT_TRUE(Present(product / "TextureCache/main.tcf")) << "another instance's cache stays";
  // Taken as a path, ".." below TextureCache would mean the whole product folder.
  EXPECT_THROW(Orvex::ClearInstanceCaches(L".."), std::invalid_argument);
  EXPECT_TRUE(Present(product / "TextureCache/main.tcf"));
}

}  // namespace
