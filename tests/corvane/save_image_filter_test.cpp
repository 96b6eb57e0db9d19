/*
 * Checks the file-type list of the save dialog and how the chosen entry's one-based index
 * completes a path that has no extension.
 */
#include "corvane/SaveImageFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveImageFilter, TheWildcardKeepsEveryPairAndDropsOnlyTheClosingBar) {
  const std::wstring wildcard = Orvex::SaveDialogWildcard();
  EXPECT_EQ(wildcard.rfind(L"Windows Bitmap (*.BMP)|*.bmp|OpenEXR (*.EXR)|*.exr|", 0), 0u);
  EXPECT_TRUE(wildcard.ends_with(L"|All Files (*.*)|*.*")) << wildcard;
  // The count includes All Files, which is therefore index 8 in the cases below.
  EXPECT_EQ(Orvex::SaveImageFormatCount(), 8u);
}

TEST(SaveImageFilter, APathWithoutAnExtensionGainsTheChosenTypes) {
  struct Case {
    std::wstring path;
    std::uint32_t index;
    std::wstring result;
  };
  const Case cases[] = {
      {L"/tmp/render", 5, L"/tmp/render.png"},
      {L"/tmp/render", 1, L"/tmp/render.bmp"},
      {L"/tmp/render", 7, L"/tmp/render.tif"},
      {L"/tmp/render", 8, L"/tmp/render.jpg"},  // All Files
      {L"/tmp/render", 0, L"/tmp/render.jpg"},  // no index
      {L"/tmp/render.exr", 4, L"/tmp/render.exr"},
      {L"/tmp/v1.2/render", 2, L"/tmp/v1.2/render.exr"},
  };
  // An extension already present wins over the index, and the dot in the folder name v1.2 does not
  // count as one.
  for (const Case& c : cases) EXPECT_EQ(Orvex::WithDefaultExtension(c.path, c.index), c.result) << c.path << " " << c.index;
}

}  // namespace
