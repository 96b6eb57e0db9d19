#pragma once
// The message window's text handling, apart from its window: how log text collects while it
// waits to be shown, and how it moves into the edit control, which keeps only its last lines.
#include <string>
#include <string_view>
#include <utility>

namespace Orvex {

// Pending text never grows past this before its oldest part is dropped.
inline constexpr std::size_t PendingTextLimit = 4096;
inline constexpr std::size_t PendingTextDropped = 1024;
inline constexpr std::wstring_view MessagesSkippedLine = L"...messages skipped...\r\n";

// Appends log text to the pending text: "\n" becomes "\r\n", characters are widened with the
// global locale, and past PendingTextLimit the oldest PendingTextDropped characters give way
// to MessagesSkippedLine.
void AppendLogText(std::wstring& pending, std::string_view text);

// The operations of a multi-line edit control, in character positions and line numbers.
class EditText {
 public:
  virtual ~EditText() = default;
  virtual long LineCount() const = 0;
  virtual long LineIndex(long line) const = 0;  // position of the line's first character
  virtual long LineLength(long line) const = 0;
  virtual std::pair<long, long> Selection() const = 0;
  virtual void Select(long start, long end) = 0;
  virtual void ReplaceSelection(const std::wstring& text) = 0;
  // Whether the last line is in view (the user has not scrolled up from it).
  virtual bool ShowsEnd() const = 0;
  // Scrolls the last line into view.
  virtual void ShowEnd() = 0;
};

// The edit keeps at most about this many lines: past the first it is cut to the second.
inline constexpr long EditLineLimit = 200;
inline constexpr long EditLinesKept = 150;

// Removes every line before `line`; the selection moves back with the text (not below 0).
void CutEditLines(EditText& edit, long line);
// Appends the text after the last character; the selection stays where it was.
void AppendToEdit(EditText& edit, const std::wstring& text);
// Moves non-empty pending text into the edit, first cutting an edit of more than
// EditLineLimit lines to its last EditLinesKept. An edit that showed its last line shows the
// new last line; one the user scrolled up in stays where it was.
void MovePendingText(EditText& edit, std::wstring& pending);

}  // namespace Orvex
