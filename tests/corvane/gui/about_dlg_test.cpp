/*
 * Checks the version and product line texts, then builds the real about dialog and reads its
 * caption, its product line and its icon back from the child windows.
 */
#include "corvane/gui/CAboutDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/statbmp.h>

#include "corvane/AboutTexts.h"
#include "corvane/gui/FailOnWxAssert.h"

namespace Orvex {
namespace {

// The first three of the four numbers are used, so {10, 2, 3, 4} gives 10.2.3. An empty version
// leaves its brackets in the product line.
TEST(AboutTexts, TheVersionTextIsMajorMinorAndBuild) {
  EXPECT_EQ(GetProgramVersionText(), "8.0.0");
  EXPECT_EQ(VersionText({10, 2, 3, 4}), "10.2.3");
  EXPECT_EQ(AboutProductLine(""), "Corvane For SketchUp : 2020 () for 64-bit Linux");
}

// The caption is plain after construction; InitDialog adds the ten hex digits, so the order of
// these checks matters.
TEST(CAboutDlg, ShowsTheProductLineAndTheBuildInTheCaption) {
  auto* dialog = new CAboutDlg();
  EXPECT_EQ(dialog->GetTitle(), "About Corvane");
  dialog->InitDialog();
  EXPECT_THAT(dialog->GetTitle().utf8_string(), testing::MatchesRegex(R"(About Corvane \([0-9a-f]{10}\))"));
  const auto* line = dynamic_cast<wxStaticText*>(dialog->FindWindow(CAboutDlg::ProductLineId));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetLabelText(), "Corvane For SketchUp : 2020 (8.0.0) for 64-bit Linux");
  EXPECT_NE(dialog->FindWindow(wxID_OK), nullptr);
  // The program's own icon, decoded from the built-in picture.
  const wxStaticBitmap* icon = nullptr;
  for (const wxWindow* child : dialog->GetChildren())
    if (const auto* bitmap = dynamic_cast<const wxStaticBitmap*>(child)) icon = bitmap;
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->GetBitmap().IsOk());
  EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(32, 32));
  dialog->Destroy();
}

}  // namespace
}  // namespace Orvex
