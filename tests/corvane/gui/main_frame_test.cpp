/*
 * Tests the main frame through its commands and events: layout, closing views, snapshots, saving,
 * exit, status text, stored placement and the hardware acceleration switch. The fixture replaces
 * what would reach outside the frame, namely the render state, the quit call, the confirm question
 * and the save dialog, by functions that record their input and return fields that a test sets.
 * Settings go to scratch folders, so a test starts without a stored format or placement and can
 * read back what the frame wrote.
 */
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <optional>

#include "corvane/HardwareAcceleration.h"
#include "corvane/MenuResource.h"
#include "corvane/ProfileValues.h"
#include "corvane/WindowPlacement.h"
#include "corvane/gui/CMainFrame.h"
#include "corvane/gui/CViewSelector.h"
#include "corvane/gui/GuiTestSupport.h"
#include "corvane/gui/Menu.h"
#include "interface/LogCapture.h"

namespace {

using namespace testing_support;
using Orvex::CMainFrame;
namespace Command = Orvex::MenuCommand;

// Members are built before the constructor's body runs, so the folders already point to the
// scratch folder when the frame is created. The destructor's body runs before the members go, so
// the frame is gone while the host double and the folders still exist.
class MainFrame : public ::testing::Test {
 protected:
  MainFrame() {
    FailOnLibraryAsserts();
    // The functions read the fixture's fields at the time of the call, so a test can change
    // `rendering`, `answer` or `choice` after the frame was built.
    CMainFrame::Host host;
    host.renderInProgress = [this] { return rendering; };
    host.quit = [this](int code) { quitCodes.push_back(code); };
    frame = new CMainFrame(views, std::move(host), L"");
    frame->GetDialogs().confirm = [this](const wxString& text, const wxString& caption) {
      questions.push_back(caption + "|" + text);
      return answer;
    };
    // Returning an empty `choice` stands for a cancelled dialog; the proposal is recorded either
    // way.
    frame->GetDialogs().chooseSavePath = [this](const CMainFrame::SaveProposal& proposal) {
      offeredIndexes.push_back(proposal.filterIndex);
      proposals.push_back(proposal);
      EXPECT_TRUE(proposal.wildcard.StartsWith("Windows Bitmap (*.BMP)|*.bmp|"));
      return choice;
    };
    frame->InstallMenu(false, false);
  }
  ~MainFrame() override {
    // Destroy only queues a top-level window for deletion; pumping the events carries it out
    // before the host double that the frame refers to is destroyed.
    frame->Destroy();
    PumpEvents();
  }

  Orvex::CViewSelector& Selector() const { return frame->GetViewSelector(); }
  RecordingPage& AddRecordingPage() {
    auto* const page = new RecordingPage(Selector());
    Selector().AddViewPage(*page);
    return *page;
  }
  // Sends the update event by which wxWidgets asks whether a menu item is enabled, and reads the
  // handler's answer, so no menu has to be opened.
  bool CloseViewEnabled() const {
    wxUpdateUIEvent event(Orvex::MenuItemId(Command::CloseView));
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    return event.GetEnabled();
  }

  UserFolders folders;
  ViewHostDouble views;
  CMainFrame* frame = nullptr;
  bool rendering = false;
  bool answer = false;
  std::vector<wxString> questions;
  std::vector<int> quitCodes;
  std::optional<CMainFrame::SaveChoice> choice;
  std::vector<std::uint32_t> offeredIndexes;
  std::vector<CMainFrame::SaveProposal> proposals;
};

TEST_F(MainFrame, TheSelectorReachesPastTheClientCornerAndTheFrameKeepsAMinimumSize) {
  frame->SetSize(0, 0, 640, 480);
  frame->SendSizeEvent();
  const wxSize client = frame->GetClientSize();
  // The selector starts at -7 and is 7 larger than the client area, so its far edges meet the
  // client edges: a client width of 640 gives 647, and -7 + 647 = 640.
  EXPECT_EQ(Selector().GetPosition(), wxPoint(-7, -7));
  EXPECT_EQ(Selector().GetSize(), wxSize(client.x + 7, client.y + 7));
  EXPECT_EQ(frame->GetMinSize(), wxSize(200, 200));
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);

  // A hidden bar still takes its height from the selector.
  const int bar = frame->GetStatusBar()->GetSize().y;
  wxCommandEvent toggle(wxEVT_MENU, Orvex::MenuItemId(Command::StatusBar));
  frame->ProcessWindowEvent(toggle);
  ASSERT_FALSE(frame->GetStatusBar()->IsShown());
  frame->SendSizeEvent();
  const wxSize grown = frame->GetClientSize();
  // With a client height of 440 and a bar of 24, hiding the bar gives 464, and 464 - 24 + 7 = 447
  // is the height the selector had before.
  EXPECT_EQ(grown.y, client.y + bar);
  EXPECT_EQ(Selector().GetSize(), wxSize(grown.x + 7, grown.y - bar + 7));
}

TEST_F(MainFrame, CloseViewIsGreyedOnTheCurrentRenderAndClosesOtherPages) {
  ASSERT_EQ(Selector().GetActiveIndex(), 0);
  EXPECT_FALSE(CloseViewEnabled());
  const size_t pages = Selector().GetPageCount();
  frame->OnCloseView();  // Ctrl+W on the current render
  EXPECT_EQ(Selector().GetPageCount(), pages);

  AddRecordingPage();
  // `pages` was counted before the page was added, so it is also the new page's index.
  Selector().ChangeSelection(pages);
  EXPECT_TRUE(CloseViewEnabled());
  frame->OnCloseView();
  EXPECT_EQ(Selector().GetPageCount(), pages);
}

TEST_F(MainFrame, TakeSnapshotAddsTheLastTabAndKeepsTheActiveOne) {
  AddRecordingPage();
  const size_t pages = Selector().GetPageCount();
  // The last page goes first and the current render second, so both ends of the tab row are tried
  // as the active page. The count is taken anew in each round because the earlier snapshot stays.
  for (const size_t active : {pages - 1, size_t{0}}) {
    Selector().ChangeSelection(active);
    const size_t before = Selector().GetPageCount();
    frame->OnTakeSnapshot();
    ASSERT_EQ(Selector().GetPageCount(), before + 1);
    EXPECT_EQ(Selector().GetActiveIndex(), static_cast<int>(active));
    EXPECT_TRUE(Selector().GetPageText(before).StartsWith("Snapshot @ ")) << Selector().GetPageText(before);
  }
}

// A page without a file name makes Save open the dialog; once a save went through, Save writes to
// the same path without asking.
TEST_F(MainFrame, SaveOnAnUnsavedPageRunsSaveAsThenSavesToTheSamePath) {
  RecordingPage& page = AddRecordingPage();
  Selector().ChangeSelection(Selector().GetPageCount() - 1);

  // Cancelled: nothing is saved and the last format stays unset.
  frame->OnFileSave();
  EXPECT_TRUE(page.saved.empty());
  EXPECT_EQ(Orvex::GetProfileInt(L"last image format", 0), 0u);

  // The path has no extension, so the chosen filter, number 5, supplies .png.
  choice = CMainFrame::SaveChoice{(folders.scratch / "render").wstring(), 5};
  frame->OnFileSave();
  const std::wstring png = (folders.scratch / "render.png").wstring();
  EXPECT_EQ(page.saved, (std::vector<std::wstring>{png}));
  EXPECT_EQ(page.GetFileName(), png);
  EXPECT_EQ(Orvex::GetProfileInt(L"last image format", 0), 5u);

  // An empty choice would cancel a dialog, so the second recorded path shows that none was needed.
  choice.reset();
  frame->OnFileSave();
  EXPECT_EQ(page.saved, (std::vector<std::wstring>{png, png}));
  // JPEG the first time, then the format chosen last.
  EXPECT_EQ(offeredIndexes, (std::vector<std::uint32_t>{4, 4}));
  frame->OnFileSaveAs();
  EXPECT_EQ(offeredIndexes.back(), 5u);
}

// The proposed name is the page's own plus the extension of the proposed filter: filter 4 gives
// recording.jpg, filter 7 gives Current render.tif.
TEST_F(MainFrame, SaveAsProposesTheLastFolderAndFormatAndThePagesName) {
  RecordingPage& page = AddRecordingPage();
  Selector().ChangeSelection(Selector().GetPageCount() - 1);
  frame->OnFileSaveAs();
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].folder, L"");
  EXPECT_EQ(proposals[0].fileName, L"recording.jpg");

  const auto renders = folders.scratch / "renders";
  // The folder need not exist, since the recording page only notes the path.
  choice = CMainFrame::SaveChoice{(renders / "hall").wstring(), 7};
  frame->OnFileSaveAs();
  EXPECT_EQ(page.GetFileName(), (renders / "hall.tif").wstring());

  // Another page that was never saved: the folder and the format carry over, the name is its own.
  Selector().ChangeSelection(0);
  choice.reset();
  frame->OnFileSaveAs();
  ASSERT_EQ(proposals.size(), 3u);
  EXPECT_EQ(proposals[2].folder, renders.wstring());
  EXPECT_EQ(proposals[2].filterIndex, 7u);
  EXPECT_EQ(proposals[2].fileName, L"Current render.tif");

  // The saved page proposes the name it was saved under.
  Selector().ChangeSelection(Selector().GetPageCount() - 1);
  frame->OnFileSaveAs();
  EXPECT_EQ(proposals.back().fileName, L"hall.tif");
}

// Answering No vetoes the close: Close returns false, no quit code is recorded and no placement is
// stored.
TEST_F(MainFrame, ClosingDuringARenderAsksAndNoKeepsEverything) {
  rendering = true;
  EXPECT_FALSE(frame->Close());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            "Corvane - Confirm Exit|A render is currently in progress. Do you want to close the window anyway?");
  EXPECT_TRUE(quitCodes.empty());
  EXPECT_FALSE(Orvex::ReadStoredPlacement());

  // The quit function only records its code here, so the same frame can be closed again below.
  answer = true;
  EXPECT_TRUE(frame->Close());
  EXPECT_EQ(quitCodes, (std::vector<int>{0}));
  EXPECT_TRUE(Orvex::ReadStoredPlacement());

  // Without a render nothing is asked.
  rendering = false;
  frame->Close();
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(quitCodes, (std::vector<int>{0, 0}));
}

TEST_F(MainFrame, AfterAMenuTheStatusBarShowsTheLastStatusTextNotReady) {
  frame->SetStatusText(L"Waiting for connection...");
  wxFrame& base = *frame;
  // wxWidgets calls DoGiveHelp while the user moves through a menu: true shows an item's help
  // text, false ends it and has to bring back the text set before.
  base.DoGiveHelp("Save the active view", true);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Save the active view");
  base.DoGiveHelp(wxEmptyString, false);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Waiting for connection...");
}

TEST_F(MainFrame, AStoredPlacementIsRestoredClippedToTheScreens) {
  const Orvex::PlacementRect screen = CMainFrame::VirtualScreen();
  ASSERT_GT(screen.right - screen.left, 400);
  struct Case {
    Orvex::PlacementRect stored;
    std::optional<wxRect> applied;  // none: the frame keeps its own
  };
  // The third row is 500 wide and starts 200 before the right edge, so 200 remain. The fourth
  // starts 10 past that edge, so nothing of it is visible and it is not applied.
  const Case cases[] = {
      {{100, 120, 500, 420}, wxRect(100, 120, 400, 300)},
      {{500, 420, 100, 120}, wxRect(100, 120, 400, 300)},  // reversed corners
      {{screen.right - 200, 50, screen.right + 300, 350}, wxRect(screen.right - 200, 50, 200, 300)},
      {{screen.right + 10, 50, screen.right + 400, 350}, std::nullopt},  // a monitor removed
  };
  for (const Case& c : cases) {
    // Each round starts from the same known rectangle, which is also the expected result when the
    // stored one is refused.
    frame->SetSize(30, 40, 320, 240);
    Orvex::WindowPlacement placement;
    placement.normalPosition = c.stored;
    ASSERT_TRUE(Orvex::SaveWindowPlacement(placement));
    frame->RestoreWindowPlacement();
    EXPECT_EQ(frame->GetRect(), c.applied.value_or(wxRect(30, 40, 320, 240)));
  }
}

TEST_F(MainFrame, HardwareAccelerationToggledTwiceRestoresTheTickAndStoresEachState) {
  LogCapture log;
  const bool start = frame->IsMenuItemChecked(Command::HardwareAcceleration);
  ASSERT_EQ(start, Orvex::IsHardwareAccelerationEnabled());
  std::vector<std::uint32_t> stored;
  // Two toggles leave the setting as the test found it, whichever state that was.
  for (int toggle = 0; toggle < 2; ++toggle) {
    frame->OnHardwareAcceleration();
    EXPECT_EQ(frame->IsMenuItemChecked(Command::HardwareAcceleration), Orvex::IsHardwareAccelerationEnabled());
    // The default of 7 is neither state, so a value that was not stored cannot pass for 0 or 1.
    stored.push_back(Orvex::GetProfileInt(L"hardware acceleration", 7));
  }
  EXPECT_EQ(frame->IsMenuItemChecked(Command::HardwareAcceleration), start);
  EXPECT_EQ(stored, (start ? std::vector<std::uint32_t>{0, 1} : std::vector<std::uint32_t>{1, 0}));
  EXPECT_TRUE(log.WaitFor(start ? "\nHardware Acceleration: Disabled\n\nHardware Acceleration: Enabled\n"
                                : "\nHardware Acceleration: Enabled\n\nHardware Acceleration: Disabled\n"))
      << log.Text();
}

}  // namespace
