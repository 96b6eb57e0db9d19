#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <thread>

#include "corvane/MenuResource.h"
#include "corvane/ProgramFiles.h"
#include "corvane/RegistrySettings.h"
#include "corvane/RenderThreadDouble.h"
#include "corvane/gui/GuiTestSupport.h"
#include "corvane/gui/Menu.h"
#include "corvane/gui/ThreadMessagePoster.h"
#include "corvane/gui/WindowShell.h"
#include "interface/LogCapture.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace Command = Orvex::MenuCommand;

// The members are built in declaration order: the folders exist before the application, and the
// application before the poster and the shell that refer to it. The recording vectors come last
// and so die first, which is why the windows are taken down in the destructor's body, while the
// callbacks' targets still exist.
class WindowShell : public ::testing::Test {
 protected:
  WindowShell() {
    FailOnLibraryAsserts();
    // The callbacks are set before InitInstance because start-up already runs the shell, and a box
    // or an exit code from that phase must be recorded too.
    shell.endLoop = [this](int code) { endCodes.push_back(code); };
    shell.GetDialogs().messageBox = [this](const wxString& caption, const wxString& text) {
      boxes.push_back(caption + ": " + text);
    };
    Orvex::CommandLineOptions options;
    options.pixelInfo = true;
    options.diagnostics = true;
    options.commandLineText = "corvane --pixelinfo --diagnostics\n";
    // GoogleTest's ASSERT macros cannot be used in a constructor, so the result is kept and the
    // tests assert it first. Without that check a failed start could leave `render` or the frame
    // null.
    started = app.InitInstance(
        options,
        [this] {
          auto made = std::make_unique<RenderThreadDouble>();
          // The factory gives the double away, so this raw pointer is only a view of it and is
          // valid no longer than the new owner keeps it.
          render = made.get();
          return made;
        },
        [this, options] { return shell.Start(options); });
  }
  // Shut-down begins first so that no thread is left waiting for a box while the application
  // exits. The last pump lets wxWidgets carry out the window deletion that it defers.
  ~WindowShell() override {
    shell.BeginShutdown();
    app.ExitInstance();
    shell.DestroyWindows();
    PumpEvents();
  }

  // Handles queued events until `done` holds or five seconds pass.
  template <class Condition>
  bool PumpUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      PumpEvents();
      std::this_thread::sleep_for(2ms);
    }
    // The condition is asked once more after the loop, so a change made by the last pump before
    // the deadline still counts.
    return done();
  }

  Orvex::CMainFrame& Frame() const { return *shell.GetFrame(); }
  // Handles the menu event before returning, so callers need no pump between a command and its
  // checks.
  void RunCommand(int id) {
    wxCommandEvent event(wxEVT_MENU, Orvex::MenuItemId(id));
    event.SetEventObject(&Frame());
    Frame().ProcessWindowEvent(event);
  }

  UserFolders folders;
  ScopedRuntimeFolder runtime;
  LogCapture log;
  Orvex::COrvexServerApp app{[] { return false; }};
  Orvex::ThreadMessagePoster poster{app};
  Orvex::WindowShell shell{app};
  RenderThreadDouble* render = nullptr;
  bool started = false;
  std::vector<int> endCodes;
  std::vector<wxString> boxes;
};

TEST_F(WindowShell, StartUpShowsTheFrameWithTheServersStatusAndAHiddenMessageWindow) {
  ASSERT_TRUE(started);
  EXPECT_TRUE(render->started);
  EXPECT_TRUE(Frame().IsShown());
  EXPECT_EQ(Frame().GetTitle(), "Corvane");
  ASSERT_NE(shell.GetMessageWindow(), nullptr);
  EXPECT_FALSE(shell.GetMessageWindow()->IsShown());
  EXPECT_TRUE(PumpUntil([this] { return Frame().GetStatusBar()->GetStatusText() == "Waiting for connection..."; }))
      << Frame().GetStatusBar()->GetStatusText();
  // A quit from another thread ends the loop with the application's exit code.
  std::thread([this] { app.Post(Orvex::AppThreadMessage::Quit); }).join();
  // The posting thread has ended, but its message waits in the queue until this thread pumps.
  EXPECT_TRUE(PumpUntil([this] { return !endCodes.empty(); }));
  EXPECT_EQ(endCodes, (std::vector<int>{0}));
}

TEST_F(WindowShell, PixelInfoTogglesAndItsOwnCloseLetsTheMenuOpenAFreshOne) {
  ASSERT_TRUE(started);
  RunCommand(Command::PixelInfo);
  ASSERT_NE(shell.GetPixelInfoDialog(), nullptr);
  EXPECT_TRUE(app.IsPixelInfoShown());
  EXPECT_TRUE(Frame().IsMenuItemChecked(Command::PixelInfo));

  // Red is the lowest byte of the colour word: 0x00332211 gives 0x11 = 17, 0x22 = 34 and 0x33 =
  // 51.
  shell.ReportPixelUnderMouse(3, 4, 0x00332211);
  const auto* position =
      dynamic_cast<wxStaticText*>(shell.GetPixelInfoDialog()->FindWindow(Orvex::CPixelInfoDlg::PositionTextId));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->GetLabel(), "Mouse points at 3 , 4.\nColour is 17, 34, 51. ");
  shell.ReportMouseOutOfImage();
  EXPECT_EQ(position->GetLabel(), "Mouse points out of image.\nNo colour");

  RunCommand(Command::PixelInfo);
  EXPECT_EQ(shell.GetPixelInfoDialog(), nullptr);
  EXPECT_FALSE(app.IsPixelInfoShown());
  EXPECT_FALSE(Frame().IsMenuItemChecked(Command::PixelInfo));

  RunCommand(Command::PixelInfo);
  ASSERT_NE(shell.GetPixelInfoDialog(), nullptr);
  // This close does not go through the menu command, yet the application's flag and the tick must
  // follow it. The next command then has to open a new dialog instead of acting on a stale state.
  shell.GetPixelInfoDialog()->DestroyWindow();  // its Close button
  PumpEvents();
  EXPECT_FALSE(app.IsPixelInfoShown());
  EXPECT_FALSE(Frame().IsMenuItemChecked(Command::PixelInfo));
  RunCommand(Command::PixelInfo);
  EXPECT_NE(shell.GetPixelInfoDialog(), nullptr);
  EXPECT_TRUE(app.IsPixelInfoShown());
}

TEST_F(WindowShell, TheMessageWindowCommandShowsAndHidesWithItsTick) {
  ASSERT_TRUE(started);
  Orvex::MessageWindow& window = *shell.GetMessageWindow();
  // The window starts hidden, so the first command shows it; the third pass proves that it comes
  // back after being hidden.
  for (const bool shown : {true, false, true}) {
    RunCommand(Command::MessageWindow);
    EXPECT_EQ(window.IsShown(), shown);
    EXPECT_EQ(Frame().IsMenuItemChecked(Command::MessageWindow), shown);
  }
}

TEST_F(WindowShell, AlwaysOnTopKeepsTheFrameAboveAndStoresThePreference) {
  ASSERT_TRUE(started);
  for (const bool onTop : {true, false}) {
    RunCommand(Command::AlwaysOnTop);
    EXPECT_EQ(Frame().HasFlag(wxSTAY_ON_TOP), onTop);
    EXPECT_EQ(Frame().IsMenuItemChecked(Command::AlwaysOnTop), onTop);
    // The stored flag is read back in both passes, since switching off must be saved as well as
    // switching on.
    EXPECT_EQ(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"), onTop);
  }
}

TEST_F(WindowShell, TheDiagnosticsItemsAreOneRadioGroupThatSetsTheMode) {
  ASSERT_TRUE(started);
  RunCommand(34010);  // Density
  EXPECT_EQ(app.GetDiagnosticsMode(), 2);
  // The mode must also reach the render thread, as the first number of the pair.
  EXPECT_EQ(render->activeElement, (std::pair<std::int32_t, std::int32_t>{2, 0}));
  RunCommand(Command::DiagnosticsNone);
  EXPECT_EQ(app.GetDiagnosticsMode(), 6);
  EXPECT_TRUE(Frame().IsMenuItemChecked(Command::DiagnosticsNone));
  EXPECT_FALSE(Frame().IsMenuItemChecked(34010));
}

TEST_F(WindowShell, AboutOpensItsBoxAndHelpWithoutAHelpFileShowsTheError) {
  ASSERT_TRUE(started);
  int abouts = 0;
  // Counting replaces the real box, which would need a user to close it.
  shell.GetDialogs().about = [&] { ++abouts; };
  RunCommand(Command::About);
  EXPECT_EQ(abouts, 1);
  // No help file lies beside the test program or above it.
  RunCommand(Command::Help);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error: " + wxString(Orvex::HelpFileErrorText()));
}

TEST_F(WindowShell, AnotherThreadsBoxIsShownOnTheGuiThreadAndShutDownReleasesAWaitingOne) {
  ASSERT_TRUE(started);
  std::atomic<bool> returned{false};
  std::thread error([&] {
    render->error(std::make_exception_ptr(std::bad_alloc()));
    returned = true;
  });
  // This thread has to pump while the other one waits for its box; joining first would block the
  // thread that is to show it.
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  error.join();
  EXPECT_EQ(boxes,
            (std::vector<wxString>{
                "Corvane - Unrecoverable error: Corvane has failed to allocate extra memory and will now close."}));
  EXPECT_TRUE(PumpUntil([this] { return !endCodes.empty(); }));
  // An unrecoverable error ends the loop with 1, where an ordinary quit gives 0.
  EXPECT_EQ(endCodes, (std::vector<int>{1}));

  // Once shut-down has begun a box is no longer waited for.
  shell.BeginShutdown();
  // Nothing is pumped before the join, so the join returns only if the call does not wait for its
  // box. The count after the later pump shows that the box was not merely delayed.
  std::thread late([this] { app.ShowWrongVersion(); });
  late.join();
  PumpEvents();
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
