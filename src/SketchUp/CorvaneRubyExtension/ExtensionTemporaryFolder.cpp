/*
 * Makes or repairs a private folder inside the shared temporary folder and returns its path.
 * Creating the folder or removing an entry leads back to lstat, so a path is returned only after
 * its owner and type have been looked at.
 */
#include "CorvaneRubyExtension/ExtensionTemporaryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "corvane/AppFolders.h"
#include "platform/UserFolders.h"

namespace CorvaneRubyExtension {
namespace {

using std::filesystem::filesystem_error;

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::filesystem::path OwnTemporaryFolder(const std::filesystem::path& folder) {
  // At most: remove what is in the way, make the folder, check it; once more for a race.
  for (int attempt = 0; attempt < 4; ++attempt) {
    struct stat entry {};
    if (::lstat(folder.c_str(), &entry) != 0) {
      if (errno != ENOENT) Fail("Cannot inspect the temporary folder", folder, errno);
      if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) continue;
      Fail("Cannot create the temporary folder", folder, errno);
    }
    // The owner is tested ahead of the type, so another user's file or link is refused before
    // unlink could be reached.
    if (entry.st_uid != ::geteuid()) throw platform::ForeignFolder(folder);
    if (!S_ISDIR(entry.st_mode)) {
      if (::unlink(folder.c_str()) != 0) Fail("Cannot remove what is in the way", folder, errno);
      continue;
    }
    if ((entry.st_mode & 07777) != 0700) {
      // With O_NOFOLLOW, a link swapped in since lstat makes open fail; a chmod by path would have
      // changed the link's target.
      const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0) Fail("Cannot open the temporary folder", folder, errno);
      const int changed = ::fchmod(descriptor, 0700);
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(descriptor);
      if (changed != 0) Fail("Cannot restrict the temporary folder", folder, error);
    }
    return folder;
  }
  Fail("The temporary folder keeps changing", folder, EAGAIN);
}

}  // namespace

std::filesystem::path ExtensionTemporaryFolder() {
  return OwnTemporaryFolder(Orvex::NativePath(Orvex::GetUserTempPath()) / "com.kivoran.Corvane");
}

}  // namespace CorvaneRubyExtension
