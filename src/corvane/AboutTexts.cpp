/*
 * Builds the version and About box texts from the constants in the header and the build
 * identifier.
 */
#include "corvane/AboutTexts.h"

#include "corvane/BuildIdentifier.h"

namespace Orvex {

std::string VersionText(const FileVersion& version) {
  // The fourth number, the revision, is left out: {8, 0, 0, 0} gives "8.0.0".
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

std::string GetProgramVersionText() { return VersionText(ProgramFileVersion); }

std::string AboutCaption(const std::string& caption) {
  return caption + " (" + std::string(BuildIdentifier) + ")";
}

std::string AboutProductLine(const std::string& version) {
  return "Corvane For SketchUp : " + std::string("2020") + " (" + version + ")" + " for 64-bit" + " Linux";
}

}  // namespace Orvex
