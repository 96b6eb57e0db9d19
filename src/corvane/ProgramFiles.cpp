/*
 * Passes files from the program folder, and the product's web page, to the desktop to open, and
 * words the error for a missing help file.
 */
#include "corvane/ProgramFiles.h"

#include <filesystem>
#include <system_error>

#include "corvane/AppFolders.h"
#include "platform/DesktopOpen.h"
#include "platform/Utf.h"

namespace Orvex {

bool OpenFileInProgramFolder(std::wstring_view suffix) {
  const std::wstring folder = ProgramFolder();
  if (folder.empty()) return false;
  // The suffix is appended as plain text, with no separator added between it and the folder.
  const std::filesystem::path file = NativePath(folder + std::wstring(suffix));
  std::error_code error;
  // With an error code passed, a failed check does not throw and counts as absent.
  if (!std::filesystem::exists(file, error)) return false;
  return platform::OpenWithDesktop(file.string());
}

bool OpenHelpFile() { return OpenFileInProgramFolder(ParentHelpFilePath) || OpenFileInProgramFolder(HelpFilePath); }

bool OpenProductWebPage() { return platform::OpenWithDesktop(platform::WideToUtf8(ProductWebPage)); }

std::wstring HelpFileErrorText() {
  return L"Could not open the help file. Please try re-installing the application or contact support at " +
         std::wstring(SupportEmailAddress) + L".";
}

}  // namespace Orvex
