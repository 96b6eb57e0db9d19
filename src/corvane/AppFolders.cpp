/*
 * Works out where the program's files live and creates the folders on the way. The folder
 * functions build on one another, from the data root through the maker and product folders to the
 * leaf, and each level passes through Ensured. Instance names are checked before they become part
 * of a path. Paths stay wide strings until NativePath turns them into UTF-8 for the file system.
 */
#include "corvane/AppFolders.h"

#include <mutex>
#include <system_error>

#include "corvane/EventLog.h"
#include "platform/SafeName.h"
#include "platform/SettingsFile.h"
#include "platform/UserFolders.h"
#include "platform/Utf.h"

namespace Orvex {
namespace {

std::wstring WidePath(const std::filesystem::path& path) { return platform::Utf8ToWide(path.string()); }

std::wstring Folder(const std::filesystem::path& path) {
  // An empty path stays empty; adding the slash would turn an unknown folder into the root.
  if (path.empty()) return {};
  std::wstring folder = WidePath(path);
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  // Leaves exactly one trailing slash: "/tmp" and "/tmp//" both give "/tmp/", while "/" stays as
  // it is.
  return folder == L"/" ? folder : folder + L"/";
}

// The folder, created when missing.
std::wstring Ensured(std::wstring folder) {
  // The result of EnsureFolder is not passed on, so callers get the path even when creation failed
  // and meet the error when they use it.
  if (!IsDirectory(folder)) EnsureFolder(folder);
  return folder;
}

// Returns the name it was given, so it can stand inside a path expression; a refused name throws
// before the path is complete.
const std::wstring& Checked(const std::wstring& instanceName) {
  if (!instanceName.empty()) platform::RequireSafeName(instanceName, "instance name");
  return instanceName;
}

// "name-" for a named instance, nothing for the main one.
std::wstring InstancePrefix(const std::wstring& instanceName) {
  return Checked(instanceName).empty() ? std::wstring() : instanceName + L"-";
}

std::mutex& FolderMutex() {
  // Built on first use, so folder functions also work during static initialisation.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::filesystem::path NativePath(const std::wstring& path) { return platform::WideToUtf8(path); }

std::wstring GetUserTempPath() { return Folder(platform::TempFolder()); }

std::wstring GetModulePath() { return WidePath(platform::ProgramFile()); }

std::wstring ProgramFolder() {
  const std::wstring module = GetModulePath();
  const std::size_t slash = module.rfind(L'/');
  // "/opt/corvane/bin" gives "/opt/corvane"; a path with no slash gives an empty string.
  return slash == std::wstring::npos ? std::wstring() : module.substr(0, slash);
}

std::wstring GetInstallationDir(const std::wstring& productKey) {
  std::error_code error;
  const auto key = platform::SettingsKey::Open(platform::SharedConfigFolder(), L"SOFTWARE\\Kivoran\\" + productKey, error);
  if (!key) return {};
  const auto* value = key->Find(L"InstallationDir");
  const auto* text = value ? std::get_if<std::wstring>(value) : nullptr;
  // A value of another type counts as absent, and text is cut at its first zero character.
  return text ? text->substr(0, text->find(L'\0')) : std::wstring();
}

std::wstring GetProductInstallationDir() { return GetInstallationDir(L"CorvaneSU"); }

bool IsDirectory(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::is_directory(NativePath(path), error);
}

bool EnsureFolder(const std::wstring& path) {
  const std::lock_guard<std::mutex> lock(FolderMutex());
  std::error_code error;
  std::filesystem::create_directories(NativePath(path), error);
  // The error code decides, because create_directories also returns false when the folder already
  // exists.
  if (!error) return true;
  ReportEventLogError(L"Failed to create folder due to unknown reason.");
  return false;
}

std::wstring LocalAppDataFolder() {
  const std::wstring folder = Folder(platform::UserDataFolder());
  if (folder.empty()) ReportEventLogError(L"Local AppData path does not exist.");
  return folder;
}

std::wstring CommonAppDataFolder() { return Folder(platform::SharedDataFolder()); }

std::wstring LocalMakerFolder() { return Ensured(LocalAppDataFolder() + L"Kivoran/"); }
std::wstring CommonMakerFolder() { return Ensured(CommonAppDataFolder() + L"Kivoran/"); }
std::wstring LocalProductFolder() { return Ensured(LocalMakerFolder() + L"CorVane/"); }
std::wstring CommonProductFolder() { return Ensured(CommonMakerFolder() + L"CorVane/"); }
std::wstring SplashImagesFolder() { return Ensured(LocalProductFolder() + L"SplashImages/"); }
std::wstring VintroCacheFolder() { return Ensured(LocalProductFolder() + L"VintroCache/"); }

std::wstring TextureCacheFolder(const std::wstring& instanceName) {
  return Ensured(LocalProductFolder() + L"TextureCache/" + Checked(instanceName) + L"/");
}

std::wstring AutosavesFolder(const std::wstring& instanceName) {
  // The prefix is made first, so a refused name throws before any folder is created.
  const std::wstring prefix = InstancePrefix(instanceName);
  return Ensured(LocalProductFolder() + prefix + L"Autosaves/");
}

std::wstring LogFilePath(const std::wstring& instanceName) {
  const std::wstring prefix = InstancePrefix(instanceName);
  return LocalProductFolder() + prefix + L"log.txt";
}

std::wstring AutosavePath(const std::wstring& instanceName, const std::wstring& title) {
  return AutosavesFolder(instanceName) + L"autosave_" + title + L".tif";
}

}  // namespace Orvex
