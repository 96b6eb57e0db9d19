/*
 * Checks the pixel info dialog's texts, its colour swatch and the ways it closes. The swatch is
 * drawn into an off-screen bitmap and read back pixel by pixel, so the drawing is tested without a
 * screen capture. The fixture holds the dialog by weak reference, which turns null once wx has
 * really deleted the window, and counts the calls of the dialog's callback.
 */
#include "corvane/gui/CPixelInfoDlg.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/weakref.h>
#include "corvane/gui/FailOnWxAssert.h"

namespace Orvex {
namespace {

wxImage DrawSwatch(const CPixelInfoColourBtn& swatch) {
  const wxSize size = swatch.GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  {
    // The inner scope ends the memory DC before the conversion, as a bitmap should not be read
    // while a DC still has it selected.
    wxMemoryDC dc(bitmap);
    // Green appears in none of the expected colours, so a pixel the swatch leaves unpainted shows
    // up as a mismatch.
    dc.SetBackground(*wxGREEN_BRUSH);
    dc.Clear();
    swatch.DrawItem(dc);
  }
  return bitmap.ConvertToImage();
}

wxColour At(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class PixelInfoDlgTest : public testing::Test {
 protected:
  PixelInfoDlgTest() : dialog(new CPixelInfoDlg([this] { ++destroyCalls; })) {}
  ~PixelInfoDlgTest() override {
    // The dialog may already be gone by the end of a test; the weak reference is then null.
    if (dialog) dialog->Destroy();
    wxTheApp->ProcessIdle();
  }

  std::wstring PositionText() const {
    return dynamic_cast<wxStaticText*>(dialog->FindWindow(CPixelInfoDlg::PositionTextId))->GetLabelText().ToStdWstring();
  }
  std::wstring SampleText() const {
    return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CPixelInfoDlg::SampleTextId))->GetValue().ToStdWstring();
  }

  int destroyCalls = 0;
  wxWeakRef<CPixelInfoDlg> dialog;
};

TEST_F(PixelInfoDlgTest, ShowsItsTexts) {
  EXPECT_EQ(dialog->GetTitle(), "Pixel info");
  EXPECT_EQ(PositionText(), L"Mouse points to nowhere");
  EXPECT_EQ(SampleText(), L"Click on image to see all info for the pixel");
  dialog->SetPositionText(L"Mouse points at 3 , 4.\nColour is 1, 2, 3. ");
  dialog->SetSampleText(L"PixelSample with 16 child samples\n");
  EXPECT_EQ(PositionText(), L"Mouse points at 3 , 4.\nColour is 1, 2, 3. ");
  EXPECT_EQ(SampleText(), L"PixelSample with 16 child samples\n");
}

TEST_F(PixelInfoDlgTest, TheSwatchShowsTheColourOrACheckerboardWithoutOne) {
  const CPixelInfoColourBtn& swatch = dialog->GetSwatch();
  const wxSize size = swatch.GetClientSize();
  // Keeps the probes 5 pixels in from opposite edges well apart, on either side of the middle.
  ASSERT_GT(size.x, 20);
  ASSERT_GT(size.y, 20);
  const int mx = size.x / 2;
  const int my = size.y / 2;

  wxImage image = DrawSwatch(swatch);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // The outermost pixels are an edge drawn around the swatch, light at the top left and dark at
  // the bottom right.
  EXPECT_EQ(At(image, 0, 0), *wxWHITE);
  EXPECT_EQ(At(image, size.x - 1, size.y - 1), *wxBLACK);
  // Without a colour the four quarters alternate, with black at the top left and bottom right.
  EXPECT_EQ(At(image, 5, 5), *wxBLACK);
  EXPECT_EQ(At(image, size.x - 6, 5), *wxWHITE);
  EXPECT_EQ(At(image, size.x - 6, size.y - 6), *wxBLACK);
  EXPECT_EQ(At(image, 5, size.y - 6), *wxWHITE);
  // The middle lines between the quarters have the button face colour. GetRGB leaves alpha out of
  // the comparison.
  EXPECT_EQ(At(image, mx, 5).GetRGB(), face.GetRGB());
  EXPECT_EQ(At(image, 5, my).GetRGB(), face.GetRGB());

  dialog->SetSwatchColour(0x00336699);  // red 0x99, green 0x66, blue 0x33
  image = DrawSwatch(swatch);
  // Includes the middle, where the gap between the quarters was, so the colour must cover the
  // whole area.
  for (const auto& [x, y] : {std::pair{5, 5}, {mx, my}, {size.x - 6, size.y - 6}}) {
    EXPECT_EQ(At(image, x, y), wxColour(0x99, 0x66, 0x33)) << x << "," << y;
  }

  dialog->ClearSwatchColour();
  EXPECT_EQ(At(DrawSwatch(swatch), 5, 5), *wxBLACK);
}

TEST_F(PixelInfoDlgTest, ASampleAtThePixelCentreIsMarkedInTheMiddle) {
  SamplePositions samples;
  // In an image of 640 by 480, one pixel spans 1/640 by 1/480, and 100.5/640 by 200.5/480 is the
  // middle of column 100, row 200.
  samples.extent = {1.0f / 640, 1.0f / 480};
  samples.centre = {100.5f / 640, 200.5f / 480};
  // The second lies far outside the pixel: its mark falls off the swatch.
  samples.points = {samples.centre, {samples.centre.x + 1, samples.centre.y - 1}};
  dialog->SetSwatchColour(0x00FFFFFF);
  dialog->SetSampleText(L"PixelSample with 1 child samples\n", samples);

  const wxSize size = dialog->GetSwatch().GetClientSize();
  // The drawing area lies 4 pixels inside each edge. The height is measured from the bottom, which
  // matters when it is odd: for 49, 49 - 4 - 41 / 2 gives 25, while counting from the top would
  // give 24.
  const int mx = 4 + (size.x - 8) / 2;
  const int my = size.y - 4 - (size.y - 8) / 2;
  const wxImage image = DrawSwatch(dialog->GetSwatch());
  const wxColour red(255, 0, 0);
  for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
    EXPECT_EQ(At(image, mx + dx, my + dy), red) << dx << "," << dy;
  }
  // The mark is a plus of five pixels: the diagonal neighbour and the pixel two to the left keep
  // the swatch colour.
  EXPECT_EQ(At(image, mx + 1, my + 1), *wxWHITE);
  EXPECT_EQ(At(image, mx - 2, my), *wxWHITE);
}

TEST_F(PixelInfoDlgTest, CloseEnterAndEscDestroyItOnceThroughTheCallback) {
  // The two ids stand for the buttons; wxID_NONE stands for closing the window itself.
  for (const int id : {wxID_OK, wxID_CANCEL, wxID_NONE}) {
    SCOPED_TRACE(id);
    // Each pass destroys its dialog, so the second and third need a new one.
    if (!dialog) dialog = new CPixelInfoDlg([this] { ++destroyCalls; });
    destroyCalls = 0;
    if (id == wxID_NONE) {
      dialog->Close();
    } else {
      wxCommandEvent click(wxEVT_BUTTON, id);
      dialog->ProcessWindowEvent(click);
    }
    EXPECT_EQ(destroyCalls, 1);
    // The window still exists here, as its deletion waits for idle time. A second request must not
    // run the callback again.
    dialog->DestroyWindow();
    EXPECT_EQ(destroyCalls, 1);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(dialog);
  }
}

}  // namespace
}  // namespace Orvex
