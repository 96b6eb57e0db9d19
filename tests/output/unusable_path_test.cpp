// Paths from the wire that cannot name a file exactly are refused where they meet the file
// system, with one log line, and nothing is read or written under a lossy form of the name.
#include "foundation/FileSystemPath.h"
#include "output/ImageLoading.h"
#include "output/ImageSaving.h"
#include "output/LUTColourCorrection.h"
#include "output/LutLoadError.h"
#include "output/Movie.h"

#include <gtest/gtest.h>

#include "interface/LogCapture.h"
#include "output/ImageFixtures.h"
#include "platform/ScratchFolder.h"
#include "platform/Utf.h"

namespace {

using namespace testing_support;
using namespace Orvex;

// Surrogates are valid only as a high one followed by a low one in UTF-16. Alone in a wide string
// they name no character and have no valid UTF-8 form.
constexpr wchar_t kHighSurrogate = 0xD800;
constexpr wchar_t kLowSurrogate = 0xDC00;
// This is U+FFFD in UTF-8, the character that stands in for text that cannot be converted.
const std::string kReplacement = "\xEF\xBF\xBD";
// Begins with the quote that closes the path in the message.
const std::string kNotUnicode = "\": it is not valid Unicode";

TEST(FileSystemPath, OnlyTextThatNamesAFileExactlyConverts) {
  // The accented letter becomes two UTF-8 bytes and the emoji four, with nothing replaced.
  EXPECT_EQ(ExactFileSystemPath(L"/tmp/caf\u00e9 \U0001F600.png"), std::filesystem::path("/tmp/caf\xC3\xA9 \xF0\x9F\x98\x80.png"));
  EXPECT_EQ(FileSystemPathProblem(L"/tmp/a.png"), "");
  // In the messages each bad unit gives one replacement character, so the reversed pair gives two.
  // The NUL case passes its length of 15 explicitly, since the literal would otherwise end at the
  // NUL; its message shows only the part before it, followed by dots.
  const struct {
    const char* what;
    std::wstring path;
    std::string problem;
  } refused[] = {
      {"unpaired high", std::wstring(L"/tmp/a") + kHighSurrogate + L".png",
       "Cannot use the path \"/tmp/a" + kReplacement + ".png" + kNotUnicode},
      {"unpaired low", std::wstring(L"/tmp/a") + kLowSurrogate, "Cannot use the path \"/tmp/a" + kReplacement + kNotUnicode},
      {"pair reversed", std::wstring(L"/tmp/") + kLowSurrogate + kHighSurrogate,
       "Cannot use the path \"/tmp/" + kReplacement + kReplacement + kNotUnicode},
      {"beyond U+10FFFF", std::wstring(L"/tmp/") + static_cast<wchar_t>(0x110000),
       "Cannot use the path \"/tmp/" + kReplacement + kNotUnicode},
      {"NUL", std::wstring(L"/tmp/a.png\0.txt", 15), "Cannot use the path \"/tmp/a.png...\": it holds a NUL character"},
  };
  // The four functions must agree on each path: no result, the problem text, an empty path, and no
  // result plus one log line.
  for (const auto& c : refused) {
    EXPECT_FALSE(ExactFileSystemPath(c.path)) << c.what;
    EXPECT_EQ(FileSystemPathProblem(c.path), c.problem) << c.what;
    EXPECT_EQ(FileSystemPathOrEmpty(c.path), std::filesystem::path()) << c.what;
    // Capturing starts after the other three calls, so the text compared below comes from
    // FileSystemPathOrLog alone.
    const LogCapture log;
    EXPECT_FALSE(FileSystemPathOrLog(c.path)) << c.what;
    EXPECT_EQ(log.Text(), c.problem + "\n") << c.what;
  }
}

class UnusablePaths : public testing::Test {
 protected:
  // The folder's name + stem + an unpaired surrogate + extension.
  std::wstring Unpaired(const std::string& stem, const std::string& extension) const {
    // The surrogate is added to the wide string, after the conversion, because UTF-8 text could
    // not carry it.
    return platform::Utf8ToWide((folder_ / stem).string()) + kHighSurrogate + platform::Utf8ToWide(extension);
  }
  // The file a lossy conversion of that path would have named.
  std::filesystem::path Lossy(const std::string& stem, const std::string& extension) const {
    return folder_ / (stem + kReplacement + extension);
  }
  std::size_t Files() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_.path()), {}));
  }

  ScratchFolder folder_;
};

TEST_F(UnusablePaths, SavingWritesNoFileUnderAnyName) {
  Image image(3, 2);
  for (const char* extension : {".png", ".jpg", ".tif", ".exr", ".bmp"}) {
    const LogCapture log;
    EXPECT_FALSE(SaveImageByExtension(Unpaired("image", extension), image, true, nullptr)) << extension;
    // One mention of the problem and one line break together mean that nothing else was logged,
    // such as a later failure to open the file.
    EXPECT_EQ(CountOf(log.Text(), kNotUnicode), 1u) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "\n"), 1u) << log.Text();
    EXPECT_EQ(Files(), 0u) << extension;
  }
}

TEST_F(UnusablePaths, LoadingDoesNotReadTheLossyName) {
  const platform::BitmapPtr bitmap = MakeBitmap32(2, 2, [](unsigned, unsigned) { return 0xFF0000FFu; });
  // A readable picture waits under the lossy name, and the assertion below proves that it loads.
  // Without it, the refusal could not be told from a missing file.
  WriteBytes(Lossy("picture", ".png"), Encode(bitmap.get(), FIF_PNG));
  ASSERT_TRUE(LoadImageFromFile(platform::Utf8ToWide(Lossy("picture", ".png").string())));

  const LogCapture log;
  EXPECT_FALSE(LoadImageFromFile(Unpaired("picture", ".png")));
  // Refused at once, without the retries and the read error of a missing file.
  EXPECT_EQ(log.Text(), FileSystemPathProblem(Unpaired("picture", ".png")) + "\n");
}

TEST_F(UnusablePaths, ALutFileFailsWithTheProblemAsItsError) {
  const std::string lut = "#   LUT to convert 10-bit input to 8\nLUT: 3 1\n1\n1\n1\n";
  WriteBytes(Lossy("grade", ".lut"), std::vector<std::uint8_t>(lut.begin(), lut.end()));
  // The same content loads under its real name, so the failure below can come only from the path.
  ASSERT_NO_THROW(ColourCorrection::LUTColourCorrection(platform::Utf8ToWide(Lossy("grade", ".lut").string())));
  // A plain try block is used because the error's text is compared as well. Reaching the line
  // after the constructor is itself a failure.
  try {
    ColourCorrection::LUTColourCorrection correction(Unpaired("grade", ".lut"));
    ADD_FAILURE() << "the lossy name was loaded";
  } catch (const ColourCorrection::LutLoadError& error) {
    EXPECT_EQ(error.what(), FileSystemPathProblem(Unpaired("grade", ".lut")));
  }
}

TEST_F(UnusablePaths, AMovieIsNotWritten) {
  // The frame is valid and readable, which leaves the target path as the reason for the refusal.
  const platform::BitmapPtr bitmap = MakeBitmap32(4, 4, [](unsigned, unsigned) { return 0x336699FFu; });
  WriteBytes(folder_ / "frame.png", Encode(bitmap.get(), FIF_PNG));
  const LogCapture log;
  // Refused before the media libraries are asked for.
  const Movie movie({platform::Utf8ToWide((folder_ / "frame.png").string())}, 30, 1, nullptr);
  EXPECT_FALSE(movie.Write(Unpaired("m", ".wmv")));
  EXPECT_EQ(CountOf(log.Text(), "Movie: " + FileSystemPathProblem(Unpaired("m", ".wmv"))), 1u) << log.Text();
  // A single line means that neither the frame nor the missing media library was reported as well.
  EXPECT_EQ(CountOf(log.Text(), "\n"), 1u) << log.Text();
  // Only the input frame is in the folder; no movie appeared under the lossy name or a temporary
  // one.
  EXPECT_EQ(Files(), 1u);
}

}  // namespace
