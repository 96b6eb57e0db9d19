#include "corvane/gui/CAboutDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/AboutTexts.h"
#include "corvane/gui/FailOnWxAssert.h"

namespace Orvex {
namespace {

TEST(AboutTexts, TheVersionTextIsMajorMinorAndBuild) {
  EXPECT_EQ(GetProgramVersionText(), "8.0.0");
  EXPECT_EQ(VersionText({10, 2, 3, 4}), "10.2.3");
  EXPECT_EQ(AboutProductLine(""), "Corvane For SketchUp : 2020 () for 64-bit Linux");
}

TEST(CAboutDlg, ShowsTheProductLineAndTheBuildInTheCaption) {
  auto* dialog = new CAboutDlg();
  EXPECT_EQ(dialog->GetTitle(), "About Corvane");
  dialog->InitDialog();
  EXPECT_THAT(dialog->GetTitle().utf8_string(), testing::MatchesRegex(R"(About Corvane \([0-9a-f]{10}\))"));
  const auto* line = dynamic_cast<wxStaticText*>(dialog->FindWindow(CAboutDlg::ProductLineId));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetLabelText(), "Corvane For SketchUp : 2020 (8.0.0) for 64-bit Linux");
  EXPECT_NE(dialog->FindWindow(wxID_OK), nullptr);
  dialog->Destroy();
}

}  // namespace
}  // namespace Orvex
