/*
 * Log text collects in a pending string and moves in batches into an edit control. AppendLogText
 * fills the string; MovePendingText trims the control, appends the batch and empties the string.
 * No lock is taken here, so callers sharing the string between threads must guard it.
 */
#include "corvane/MessageText.h"

#include <algorithm>
#include <cwchar>
#include <locale>

namespace Orvex {

void AppendLogText(std::wstring& pending, std::string_view text) {
  std::string withReturns;
  withReturns.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') withReturns += '\r';
    withReturns += c;
  }
  std::wstring wide(withReturns.size(), L'\0');
  std::use_facet<std::ctype<wchar_t>>(std::locale()).widen(withReturns.data(),
                                                          withReturns.data() + withReturns.size(), wide.data());
  // A byte the locale cannot widen would otherwise reach the window as an invalid character.
  std::replace(wide.begin(), wide.end(), static_cast<wchar_t>(WEOF), L'\uFFFD');
  pending += wide;
  // With 4100 characters pending, the first 1024 go and the 24-character notice takes their place,
  // leaving 3100.
  if (pending.size() > PendingTextLimit) pending.replace(0, PendingTextDropped, MessagesSkippedLine);
}

void CutEditLines(EditText& edit, long line) {
  const long cut = edit.LineIndex(line);
  const auto [start, end] = edit.Selection();
  edit.Select(0, cut);
  edit.ReplaceSelection(std::wstring());
  // With 40 characters cut, a selection of 30 to 50 becomes 0 to 10.
  edit.Select(std::max(start - cut, 0L), std::max(end - cut, 0L));
}

void AppendToEdit(EditText& edit, const std::wstring& text) {
  const auto [start, end] = edit.Selection();
  const long lastLine = edit.LineCount() - 1;
  const long after = edit.LineIndex(lastLine) + edit.LineLength(lastLine);
  edit.Select(after, after);
  edit.ReplaceSelection(text);
  edit.Select(start, end);
}

void MovePendingText(EditText& edit, std::wstring& pending) {
  if (pending.empty()) return;
  // Must be read before the text changes, since cutting and appending both move the last line.
  const bool following = edit.ShowsEnd();
  const long lines = edit.LineCount();
  if (lines > EditLineLimit) CutEditLines(edit, lines - EditLinesKept);
  AppendToEdit(edit, pending);
  pending.clear();
  if (following) edit.ShowEnd();
}

}  // namespace Orvex
