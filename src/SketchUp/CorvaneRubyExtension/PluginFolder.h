#pragma once
// The plug-in folder, base of the extension's scripts and of the renderer's location.
#include <optional>
#include <string>

namespace CorvaneRubyExtension {

// Corvane::LOADER_DIR + "/Corvane/Plugins" when that is a folder, else the installation
// folder (with "/" separators) + "/Plugins"; UTF-8, no trailing slash. Computed on the first
// call, on the Ruby thread, and kept; raises the interpreter's error (and keeps nothing) when
// the scripts did not define LOADER_DIR as a String.
std::string PluginFolder();

// The installation folder from the settings, with every "\" turned into "/".
std::wstring SlashedInstallationDir();

}  // namespace CorvaneRubyExtension

namespace Orvex {

// The plug-in folder once it has been computed; never calls into Ruby, so any thread may ask.
std::optional<std::string> KnownPluginFolder();

}  // namespace Orvex
