#pragma once
// Where the renderer keeps its per-user files. Paths are wide strings; folder paths end
// with "/". Each folder function creates its folder (with its parents) when it is missing.
// An instance name must pass platform::IsSafeName (std::invalid_argument otherwise); an
// empty name means the main instance.
#include <filesystem>
#include <string>

namespace Orvex {

// The path as the operating system takes it (UTF-8).
std::filesystem::path NativePath(const std::wstring& path);

std::wstring GetUserTempPath();      // $TMPDIR or /tmp, with a trailing "/"
std::wstring GetModulePath();        // the running program's file; empty when unknown
std::wstring ProgramFolder();        // its folder, without a trailing "/"
// The "InstallationDir" value of the system-wide settings key "SOFTWARE\Kivoran\" + key;
// empty when there is none.
std::wstring GetInstallationDir(const std::wstring& productKey);
std::wstring GetProductInstallationDir();  // GetInstallationDir("CorvaneSU")

bool IsDirectory(const std::wstring& path);
// Creates the folder and its missing parents; false (reported to the system log) on failure.
bool EnsureFolder(const std::wstring& path);

// The per-user and the shared data folders + "/"; empty (and reported) when unknown, so
// that the tree below is then built relative to the working folder.
std::wstring LocalAppDataFolder();
std::wstring CommonAppDataFolder();

std::wstring LocalMakerFolder();     // LocalAppDataFolder + "Kivoran/"
std::wstring CommonMakerFolder();    // CommonAppDataFolder + "Kivoran/"
std::wstring LocalProductFolder();   // LocalMakerFolder + "CorVane/"
std::wstring CommonProductFolder();  // CommonMakerFolder + "CorVane/"
std::wstring SplashImagesFolder();   // LocalProductFolder + "SplashImages/"
std::wstring VintroCacheFolder();    // LocalProductFolder + "VintroCache/"
std::wstring TextureCacheFolder(const std::wstring& instanceName);  // + "TextureCache/" + name + "/"
std::wstring AutosavesFolder(const std::wstring& instanceName);     // + [name + "-"] + "Autosaves/"

// File paths; only their folder is created.
std::wstring LogFilePath(const std::wstring& instanceName);  // LocalProductFolder + [name + "-"] + "log.txt"
std::wstring AutosavePath(const std::wstring& instanceName, const std::wstring& title);

}  // namespace Orvex
