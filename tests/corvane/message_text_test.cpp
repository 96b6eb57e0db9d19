/*
 * Checks how log text is collected for the message window and then moved into its edit control.
 * AppendLogText converts text and adds it to a pending string of bounded length; MovePendingText
 * empties that string into the control and cuts old lines when the control holds too many. A
 * string-backed edit stands in for the real control, so that text, selection and scrolling can be
 * compared exactly without a window.
 */
#include "corvane/MessageText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace Orvex {
namespace {

TEST(AppendLogText, LineEndsBecomeCarriageReturnLineFeedAndBytesAreWidened) {
  struct Case {
    std::string text;
    std::wstring pending;
  };
  const Case cases[] = {
      {"a\nb", L"a\r\nb"},
      {"\n\n", L"\r\n\r\n"},
      {"no line end", L"no line end"},
      // The classic locale cannot widen this byte: it must not become an invalid character.
      {"caf\xe9\n", L"caf\uFFFD\r\n"},
  };
  for (const Case& c : cases) {
    // The leading character shows that the text is appended and that what was pending before stays
    // untouched.
    std::wstring pending = L">";
    AppendLogText(pending, c.text);
    EXPECT_EQ(pending, L">" + c.pending) << c.text;
  }
}

TEST(AppendLogText, TextPastTheLimitDropsTheOldestPartOnly) {
  std::wstring pending;
  std::wstring logged;
  // The log hands over one character at a time.
  for (int i = 0; i < 5000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    AppendLogText(pending, std::string(1, c));
    logged += static_cast<wchar_t>(c);
    // The limit must hold after every call, with the notice about skipped messages counted in, not
    // just at the end.
    ASSERT_LE(pending.size(), PendingTextLimit);
  }
  ASSERT_TRUE(pending.starts_with(MessagesSkippedLine)) << std::string(pending.begin(), pending.begin() + 30);
  const std::wstring kept = pending.substr(MessagesSkippedLine.size());
  // What follows the notice must be an unbroken tail of everything logged. A second notice left in
  // the middle by a later trim, or a lost character, would break the match.
  EXPECT_EQ(kept, logged.substr(logged.size() - kept.size()));
}

TEST(AppendLogText, ABigChunkIsTrimmedOnceAndKeepsItsEnd) {
  std::wstring pending(4000, L'x');
  AppendLogText(pending, std::string(200, 'y'));
  // Of the 4000 old characters the first 1024 go and 2976 stay, followed by all 200 new ones. Room
  // is made in one large step rather than by the exact excess.
  EXPECT_EQ(pending, std::wstring(MessagesSkippedLine) + std::wstring(4000 - 1024, L'x') + std::wstring(200, L'y'));
}

// An edit control over a string: lines end with "\r\n"; a line's length leaves its end out.
class StringEdit final : public EditText {
 public:
  explicit StringEdit(std::wstring text) : text_(std::move(text)) {}

  // Counting starts at one: an empty text has one line, and a text that finishes with a line end
  // has an empty line after it.
  long LineCount() const override {
    long lines = 1;
    for (std::size_t at = text_.find(L"\r\n"); at != std::wstring::npos; at = text_.find(L"\r\n", at + 2)) ++lines;
    return lines;
  }
  long LineIndex(long line) const override {
    std::size_t at = 0;
    for (long i = 0; i < line; ++i) at = text_.find(L"\r\n", at) + 2;
    return static_cast<long>(at);
  }
  long LineLength(long line) const override {
    const std::size_t start = static_cast<std::size_t>(LineIndex(line));
    const std::size_t end = text_.find(L"\r\n", start);
    return static_cast<long>((end == std::wstring::npos ? text_.size() : end) - start);
  }
  std::pair<long, long> Selection() const override { return selection_; }
  void Select(long start, long end) override { selection_ = {start, end}; }
  // As in a real edit control, the selection collapses to a point behind the inserted text. Code
  // that inserts must therefore put the user's selection back itself.
  void ReplaceSelection(const std::wstring& text) override {
    text_.replace(static_cast<std::size_t>(selection_.first),
                  static_cast<std::size_t>(selection_.second - selection_.first), text);
    selection_.first = selection_.second = selection_.first + static_cast<long>(text.size());
  }

  bool ShowsEnd() const override { return atEnd; }
  void ShowEnd() override { ++endShown; }

  const std::wstring& Text() const { return text_; }
  // Set by a test to say whether the view is at the bottom; the counter below records requests to
  // scroll there.
  bool atEnd = true;
  int endShown = 0;

 private:
  std::wstring text_;
  std::pair<long, long> selection_{0, 0};
};

std::wstring Lines(int first, int end) {
  std::wstring text;
  for (int i = first; i < end; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
  return text;
}

TEST(MovePendingText, AFullEditKeepsItsLastLinesThenTheNewTextWithTheSelectionShifted) {
  struct Case {
    std::pair<long, long> selection;  // in the old text
    bool cut;                         // whether it lay partly in the cut part
  };
  // 250 lines of text and the empty line after the last line end: 251 lines, cut to 150.
  const std::wstring old = Lines(0, 250);
  const long removed = static_cast<long>(Lines(0, 101).size());
  for (const Case& c : {Case{{2000, 2010}, false}, Case{{5, 2010}, true}, Case{{3, 7}, true}}) {
    StringEdit edit(old);
    edit.Select(c.selection.first, c.selection.second);
    std::wstring pending = L"new text\r\n";
    MovePendingText(edit, pending);

    EXPECT_EQ(edit.Text(), Lines(101, 250) + L"new text\r\n");
    // The new text fills the empty last line, and its own line end opens another: 150 + 1.
    EXPECT_EQ(edit.LineCount(), 151);
    EXPECT_TRUE(pending.empty());
    const std::pair<long, long> shifted{std::max(c.selection.first - removed, 0L),
                                        std::max(c.selection.second - removed, 0L)};
    EXPECT_EQ(edit.Selection(), shifted);
    if (!c.cut) {
      EXPECT_EQ(edit.Text().substr(shifted.first, 10), old.substr(c.selection.first, 10));
    }
  }
}

TEST(MovePendingText, AnEditOfAtMostTheLimitIsOnlyAppendedTo) {
  const std::wstring old = Lines(0, 199);  // 200 lines with the empty last one
  StringEdit edit(old);
  edit.Select(10, 20);
  std::wstring pending = L"more";
  MovePendingText(edit, pending);
  EXPECT_EQ(edit.Text(), old + L"more");
  EXPECT_EQ(edit.Selection(), (std::pair<long, long>{10, 20}));
}

TEST(MovePendingText, TheEditFollowsTheNewestLineUnlessScrolledUp) {
  for (const bool atEnd : {true, false}) {
    SCOPED_TRACE(atEnd);
    // The two lengths cover a plain append and an append with a cut; in both the view is scrolled
    // once or not at all.
    for (const int lines : {10, 300}) {
      StringEdit edit(Lines(0, lines));
      edit.atEnd = atEnd;
      std::wstring pending = L"new\r\n";
      MovePendingText(edit, pending);
      EXPECT_EQ(edit.endShown, atEnd ? 1 : 0);
    }
  }
}

TEST(MovePendingText, NothingPendingLeavesTheEditAlone) {
  // 301 lines are above the limit, yet without pending text not even the cut takes place.
  const std::wstring old = Lines(0, 300);
  StringEdit edit(old);
  std::wstring pending;
  MovePendingText(edit, pending);
  EXPECT_EQ(edit.Text(), old);
}

}  // namespace
}  // namespace Orvex
