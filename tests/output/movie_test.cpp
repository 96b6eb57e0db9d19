/*
 * Writes movies from small PNG frames and checks the outcome in two ways. MovieFrameSource is
 * stepped directly to see the pixels that padding and cropping produce, while Movie::Write is
 * judged by its result, the files left in the folder and what ffprobe reports. The ffprobe tests
 * are skipped where that tool is absent, but the real media libraries must load for this suite to
 * pass.
 */
#include "output/Movie.h"
#include "output/MovieFrameSource.h"

#include <gtest/gtest.h>

#include "output/ImageFixtures.h"
#include "output/OutsideTool.h"
#include "platform/MediaLibrary.h"
#include "platform/ScratchFolder.h"

namespace {

using namespace testing_support;
using Orvex::Movie;

class MovieTest : public testing::Test {
 protected:
  // Writes a PNG of a single colour and returns its path. The colour is given as red, green, blue,
  // alpha from the top byte down, whereas frames hold alpha first: 0xFF0000FF comes back as
  // 0xFFFF0000.
  std::wstring Frame(const std::string& name, unsigned width, unsigned height, std::uint32_t rgba) {
    const platform::BitmapPtr bitmap = MakeBitmap32(width, height, [rgba](unsigned, unsigned) { return rgba; });
    WriteBytes(folder_ / name, Encode(bitmap.get(), FIF_PNG));
    return (folder_ / name).wstring();
  }
  std::wstring Path(const std::string& name) const { return (folder_ / name).wstring(); }
  std::string Narrow(const std::string& name) const { return (folder_ / name).string(); }

  ScratchFolder folder_;
};

TEST_F(MovieTest, FramesArePaddedOrCroppedToTheFirstReadableFrame) {
  const std::wstring first = Frame("a.png", 3, 3, 0xFF0000FFu);
  const std::wstring wide = Frame("b.png", 5, 1, 0x00FF00FFu);
  Orvex::MovieFrameSource source({Path("none.png"), first, wide});
  ASSERT_TRUE(source.HasFrame());
  // The unreadable path is skipped, and the 3 x 3 frame fixes the size, rounded up to even
  // numbers: 4 x 4. Index 2 * 4 + 2 is the last pixel the picture covers; column 3 and row 3 are
  // padding and hold 0.
  ASSERT_EQ(source.GetWidth(), 4u);
  ASSERT_EQ(source.GetHeight(), 4u);
  const std::vector<std::uint32_t>& red = source.GetFrame();
  EXPECT_EQ(red[0], 0xFFFF0000u);
  EXPECT_EQ(red[2 * 4 + 2], 0xFFFF0000u);
  EXPECT_EQ(red[3], 0u);
  EXPECT_EQ(red[3 * 4], 0u);

  source.Next();
  ASSERT_TRUE(source.HasFrame());
  const std::vector<std::uint32_t>& green = source.GetFrame();
  // The 5 x 1 frame is cut to four columns, so index 3 is still green. Index 4 starts the second
  // row and must be 0, not red left over from the frame before.
  EXPECT_EQ(green[3], 0xFF00FF00u);
  EXPECT_EQ(green[4], 0u);
  source.Next();
  EXPECT_FALSE(source.HasFrame());
}

TEST_F(MovieTest, WithoutTheMediaLibrariesNothingIsWritten) {
  const std::wstring frame = Frame("a.png", 4, 4, 0xFFFFFFFFu);
  const platform::MediaLibraryNames names = platform::DefaultMediaLibraryNames();
  // Each entry spoils one name and keeps the other two, so a missing library, encoder or muxer
  // must each be enough to stop the load.
  const platform::MediaLibraryNames missing[] = {
      {{"libcorvane-no-such-media.so.0"}, names.encoder, names.muxer},
      {names.libraries, "no-such-encoder", names.muxer},
      {names.libraries, names.encoder, "no-such-muxer"},
  };
  for (const platform::MediaLibraryNames& broken : missing) {
    const auto media = std::make_shared<const platform::MediaLibrary>(broken);
    EXPECT_FALSE(media->Loaded());
    EXPECT_FALSE(Movie({frame}, 30, 1, media).Write(Path("m.wmv")));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "m.wmv"));
  }
  // The default names do load here, which ties the failures above to the spoiled names.
  EXPECT_TRUE(platform::GetMediaLibrary()->Loaded());
}

TEST_F(MovieTest, NoRateOrNoReadableFrameWritesNothing) {
  const std::wstring frame = Frame("a.png", 4, 4, 0xFFFFFFFFu);
  EXPECT_FALSE(Movie({frame}, 0, 1).Write(Path("m.wmv")));
  EXPECT_FALSE(Movie({frame}, 30, -1).Write(Path("m.wmv")));
  EXPECT_FALSE(Movie({}, 30, 1).Write(Path("m.wmv")));
  // The one entry is the PNG itself, so none of the refused movies left a file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(MovieTest, FfprobeSeesWmv2InAsfAtTheEvenedSize) {
  SKIP_WITHOUT_TOOL("ffprobe");
  // Both sides are odd, so 641 x 361 must be encoded as 642 x 362.
  const std::wstring frame = Frame("a.png", 641, 361, 0x336699FFu);
  ASSERT_TRUE(Movie({frame, frame}, 30, 1).Write(Path("m.wmv")));
  const std::optional<std::string> probe =
      RunTool({"ffprobe", "-v", "error", "-show_entries", "format=format_name:stream=codec_name,width,height,pix_fmt",
               "-of", "default=noprint_wrappers=1", Narrow("m.wmv")});
  ASSERT_TRUE(probe);
  EXPECT_NE(probe->find("codec_name=wmv2\n"), std::string::npos) << *probe;
  EXPECT_NE(probe->find("width=642\nheight=362\n"), std::string::npos) << *probe;
  EXPECT_NE(probe->find("pix_fmt=yuv420p\n"), std::string::npos) << *probe;
  EXPECT_NE(probe->find("format_name=asf\n"), std::string::npos) << *probe;
  // Only the frame and the finished movie may remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2);
}

TEST_F(MovieTest, AMissingFrameKeepsTheNextOneDirectlyAfter) {
  SKIP_WITHOUT_TOOL("ffprobe");
  const std::wstring red = Frame("a.png", 16, 16, 0xFF0000FFu);
  const std::wstring blue = Frame("c.png", 16, 16, 0x0000FFFFu);
  // Time advances by frames written, not by position in the list. The blue frame is third but gets
  // the second slot, at 1/30 s, which ASF keeps in whole milliseconds as 0.033; a gap for the
  // missing frame would put it near 0.067.
  ASSERT_TRUE(Movie({red, Path("b.png"), blue}, 30, 1).Write(Path("m.wmv")));
  const std::optional<std::string> probe =
      RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time",
               "-of", "csv=p=0", Narrow("m.wmv")});
  ASSERT_TRUE(probe);
  // One frame duration at 30/1 apart.
  EXPECT_EQ(*probe, "0.000000\n0.033000\n") << *probe;
}

}  // namespace
