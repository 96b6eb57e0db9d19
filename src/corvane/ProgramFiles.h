#pragma once
// Files and pages the program opens with the desktop's default program: the help file next
// to the program or one folder above it, and the product's web page.
#include <string>
#include <string_view>

namespace Orvex {

inline constexpr std::wstring_view HelpFilePath = L"/corvanehelp.chm";
inline constexpr std::wstring_view ParentHelpFilePath = L"/../corvanehelp.chm";

inline constexpr std::wstring_view SupportEmailAddress = L"support@corvane.invalid";
inline constexpr std::wstring_view ProductWebPage = L"https://www.corvane.invalid/";

// ProgramFolder() + suffix; true only when that file exists and its opener started.
bool OpenFileInProgramFolder(std::wstring_view suffix);
// The help file one folder above the program, failing that the one next to it.
bool OpenHelpFile();
// The outcome is not checked by the callers; true when the opener started.
bool OpenProductWebPage();

// The text of the "Error" box when neither help file could be opened.
std::wstring HelpFileErrorText();

}  // namespace Orvex
