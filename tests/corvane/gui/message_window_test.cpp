/*
 * Follows log text into the message window: it arrives through the log stream or OnLogText, waits
 * as pending text, and UpdateData moves it into the edit control once the window is shown. The
 * tests check the limits on both the pending text and the edit, that selection and scroll position
 * survive an update, and that closing only runs a callback. Scrolling happens lazily in the
 * toolkit, so the scroll test settles the edit before it measures.
 */
#include "corvane/gui/MessageWindow.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <string>

#include "corvane/MessageText.h"
#include "foundation/Logstream.h"
#include "platform/ScratchFolder.h"
#include "corvane/gui/FailOnWxAssert.h"

namespace Orvex {
namespace {

class MessageWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder stays after this function returns, while the log file in it is open.
    static testing_support::ScratchFolder folder;
    GetLogstream().OpenFile((folder / "log.txt").wstring());
  }

  MessageWindowTest() : window(new MessageWindow([this] { ++closeCommands; })) {}
  ~MessageWindowTest() override {
    window->Destroy();
    // Deletes the queued window now, while the counter its callback refers to still exists.
    wxTheApp->ProcessIdle();
  }

  int closeCommands = 0;
  MessageWindow* window;
};

TEST_F(MessageWindowTest, LogTextCollectsWhileHiddenAndIsTrimmedAtTheLimit) {
  EXPECT_FALSE(window->IsShown());
  Logstream& log = GetLogstream();
  // Fifty lines of 100 characters are more than the pending text may hold, so the oldest are
  // dropped. The last line has i = 49, and 49 % 26 = 23 makes it a row of 'x'.
  for (int i = 0; i < 50; ++i) log << std::string(99, static_cast<char>('a' + i % 26)) << std::endl;
  // A hidden window keeps its text pending even when asked to update.
  window->UpdateData();
  EXPECT_TRUE(window->GetEdit().IsEmpty());
  const std::wstring pending = window->GetPendingText();
  EXPECT_TRUE(pending.starts_with(MessagesSkippedLine));
  EXPECT_LE(pending.size(), PendingTextLimit);
  EXPECT_TRUE(pending.ends_with(std::wstring(99, L'a' + 49 % 26) + L"\r\n"));
}

TEST_F(MessageWindowTest, ShownWithAFullEditItKeepsTheLastLinesThenTheNewText) {
  std::wstring old;
  for (int i = 0; i < 250; ++i) old += L"old line " + std::to_wstring(i) + L"\r\n";
  window->Show();
  wxTextCtrl& edit = window->GetEdit();
  edit.ChangeValue(old);
  // The text ends in a line break, so the control counts an empty line after the 250 written.
  ASSERT_EQ(edit.GetNumberOfLines(), 251);
  const long removed = edit.XYToPosition(0, 101);
  ASSERT_EQ(edit.GetRange(removed, removed + 12), L"old line 101");
  edit.SetSelection(removed + 4, removed + 8);

  window->OnLogText("new text\n");
  window->UpdateData();

  std::wstring kept;
  for (int i = 101; i < 250; ++i) kept += L"old line " + std::to_wstring(i) + L"\r\n";
  EXPECT_EQ(edit.GetValue().ToStdWstring(), kept + L"new text\r\n");
  long start = 0;
  long end = 0;
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 8);
  EXPECT_TRUE(window->GetPendingText().empty());
}

// Lets the toolkit lay out and scroll the edit (it does both lazily): until the text's place
// has not changed for a while.
void Settle(const wxTextCtrl& edit) {
  int still = 0;
  int last = edit.PositionToCoords(0).y;
  // Twenty equal readings in a row, 5 ms apart, count as settled, so at least 100 ms without
  // movement; one change starts the count again. The 400 rounds bound the wait if the text never
  // rests.
  for (int round = 0; round < 400 && still < 20; ++round) {
    wxYield();
    wxMilliSleep(5);
    const int now = edit.PositionToCoords(0).y;
    still = now == last ? still + 1 : 0;
    last = now;
  }
}

bool LineInView(const wxTextCtrl& edit, long line) {
  const wxPoint where = edit.PositionToCoords(edit.XYToPosition(0, line));
  // A line cut off at the top or bottom edge still counts as in view: with a character height of
  // 16, y = -5 passes and y = -16 does not.
  return where != wxDefaultPosition && where.y > -edit.GetCharHeight() && where.y < edit.GetClientSize().y;
}

TEST_F(MessageWindowTest, FollowsTheNewestLineUnlessTheUserScrolledUp) {
  window->Show();
  wxTextCtrl& edit = window->GetEdit();
  std::wstring old;
  for (int i = 0; i < 120; ++i) old += L"old line " + std::to_wstring(i) + L"\r\n";
  edit.ChangeValue(old);
  edit.ShowPosition(edit.GetLastPosition());
  Settle(edit);

  window->OnLogText("newest\n");
  window->UpdateData();
  Settle(edit);
  // The text ends in a line break, so the last line is empty and the newest text is on the one
  // before it.
  EXPECT_TRUE(LineInView(edit, edit.GetNumberOfLines() - 2));
  EXPECT_FALSE(LineInView(edit, 0));

  // Scrolled up to the top, the view stays there while lines arrive.
  edit.ShowPosition(0);
  Settle(edit);
  const int top = edit.PositionToCoords(0).y;
  // If the whole text fitted in the window, the view could not move and the checks below would
  // prove nothing.
  ASSERT_FALSE(LineInView(edit, edit.GetNumberOfLines() - 2));
  window->OnLogText("later\n");
  window->UpdateData();
  Settle(edit);
  EXPECT_EQ(edit.PositionToCoords(0).y, top);
  EXPECT_FALSE(LineInView(edit, edit.GetNumberOfLines() - 2));
}

TEST_F(MessageWindowTest, ClosingRunsTheCommandAndKeepsTheWindow) {
  window->Show();
  window->Close();
  EXPECT_EQ(closeCommands, 1);
  // A deletion queued by Close would be carried out here.
  wxTheApp->ProcessIdle();
  EXPECT_FALSE(window->IsBeingDeleted());
  EXPECT_TRUE(window->IsShown());  // hiding it is the command's part
}

}  // namespace
}  // namespace Orvex
