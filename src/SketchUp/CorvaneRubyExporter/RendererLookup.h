#pragma once
// Where the renderer program lies, whether it runs, and its start.
#include <exception>
#include <optional>

#include "CorvaneRubyExporter/ProcessControl.h"
#include <string>
#include <vector>

namespace Orvex {

namespace ClientSupport {

class CorvaneMissingException : public std::exception {
 public:
  const char* what() const noexcept override { return "Corvane could not be found"; }
};

}  // namespace ClientSupport

// "/x64/8.0.0/corvane" and "/x86/8.0.0/corvane": below the plug-in folder's parent.
extern const std::string RendererRelativePath;
extern const std::string RendererRelativePathX86;

// The relative path this build starts: the 32-bit module takes the x86 renderer only on a
// 32-bit system.
std::string RendererRelativePathCopy();
// "corvane", the program's name in the installation folder.
std::wstring RendererFileName();

// The plug-in folder's parent followed by the relative path when something exists there,
// else the installation folder with the program's name; empty when neither is known.
std::wstring FindRendererExecutable();

// A process running the renderer program.
bool IsRendererRunning();

// True when this process has DISPLAY or WAYLAND_DISPLAY set (and not empty).
bool HostHasDisplay();

// The renderer's argument vector: the executable, "--interface-path" and the path when one
// is set, "--sketchup-version" and the host's version, then "--noui" when the renderer is to
// run without a window (a host without a display, where a window could not open).
std::vector<std::wstring> RendererArguments(const std::wstring& executable,
                                            const std::optional<std::wstring>& interfacePath,
                                            const std::string& hostVersion, bool withoutUi);

// Starts the main renderer in its folder unless its pipe already answers, with "--noui"
// when the host has no display. The started process, which outlives the handle once it is
// released; nothing when the pipe answered or the start failed. Throws
// CorvaneMissingException when nothing exists at `executable`.
std::optional<ClientProcess::ChildProcess> StartRendererProcess(const std::wstring& executable,
                                                                const std::optional<std::wstring>& interfacePath,
                                                                const std::string& hostVersion);

}  // namespace Orvex
