// The product's folders, and the extension's own temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "CorvaneRubyExtension/PreviewInstance.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "corvane/AppFolders.h"

namespace CorvaneRubyExtension {
namespace {

using std::filesystem::filesystem_error;

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The folder in the shared temporary folder, made 0700 and ours. A file or symbolic link of
// ours in its place is removed first (a link is never followed); another user's entry is
// refused.
std::filesystem::path OwnTemporaryFolder(const std::filesystem::path& folder) {
  // At most: remove what is in the way, make the folder, check it; once more for a race.
  for (int attempt = 0; attempt < 4; ++attempt) {
    struct stat entry {};
    if (::lstat(folder.c_str(), &entry) != 0) {
      if (errno != ENOENT) Fail("Cannot inspect the temporary folder", folder, errno);
      if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) continue;
      Fail("Cannot create the temporary folder", folder, errno);
    }
    if (entry.st_uid != ::geteuid()) Fail("The temporary folder belongs to another user", folder, EPERM);
    if (!S_ISDIR(entry.st_mode)) {
      if (::unlink(folder.c_str()) != 0) Fail("Cannot remove what is in the way", folder, errno);
      continue;
    }
    if ((entry.st_mode & 07777) != 0700) {
      const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0) Fail("Cannot open the temporary folder", folder, errno);
      const int changed = ::fchmod(descriptor, 0700);
      const int error = errno;
      ::close(descriptor);
      if (changed != 0) Fail("Cannot restrict the temporary folder", folder, error);
    }
    return folder;
  }
  Fail("The temporary folder keeps changing", folder, EAGAIN);
}

VALUE ApplicationTemporaryDirectory(VALUE) {
  const RubyOutcome outcome = [] {
    try {
      const std::filesystem::path temp = Orvex::NativePath(Orvex::GetUserTempPath());
      return RubyOutcome::FromValue(RubyText(OwnTemporaryFolder(temp / "com.kivoran.Corvane").string()));
    } catch (const std::exception& failure) {
      return MakeRubyError("CVFileAccessError", failure.what());
    }
  }();
  return outcome.Finish();
}

VALUE CorvaneGetTextureCachePath(VALUE, VALUE useInstance) {
  return RubyText(Orvex::TextureCacheFolder(useInstance == Qtrue ? PreviewInstanceName() : std::wstring()));
}

VALUE CorvaneGetLocalProductPath(VALUE) { return RubyText(Orvex::LocalProductFolder()); }
VALUE CorvaneGetVintroCachePath(VALUE) { return RubyText(Orvex::VintroCacheFolder()); }
VALUE GetCommonAppDataPath(VALUE) { return RubyText(Orvex::CommonAppDataFolder()); }

class RubyAppPaths final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyAppPaths() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyAppPaths) {}
  void DefineMethods(VALUE submodule) override {
    rb_define_method(submodule, "CorvaneGetTextureCachePath", CorvaneGetTextureCachePath, 1);
    rb_define_method(submodule, "CorvaneGetLocalProductPath", CorvaneGetLocalProductPath, 0);
    rb_define_method(submodule, "CorvaneGetVintroCachePath", CorvaneGetVintroCachePath, 0);
    rb_define_singleton_method(submodule, "ApplicationTemporaryDirectory", ApplicationTemporaryDirectory, 0);
    rb_define_singleton_method(submodule, "GetCommonAppDataPath", GetCommonAppDataPath, 0);
  }
};

const RubyAppPaths Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
