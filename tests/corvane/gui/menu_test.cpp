/*
 * Builds the frame's menu bar under different option flags and checks what it holds: labels,
 * ticks, accelerators, prompts, and lookup and removal by label. A test first calls Build, which
 * writes the global flags and then constructs the menu on the fixture's frame; View and Popup then
 * reach into the resulting bar by label. Because the flags and the hardware acceleration switch
 * are process-wide, the fixture puts them back when a test ends. The last two tests cover
 * lifetime: which of menu, bar and frame may go first.
 */
#include "corvane/gui/Menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/HardwareAcceleration.h"
#include "corvane/MenuResource.h"
#include "foundation/GlobalOptions.h"
#include "corvane/gui/FailOnWxAssert.h"

namespace Orvex {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Separators come out as "-", so one list comparison covers both the items and the places of the
// dividers.
std::vector<std::string> Labels(const wxMenu& menu) {
  std::vector<std::string> labels;
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  }
  return labels;
}

// GetMenuLabel keeps the ampersand of the mnemonic, so the expected titles are written with it.
std::vector<std::string> Labels(const wxMenuBar& bar) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < bar.GetMenuCount(); ++i) labels.push_back(bar.GetMenuLabel(i).utf8_string());
  return labels;
}

// A label that is not there makes Menu::FindItem throw, which fails the test. The label must
// belong to an item with a submenu, since GetSubMenu gives null for a plain item and the result is
// dereferenced.
wxMenu& Popup(const wxMenu& menu, const std::string& label) {
  return *menu.FindItemByPosition(Menu::FindItem(menu, label))->GetSubMenu();
}

class MenuTest : public testing::Test {
 protected:
  MenuTest() : frame(new wxFrame(nullptr, wxID_ANY, "menu")) {}
  ~MenuTest() override {
    // The menu was built on the frame, so it goes while the frame still exists.
    menu.reset();
    frame->Destroy();
    // These globals outlive the fixture; left set, they would change the menus of later tests.
    SetGlobalOptionFlags({});
    HardwareAccelerationEnabled = false;
  }

  // make_unique finishes the new menu before the assignment deletes the previous one, so a second
  // Build in one test has both alive for a moment. The returned reference holds until the next
  // Build. HardwareAccelerationEnabled is not a parameter: a test that needs it sets it
  // beforehand.
  SketchUpMenu& Build(bool pixelInfo, bool diagnostics, bool elements, bool alwaysOnTop = false) {
    GlobalOptionFlags flags;
    flags.diagnostics = diagnostics;
    flags.elements = elements;
    SetGlobalOptionFlags(flags);
    menu = std::make_unique<SketchUpMenu>(*frame, pixelInfo, alwaysOnTop);
    return *menu;
  }

  // Searches the bar anew on each call, so the result belongs to the latest Build.
  wxMenu& View() const { return *menu->GetMenuBar()->GetMenu(Menu::FindItem(*menu->GetMenuBar(), "&View")); }

  // A plain pointer, because wx frees a top-level window itself after Destroy.
  wxFrame* frame;
  std::unique_ptr<SketchUpMenu> menu;
};

TEST_F(MenuTest, TheViewMenuHoldsWhatTheOptionsOffer) {
  struct Case {
    bool pixelInfo, diagnostics, elements;
    std::vector<std::string> view;
  };
  // The items that appear under every combination of options, in order; each case adds only its
  // own tail.
  const std::vector<std::string> head{"&Take Snapshot\tCtrl+T", "&Close View\tCtrl+W", "-", "&Status Bar"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Case cases[] = {
      {false, false, false, with({"&Message Window", "Always on top"})},
      {true, false, false, with({"Pixel Info", "&Message Window", "Always on top"})},
      {true, true, false, with({"Pixel Info", "&Message Window", "Always on top", "Diagnostics"})},
      {false, false, true, with({"&Message Window", "Always on top", "&Element"})},
      {true, true, true, with({"Pixel Info", "&Message Window", "Always on top", "&Element", "Diagnostics"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixelInfo << c.diagnostics << c.elements);
    Build(c.pixelInfo, c.diagnostics, c.elements);
    EXPECT_EQ(Labels(View()), c.view);
    const wxMenuBar& bar = *menu->GetMenuBar();
    EXPECT_THAT(Labels(bar), ElementsAre("&File", "&Render", "&View", "&Help"));
    // The filter commands stay, but no menu shows them.
    for (int id = MenuCommand::FilterFirst; id <= MenuCommand::FilterLast; ++id) {
      ASSERT_EQ(bar.FindItem(MenuItemId(id)), nullptr) << id;
    }
    // The item must be gone from the whole bar, not just from the View menu's list.
    EXPECT_EQ(bar.FindItem(MenuItemId(MenuCommand::PixelInfo)) != nullptr, c.pixelInfo);
  }
}

TEST_F(MenuTest, DiagnosticsHasSixModesWithoutConvergenceFloat) {
  Build(true, true, false);
  EXPECT_THAT(Labels(Popup(View(), "Diagnostics")),
              ElementsAre("None", "Supersampling", "Contrast", "Density", "Convergence", "Info"));
}

TEST_F(MenuTest, RenderElementsAreShownDisabledWithBeautyTicked) {
  Build(false, false, true);
  const wxMenuBar& bar = *menu->GetMenuBar();
  EXPECT_THAT(Labels(Popup(View(), "&Element")), ElementsAre("Beauty", "No Background"));
  // Enabled state and tick are separate: both elements are greyed out, yet Beauty still reports
  // its tick.
  EXPECT_FALSE(bar.IsEnabled(MenuItemId(MenuCommand::ElementBeauty)));
  EXPECT_FALSE(bar.IsEnabled(MenuItemId(MenuCommand::ElementNoBackground)));
  EXPECT_TRUE(menu->IsChecked(MenuCommand::ElementBeauty));
}

TEST_F(MenuTest, FileRenderAndHelpMenusAndTheInitialTicks) {
  // One value drives both the acceleration switch and always-on-top, so a tick fixed at either
  // state fails in one of the two passes.
  for (const bool on : {false, true}) {
    HardwareAccelerationEnabled = on;
    Build(true, false, false, on);
    const wxMenuBar& bar = *menu->GetMenuBar();
    // Positions 0, 1 and 3 are File, Render and Help; View at 2 has its own test.
    EXPECT_THAT(Labels(*bar.GetMenu(0)), ElementsAre("&Save", "Save &As", "-", "E&xit"));
    EXPECT_THAT(Labels(*bar.GetMenu(1)), ElementsAre("Hardware Acceleration"));
    EXPECT_THAT(Labels(*bar.GetMenu(3)), ElementsAre("Corvane Help", "&About Corvane..."));
    EXPECT_EQ(menu->IsChecked(MenuCommand::HardwareAcceleration), on);
    EXPECT_EQ(menu->IsChecked(MenuCommand::AlwaysOnTop), on);
    EXPECT_FALSE(menu->IsChecked(MenuCommand::PixelInfo));
    EXPECT_FALSE(menu->IsChecked(MenuCommand::MessageWindow));
  }
}

TEST_F(MenuTest, TicksGoByCommandAndCommandsNotInTheMenuAreIgnored) {
  Build(false, false, false);
  // Setting and then clearing shows that Check works in both directions.
  for (const bool checked : {true, false}) {
    menu->Check(MenuCommand::MessageWindow, checked);
    EXPECT_EQ(menu->IsChecked(MenuCommand::MessageWindow), checked);
  }
  menu->Check(MenuCommand::PixelInfo, true);  // removed without "pixelinfo"
  menu->Check(MenuCommand::About, true);      // not a tickable item
  EXPECT_FALSE(menu->IsChecked(MenuCommand::PixelInfo));
  EXPECT_FALSE(menu->IsChecked(MenuCommand::About));
}

TEST_F(MenuTest, CommandsCarryTheirAcceleratorsAndPrompts) {
  Build(true, false, false);
  const wxMenuBar& bar = *menu->GetMenuBar();
  for (const auto& [id, key] : {std::pair{MenuCommand::TakeSnapshot, 'T'}, {MenuCommand::CloseView, 'W'}}) {
    // GetAccel returns a new object that the caller must delete, hence the unique_ptr.
    const std::unique_ptr<wxAcceleratorEntry> accelerator(bar.FindItem(MenuItemId(id))->GetAccel());
    ASSERT_NE(accelerator, nullptr) << id;
    EXPECT_EQ(accelerator->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(accelerator->GetKeyCode(), key);
  }
  EXPECT_EQ(bar.GetHelpString(MenuItemId(MenuCommand::PixelInfo)), "Show or hide the window that shows the info of the pixel");
  EXPECT_EQ(bar.GetHelpString(MenuItemId(MenuCommand::About)), "Display program information, version number and copyright");
  // wx also returns an empty string for an id it cannot find, so this line shows only that no
  // prompt is given.
  EXPECT_EQ(bar.GetHelpString(MenuItemId(MenuCommand::MessageWindow)), "");
}

TEST_F(MenuTest, FindItemComparesTheWholeLabelExactly) {
  Build(true, false, false);
  const wxMenuBar& bar = *menu->GetMenuBar();
  EXPECT_EQ(Menu::FindItem(bar, "&View"), 2);
  EXPECT_EQ(Menu::FindItem(View(), "&Close View\tCtrl+W"), 1);
  // Separators count as positions: snapshot 0, close 1, separator 2, status bar 3, pixel info 4.
  EXPECT_EQ(Menu::FindItem(View(), "Pixel Info"), 4);
  // Each name is off in one way: no ampersand, wrong case, trailing space, empty, cut short.
  for (const char* name : {"View", "&view", "&View ", "", "&Vie"}) {
    EXPECT_THROW(Menu::FindItem(bar, name), Menu::MenuNotFoundException) << name;
  }
  // The tab and the accelerator text are part of the label that is compared.
  EXPECT_THROW(Menu::FindItem(View(), "&Close View"), Menu::MenuNotFoundException);
  EXPECT_STREQ(Menu::MenuNotFoundException().what(), "A menu with the specified name was not found");
}

TEST_F(MenuTest, RemovingWhatIsNotThereChangesNothing) {
  Build(true, false, false);
  const std::vector<std::string> before = Labels(View());
  // The near misses in turn: a menu title without its ampersand, an item in the wrong case, an
  // unknown menu, and positions past the end and below zero.
  menu->RemoveSubItem("View", "Pixel Info");
  menu->RemoveSubItem("&View", "Pixel info");
  menu->RemoveItemAt("&Viewer", 0);
  menu->RemoveItemAt("&View", 99);
  menu->RemoveItemAt("&View", -1);
  EXPECT_EQ(Labels(View()), before);
  // Position 2 is the separator. Taking it out moves Pixel Info from 4 to 3, which does not matter
  // to the next call because that one goes by label.
  menu->RemoveItemAt("&View", 2);
  menu->RemoveSubItem("&View", "Pixel Info");
  EXPECT_THAT(Labels(View()), ElementsAreArray({"&Take Snapshot\tCtrl+T", "&Close View\tCtrl+W", "&Status Bar",
                                               "&Message Window", "Always on top"}));
}

TEST_F(MenuTest, ANewMenuReplacesTheOldOneOnTheFrame) {
  Build(false, false, false);
  // Built with pixel info on, unlike the first, so the check for that item below tells the two
  // bars apart.
  auto second = std::make_unique<SketchUpMenu>(*frame, true, false);
  EXPECT_EQ(frame->GetMenuBar(), second->GetMenuBar());
  menu.reset();  // the old one goes after the new one is attached
  EXPECT_EQ(frame->GetMenuBar(), second->GetMenuBar());
  EXPECT_NE(frame->GetMenuBar()->FindItem(MenuItemId(MenuCommand::PixelInfo)), nullptr);
  // This menu's bar is the one attached, so deleting it leaves the frame with none.
  second.reset();
  EXPECT_EQ(frame->GetMenuBar(), nullptr);
}

TEST_F(MenuTest, AMenuOutlivedByItsFrameLeavesTheBarToTheFrame) {
  Build(false, false, false);
  frame->Destroy();
  // Destroy only queues a top-level window; idle processing deletes it, and the bar with it.
  wxTheApp->ProcessIdle();
  EXPECT_EQ(menu->GetMenuBar(), nullptr);
  menu.reset();
  // The fixture's destructor calls Destroy on the frame, so it needs a live one again.
  frame = new wxFrame(nullptr, wxID_ANY, "menu");
}

}  // namespace
}  // namespace Orvex
