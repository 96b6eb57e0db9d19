/*
 * Finds the renderer program and starts it unless a renderer already answers. The relative paths
 * are built once from the program's name, and the lookup tries the one for this build beside the
 * plug-in folder before it falls back to the installation folder. The start takes the path it is
 * given, assembles the argument vector and spawns the program with its own folder as working
 * folder.
 */
#include "CorvaneRubyExporter/RendererLookup.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "CorvaneRubyExtension/PluginFolder.h"
#include "corvane/AppFolders.h"
#include "interface/NamedPipeIO.h"
#include "platform/SystemInfo.h"
#include "platform/Utf.h"

namespace Orvex {
namespace {

// Defined above the relative paths, since constants in one file are initialised in order and
// JoinRelative reads it.
const std::string RendererName = "corvane";

std::string JoinRelative(const std::string& platformFolder) { return platformFolder + "8.0.0" + "/" + RendererName; }

// Anything there, a folder included; a failed query counts as nothing.
bool Exists(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(NativePath(path), error));
}

std::wstring ParentFolder(const std::wstring& path) {
  // A trailing separator is dropped because the relative paths begin with one: "/opt/plugins"
  // gives "/opt", and "/plugins" gives an empty string rather than "/".
  std::wstring parent = platform::Utf8ToWide(NativePath(path).parent_path().string());
  if (!parent.empty() && parent.back() == L'/') parent.pop_back();
  return parent;
}

}  // namespace

const std::string RendererRelativePath = JoinRelative("/x64/");
const std::string RendererRelativePathX86 = JoinRelative("/x86/");

std::string RendererRelativePathCopy() {
#ifdef CORVANE_HOST32
  const auto kernel = platform::QueryKernel();
  // Matches a machine name such as x86_64 but not i686; a failed query counts as a 32-bit system.
  const bool system64 = kernel && kernel->machine.find("64") != std::string::npos;
  return system64 ? RendererRelativePath : RendererRelativePathX86;
#else
  return RendererRelativePath;
#endif
}

std::wstring RendererFileName() { return platform::Utf8ToWide(RendererName); }

std::wstring FindRendererExecutable() {
  if (const std::optional<std::string> plugins = KnownPluginFolder()) {
    const std::wstring candidate =
        ParentFolder(platform::Utf8ToWide(*plugins)) + platform::Utf8ToWide(RendererRelativePathCopy());
    if (Exists(candidate)) return candidate;
  }
  // This fallback is returned without a look at the disk; StartRendererProcess checks the path
  // before it spawns.
  const std::wstring installation = GetProductInstallationDir();
  if (installation.empty()) return {};
  const bool separated = installation.back() == L'/' || installation.back() == L'\\';
  return installation + (separated ? L"" : L"/") + RendererFileName();
}

bool IsRendererRunning() { return ClientProcess::ProcessRunning("/proc", RendererName); }

bool HostHasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::vector<std::wstring> RendererArguments(const std::wstring& executable,
                                            const std::optional<std::wstring>& interfacePath,
                                            const std::string& hostVersion, bool withoutUi) {
  // An option and its value are separate elements, so spaces in a path need no quoting. Without a
  // path, version "24.0" and no window give the executable, "--sketchup-version", "24.0",
  // "--noui".
  std::vector<std::wstring> arguments{executable};
  if (interfacePath) {
    arguments.emplace_back(L"--interface-path");
    arguments.push_back(*interfacePath);
  }
  arguments.emplace_back(L"--sketchup-version");
  arguments.push_back(platform::Utf8ToWide(hostVersion));
  if (withoutUi) arguments.emplace_back(L"--noui");
  return arguments;
}

std::optional<ClientProcess::ChildProcess> StartRendererProcess(const std::wstring& executable,
                                                                const std::optional<std::wstring>& interfacePath,
                                                                const std::string& hostVersion) {
  bool answers = false;
  try {
    answers = PipeAnswers(std::wstring());
  } catch (const std::exception&) {
    // No socket path for this user: nothing can answer, and the connect reports why.
  }
  if (answers) return std::nullopt;
  // Checked after the pipe, so a renderer that already answers is used even when no program lies
  // at this path.
  if (!Exists(executable)) throw ClientSupport::CorvaneMissingException();
  std::vector<std::string> argv;
  for (const std::wstring& argument : RendererArguments(executable, interfacePath, hostVersion, !HostHasDisplay()))
    argv.push_back(platform::WideToUtf8(argument));
  return ClientProcess::Spawn(NativePath(executable), argv, NativePath(ParentFolder(executable)));
}

}  // namespace Orvex
