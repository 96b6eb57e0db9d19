#pragma once
// The texts of the About box and the program's version.
#include <array>
#include <cstdint>
#include <string>

namespace Orvex {

// The program's file version: major, minor, build, revision.
using FileVersion = std::array<std::uint16_t, 4>;
inline constexpr FileVersion ProgramFileVersion{8, 0, 0, 0};

// "major.minor.build" of a file version.
std::string VersionText(const FileVersion& version);
// The version text of this program: "8.0.0".
std::string GetProgramVersionText();

// The dialog's caption followed by the build identifier between parentheses.
std::string AboutCaption(const std::string& caption);
// "Corvane For SketchUp : 2020 (" + version + ") for 64-bit Linux".
std::string AboutProductLine(const std::string& version);

// The About box's copyright notice.
inline constexpr const char* AboutCopyright = "Copyright (C) 2020 Kivoran";

}  // namespace Orvex
