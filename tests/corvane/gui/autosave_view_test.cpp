/*
 * Drives a page that shows an autosaved image through closing, saving, failed saving and a file
 * that changed underneath it. The fixture writes a 2 x 2 image to the autosave path, opens it as a
 * page and replaces the page's message boxes by a function that records the text and returns a
 * chosen answer. The tests then compare three things that must agree: the star on the tab, the
 * file on disk and the prompts that were shown.
 */
#include "ViewTestSupport.h"

#include "interface/LogCapture.h"

#include "corvane/AppFolders.h"
#include "corvane/gui/AutosaveView.h"
#include "output/Image.h"
#include "output/ImageSaving.h"

#include <fstream>
#include <functional>

namespace Orvex::test {
namespace {

namespace fs = std::filesystem;

class AutosaveViewTest : public ViewSelectorTest {
 protected:
  void SetUp() override {
    ViewSelectorTest::SetUp();
    // The style tells the two prompts apart: an error box has just an OK button and is answered at
    // once, while the close question must offer Yes, No and Cancel and gets `answer`. Text and
    // caption are joined by a bar, so one string checks both.
    AutosaveView::SetPrompt([this](wxWindow*, const wxString& text, const wxString& caption, long style) {
      prompts.push_back(text + "|" + caption);
      if (style == (wxOK | wxICON_ERROR)) return wxOK;
      EXPECT_EQ(style, wxYES_NO | wxCANCEL | wxICON_WARNING);
      return answer;
    });
    selector = &MakeSelector();
    Image image(2, 2);
    for (Colour& c : image.GetPixels()) c = Colour(0.25f, 0.5f, 0.75f, 1.0f);
    // Written after the selector was built, so that it is not one of its start-up pages.
    autosave = AutosavePath(L"", L"Last render");
    // The file has to be there before the page is made, since the page shows what it finds under
    // this path.
    ASSERT_TRUE(SaveImageByExtension(autosave, image, true, nullptr));
    page = new AutosaveView(*selector, autosave);
    selector->AddViewPage(*page);
  }

  void TearDown() override {
    // The prompt is set on the class and its function holds this fixture, so it is taken back
    // before the fixture goes.
    AutosaveView::SetPrompt(nullptr);
    ViewSelectorTest::TearDown();
  }

  // What the frame's Save As does: the path becomes the page's file name, then the page saves.
  void SaveAs(const fs::path& target) {
    page->SetFileName(target.wstring());
    page->SaveAs(target.wstring());
  }

  // The current render is tab 0, so the page that the fixture adds is tab 1.
  wxString Tab() const { return selector->GetPageText(1); }

  CViewSelector* selector = nullptr;
  AutosaveView* page = nullptr;
  std::wstring autosave;
  // Cancel is the answer that changes nothing, so a test that needs another one has to set it.
  int answer = wxCANCEL;
  std::vector<wxString> prompts;
};

TEST_F(AutosaveViewTest, ShowsTheSavedImageUnderAStarredTab) {
  EXPECT_EQ(Tab(), "Autosaved render*");
  EXPECT_EQ(page->GetCanvas()->GetImageWidth(), 2u);
  EXPECT_EQ(page->GetCanvas()->GetImageHeight(), 2u);
  EXPECT_EQ(page->GetCanvas()->GetPixels().size(), 4u);
}

TEST_F(AutosaveViewTest, ClosingUnsavedAsksAndTheAnswerDecidesTheFile) {
  struct Case {
    int answer;
    bool closes;
    bool fileStays;
  };
  // Yes comes last because it deletes the file, and each round first requires that the file
  // exists. QueryClose asks without removing the page, so the same page can be asked three times.
  for (const Case& c : {Case{wxCANCEL, false, true}, Case{wxNO, true, true}, Case{wxYES, true, false}}) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(fs::exists(NativePath(autosave)));
    answer = c.answer;
    prompts.clear();
    EXPECT_EQ(page->QueryClose(), c.closes);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0],
              "The auto-saved image has not been saved. Do you wish to delete it?|Auto-saved image not saved");
    EXPECT_EQ(fs::exists(NativePath(autosave)), c.fileStays);
  }
}

TEST_F(AutosaveViewTest, SavingAsPngDropsTheStarAndTheAutosaveAndClosesWithoutAsking) {
  const fs::path target = folder_ / "kept.png";
  SaveAs(target);
  ASSERT_TRUE(fs::exists(target));
  const Image saved(target.wstring(), nullptr);
  ASSERT_EQ(saved.GetWidth(), 2u);
  // Plain eight-bit storage would give 128 / 255 = 0.502, which misses 0.5 by about 0.002, twice
  // the tolerance.
  EXPECT_NEAR(saved.GetPixel(1, 1).g, 0.5f, 1e-3f);
  EXPECT_EQ(Tab(), "Autosaved render");
  EXPECT_FALSE(fs::exists(NativePath(autosave)));
  EXPECT_TRUE(page->QueryClose());
  EXPECT_TRUE(prompts.empty());
}

// The unknown extension makes the writer refuse, so no target file appears and the autosave
// remains the sole copy.
TEST_F(AutosaveViewTest, AFailedSaveSaysWhyAndTheTabStillAsksBeforeClosing) {
  const testing_support::LogCapture log;
  const fs::path target = folder_ / "kept.unknown";
  SaveAs(target);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(Tab(), "Autosaved render*");
  EXPECT_TRUE(fs::exists(NativePath(autosave)));
  ASSERT_EQ(prompts.size(), 1u);
  // The image writer's own line, as the log has it, says why.
  EXPECT_TRUE(prompts[0].StartsWith("The image could not be saved to " + wxString(target.wstring()) + ".\n\n"));
  EXPECT_TRUE(prompts[0].EndsWith("SaveImageToFile: Unrecognized image file format|Corvane - Save failed"))
      << prompts[0];

  // Still unsaved: Save asks for a path again and closing asks about the file.
  EXPECT_TRUE(page->GetFileName().empty());
  answer = wxCANCEL;
  EXPECT_FALSE(page->QueryClose());
  // The first prompt was the save error, the second is the close question.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_TRUE(fs::exists(NativePath(autosave)));
}

// The SaveAs helper sets the new name before the page saves, so the page has to put kept.png back
// after the failure. The star stays off because the image is still safe in that first file.
TEST_F(AutosaveViewTest, AFailedSaveAfterASavedOneKeepsTheEarlierName) {
  const fs::path kept = folder_ / "kept.png";
  SaveAs(kept);
  SaveAs(folder_ / "kept.unknown");
  EXPECT_EQ(page->GetFileName(), kept.wstring());
  EXPECT_EQ(Tab(), "Autosaved render");
}

// The program writes the next "Last render" under the same path: the page must not delete it.
TEST_F(AutosaveViewTest, AFileWrittenAgainAfterTheTabOpenedItIsKept) {
  // The new file is 3 x 3 where the page opened a 2 x 2 one, so the width read back tells which
  // image survived.
  Image newer(3, 3);
  for (Colour& c : newer.GetPixels()) c = Colour(1.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(SaveImageByExtension(autosave, newer, true, nullptr));

  struct Case {
    const char* name;
    std::function<void()> step;
  };
  // The close prompt has to come first: once the page has been saved elsewhere it closes without
  // asking, and the Yes answer would not be tested.
  const Case cases[] = {{"Yes in the close prompt", [this] {
                           answer = wxYES;
                           EXPECT_TRUE(page->QueryClose());
                         }},
                        {"a save elsewhere", [this] { SaveAs(folder_ / "elsewhere.png"); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own capture, so the line found below belongs to this step.
    const testing_support::LogCapture log;
    c.step();
    ASSERT_TRUE(fs::exists(NativePath(autosave)));
    EXPECT_EQ(Image(autosave, nullptr).GetWidth(), 3u);
    const std::string text = log.Text();
    const std::string line = "Kept the autosave " + NativePath(autosave).string();
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The first and the last match are at the same place, so the line was logged once.
    EXPECT_EQ(text.find(line), text.rfind(line));
  }
}

TEST_F(AutosaveViewTest, AnUndecodableFileOpensAnEmptyPage) {
  const fs::path broken = folder_ / "autosave_broken.tif";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // page opens it.
  std::ofstream(broken) << "not an image";
  auto* empty = new AutosaveView(*selector, broken.wstring());
  selector->AddViewPage(*empty);
  // The fixture's own page holds tab 1, which puts this one at 2. It gets the star although it has
  // no image.
  EXPECT_EQ(selector->GetPageText(2), "Autosaved render*");
  EXPECT_EQ(empty->GetCanvas()->GetImageWidth(), 0u);
  EXPECT_EQ(empty->GetCanvas()->GetImageHeight(), 0u);
}

}  // namespace
}  // namespace Orvex::test
