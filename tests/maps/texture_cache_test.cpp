/*
 * Covers the texture cache on disk: its names, its layout, when it is made again and how failures
 * are reported. Opening a source image looks for the cache file named after its path, checks
 * header, level table and length, and regenerates the file if it is damaged, purged, made with
 * another gamma or out of step with the source. Tiles are then read by tile index and level.
 * Failures come back as false with a reason on the log, and log text is compared, so wording
 * matters. The cache folder is global and has to be set before names are built.
 */
#include "maps/TextureCacheFile.h"
#include "maps/TextureWriteBuffer.h"
#include "TextureFixtures.h"
#include "platform/NotFiles.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Orvex;
using testing_support::LogCapture;
using testing_support::TextureFolder;

namespace {

// Levels lie one after another, so the file ends where the last level's tiles end. The chain must
// not be empty.
std::uint64_t FileLength(const std::vector<TextureCacheLevel>& chain, std::int32_t bits)
{
    return chain.back().offset + std::uint64_t(chain.back().tileCount) * TileBytes(bits);
}

// Overwrites count bytes of the file at offset; a negative size cuts the file there instead.
void Damage(const std::filesystem::path& file, std::uint64_t offset, const void* bytes, std::size_t count)
{
    // Opening for both reading and writing keeps the existing contents; output alone would
    // truncate the file.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

} // namespace

TEST(TextureCacheLayout, NamesHashThePathAsUtf16Units)
{
    // The hash is pinned because it names files already on disk: with another hash, existing
    // caches would no longer be found.
    EXPECT_EQ(HashTexturePath(L"abc"), 11093821970193u);
    SetTextureCacheFolder(L"/cache/");
    EXPECT_EQ(TextureCacheFile::GetFileName(L"abc"), L"/cache/11093821970193.tcf");
    EXPECT_EQ(GetTextureCacheFile(L"abc"), L"/cache/11093821970193.tcf");
    // The path is hashed as written, so another case or another kind of slash leads to a separate
    // cache file.
    EXPECT_NE(HashTexturePath(L"C:/a.png"), HashTexturePath(L"c:\\a.png"));
    // A character beyond the basic plane hashes as its two surrogate units.
    EXPECT_NE(HashTexturePath(L"\U0001F600"), HashTexturePath(L"\xF600"));
    // The folder is shared by the whole process, so it is put back for the tests that follow.
    SetTextureCacheFolder(L"");
}

TEST(TextureCacheLayout, LevelChainsAndFileSizes)
{
    const auto one = TextureLevelChain(1, 1, 32);
    ASSERT_EQ(one.size(), 1u);
    // The tiles start after 32 bytes of header and 24 bytes for each level: 32 + 24 = 56 for one
    // level, 32 + 7 * 24 = 200 for seven.
    EXPECT_EQ(one[0].offset, 56u);
    // Even a single texel takes a whole tile: 56 + 64 * 64 * 4 = 16440.
    EXPECT_EQ(FileLength(one, 32), 16440u);

    const auto square = TextureLevelChain(64, 64, 32);
    const std::uint64_t squareOffsets[] = {200, 16584, 32968, 49352, 65736, 82120, 98504};
    ASSERT_EQ(square.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(square[i].offset, squareOffsets[i]);
        EXPECT_EQ(square[i].width, 64 >> i);
    }
    EXPECT_EQ(FileLength(square, 32), 114888u);

    const auto wide = TextureLevelChain(100, 30, 128);
    const std::uint64_t wideOffsets[] = {224, 131296, 196832, 262368, 327904, 393440, 458976, 524512};
    // Sizes are halved rounding up, 25 to 13 and 13 to 7, and stop at 1 in each direction, so the
    // chain goes on until both are 1.
    const std::int32_t widths[] = {100, 50, 25, 13, 7, 4, 2, 1}, heights[] = {30, 15, 8, 4, 2, 1, 1, 1};
    ASSERT_EQ(wide.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(wide[i].offset, wideOffsets[i]);
        EXPECT_EQ(wide[i].width, widths[i]);
        EXPECT_EQ(wide[i].height, heights[i]);
    }
    // 100 columns need two tiles of 64. At 16 bytes a texel a tile is 65536 bytes, so level 1
    // starts at 224 + 2 * 65536 = 131296.
    EXPECT_EQ(wide[0].tileCount, 2);
    EXPECT_EQ(FileLength(wide, 128), 590048u);
    // An image without area has no levels at all.
    EXPECT_TRUE(TextureLevelChain(0, 5, 32).empty());
}

TEST(TextureCacheFile, GeneratesOnceThenReuses)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("wood.png", 100, 30, {10, 20, 30, 255});
    const std::wstring cache = TextureCacheFile::GetFileName(image);
    {
        const LogCapture log;
        TextureCacheFile file;
        // Asserted because the checks below use the header and the tiles.
        ASSERT_TRUE(file.Open(image));
        EXPECT_TRUE(file.Regenerated());
        EXPECT_NE(log.Text().find("Generating new cache file for " + platform::WideToUtf8(image) + "\n"),
                  std::string::npos);
        EXPECT_NE(log.Text().find("Loading texture cache " + platform::WideToUtf8(cache)), std::string::npos);
        EXPECT_EQ(file.GetHeader().bitsPerTexel, 32);
        EXPECT_EQ(file.GetHeader().gamma, 2.2f);
        EXPECT_EQ(folder.Size(cache), FileLength(TextureLevelChain(100, 30, 32), 32));
        // No partly written file may be left beside the finished one.
        EXPECT_FALSE(std::filesystem::exists(folder.Native(cache + L".part")));
        std::vector<Colour8> tile;
        // The arguments are the tile, then the level: this is the second tile of the full-size
        // level, which starts at column 64.
        ASSERT_TRUE(file.ReadTile(1, 0, tile));
        EXPECT_EQ(tile[0], (Colour8{255, 30, 20, 10}));
    }
    const LogCapture log;
    TextureCacheFile again;
    ASSERT_TRUE(again.Open(image));
    EXPECT_FALSE(again.Regenerated());
    EXPECT_FALSE(again.SourceChanged());
    // The whole log is compared, so any extra message, such as one about generating, fails the
    // test.
    EXPECT_EQ(log.Text(), "Loading texture cache " + platform::WideToUtf8(cache) + "\n");
}

TEST(TextureCacheFile, PurgeGammaAndNewerSourcesRegenerate)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("a.png", 8, 8, {1, 2, 3, 4});
    TextureCacheFile first;
    ASSERT_TRUE(first.Open(image));

    PurgeTextureCacheFile(TextureCacheFile::GetFileName(image));
    // Purging leaves the file in place and sets its version to 0, which makes the next open
    // regenerate it.
    EXPECT_EQ(TextureCacheFile::ReadHeaderOnly(TextureCacheFile::GetFileName(image))->version, 0);
    TextureCacheFile purged;
    ASSERT_TRUE(purged.Open(image));
    EXPECT_TRUE(purged.Regenerated());
    // Regenerated and SourceChanged are separate answers: here the cache was stale but the image
    // is the same.
    EXPECT_FALSE(purged.SourceChanged());

    testing_support::UseInputGamma(1.8f);
    TextureCacheFile regamma;
    // The gamma is stored in the header, so a cache made with another input gamma is out of date
    // although the image has not changed.
    ASSERT_TRUE(regamma.Open(image));
    EXPECT_TRUE(regamma.Regenerated());
    EXPECT_FALSE(regamma.SourceChanged());
    EXPECT_EQ(regamma.GetHeader().gamma, 1.8f);

    folder.Touch(image, 10);
    TextureCacheFile newer;
    ASSERT_TRUE(newer.Open(image));
    EXPECT_TRUE(newer.Regenerated());
    EXPECT_TRUE(newer.SourceChanged());

    // A source that has gone: its time counts as 0; the file cannot be made again.
    std::filesystem::remove(folder.Native(image));
    TextureCacheFile gone;
    EXPECT_TRUE(gone.NeedsRebuild(image));
    // A time of 0 is earlier than the stored one and still counts as a change, so the test is not
    // just for a newer source.
    EXPECT_TRUE(gone.SourceChanged());
}

TEST(TextureCacheFile, DamagedFilesAreMadeAgain)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("b.png", 70, 3, {9, 8, 7, 6});
    const std::wstring cache = TextureCacheFile::GetFileName(image);
    // One bad value for each header field: an unknown version, level counts of 0 and 33, a texel
    // size that is neither 32 nor 128 bits, and a width that does not fit the level chain.
    const std::int32_t badVersion = 7, noLevels = 0, tooMany = 33, badBits = 64, lyingWidth = 1000;
    // 2 GiB, far past the end of the file. It is written at byte 56, where the second level's
    // table entry begins with its offset.
    const std::uint64_t lyingOffset = 1u << 31;
    const std::function<void()> damages[] = {
        [&] { std::filesystem::resize_file(folder.Native(cache), 20); },
        [&] { Damage(folder.Native(cache), 0, &badVersion, 4); },
        [&] { Damage(folder.Native(cache), 20, &noLevels, 4); },
        [&] { Damage(folder.Native(cache), 20, &tooMany, 4); },
        [&] { Damage(folder.Native(cache), 24, &badBits, 4); },
        [&] { Damage(folder.Native(cache), 32 + 12, &lyingWidth, 4); },
        [&] { Damage(folder.Native(cache), 32 + 24, &lyingOffset, 8); },
        [&] { std::filesystem::resize_file(folder.Native(cache), folder.Size(cache) - 1); },
        [&] { std::filesystem::resize_file(folder.Native(cache), folder.Size(cache) + 1); },
    };
    TextureCacheFile made;
    ASSERT_TRUE(made.Open(image));
    // Each round ends with a regenerated file of this size, so the next damage starts again from a
    // good one.
    const auto size = folder.Size(cache);
    for (std::size_t i = 0; i < std::size(damages); ++i) {
        damages[i]();
        const LogCapture log;
        TextureCacheFile file;
        ASSERT_TRUE(file.Open(image)) << i;
        EXPECT_TRUE(file.Regenerated()) << i;
        // The log must give damage as the reason, so that a rebuild for another cause does not
        // pass.
        EXPECT_NE(log.Text().find("Damaged texture cache file " + platform::WideToUtf8(cache)), std::string::npos)
            << i << log.Text();
        EXPECT_EQ(folder.Size(cache), size) << i;
    }
    // Damaged, and the source cannot be read any more: no cache file.
    Damage(folder.Native(cache), 0, &badVersion, 4);
    std::filesystem::remove(folder.Native(image));
    TextureCacheFile missing;
    // With the source gone nothing can be rebuilt, so opening fails and no levels of the damaged
    // file may remain.
    EXPECT_FALSE(missing.Open(image));
    EXPECT_TRUE(missing.GetLevels().empty());
}

TEST(TextureCacheFile, CacheFilesAndSourcesThatAreNotFilesAreRefusedWithoutWaiting)
{
    const TextureFolder folder;
    const testing_support::ScratchFolder scratch;
    // The size passed is 64 GiB, so a reader that trusts a file's length would try to take in far
    // too much.
    for (const auto& c : testing_support::NotAFileCases(scratch, std::uint64_t{1} << 36)) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(TextureCacheFile().ReadHeader(c.path.wstring()));
        // ReadHeaderOnly is only required to refuse what is not a regular file; ReadHeader has to
        // refuse every case.
        if (!std::filesystem::is_regular_file(c.path)) {
            EXPECT_FALSE(TextureCacheFile::ReadHeaderOnly(c.path.wstring()));
        }
        // As a texture's source: no cache file, and the reason on the log.
        const LogCapture log;
        EXPECT_FALSE(TextureCacheFile().Open(c.path.wstring()));
        EXPECT_NE(log.Text().find("An error occured while reading: [" + c.path.string() + "]"), std::string::npos)
            << log.Text();
    }
}

TEST(TextureCacheFile, TilesCutShortOrUnreadable)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("c.png", 64, 64, {9, 8, 7, 6});
    TextureCacheFile file;
    ASSERT_TRUE(file.Open(image));
    const std::wstring cache = file.GetPath();
    // Seven levels give a table of 200 bytes, so 100 bytes or 25 texels of the first tile remain.
    // The file is cut while it is open.
    std::filesystem::resize_file(folder.Native(cache), 200 + 100);
    const LogCapture log;
    std::vector<Colour8> tile;
    EXPECT_FALSE(file.ReadTile(0, 0, tile));
    EXPECT_EQ(log.Text(), "Error reading texture cache: Failed to read " + platform::WideToUtf8(cache) + "\n");
    // A failed read still delivers a tile of full size, so callers can index it without checking.
    EXPECT_EQ(tile.size(), kTileTexels);
    EXPECT_EQ(tile[0], (Colour8{6, 7, 8, 9})); // the bytes that were there
    // Texel 4000 lies beyond the 25 that were read and must be zero, not left over from an earlier
    // tile.
    EXPECT_EQ(tile[4000], Colour8{});
    // Nothing is read outside the table.
    EXPECT_FALSE(file.ReadTile(1, 0, tile));
    // A 64 x 64 image has levels 0 to 6.
    EXPECT_FALSE(file.ReadTile(0, 7, tile));
    std::vector<Colour> wrongKind;
    // The file holds 32-bit texels, so reading them as float colours is refused.
    EXPECT_FALSE(file.ReadTile(0, 0, wrongKind));
}

TEST(TextureCacheFile, ImagesThatCannotBeUsedLeaveNoFile)
{
    const TextureFolder folder;
    const LogCapture log;
    const std::wstring notAnImage = folder.Path("text.png");
    std::ofstream(folder.Native(notAnImage)) << "no pixels here";
    TextureCacheFile file;
    EXPECT_FALSE(file.Open(notAnImage));
    // Regenerated tells that a new file was attempted, not that it succeeded.
    EXPECT_TRUE(file.Regenerated());
    EXPECT_FALSE(std::filesystem::exists(folder.Native(TextureCacheFile::GetFileName(notAnImage))));

    // A cache folder that cannot be made.
    const std::wstring image = folder.WriteUniformPng("d.png", 4, 4, {1, 1, 1, 1});
    // d.png is a regular file, so no folder can be created beneath it.
    SetTextureCacheFolder(folder.Path("d.png") + L"/inside/");
    const LogCapture failing;
    EXPECT_FALSE(TextureCacheFile().Open(image));
    EXPECT_NE(failing.Text().find("Caught exception while generating cache file: Unable to create or write to "
                                  "texture cache file\nTrying to continue...render may not appear as expected\n"),
              std::string::npos);
}

TEST(TextureCacheFile, FloatAndGreyImagesMakeFloatFiles)
{
    const TextureFolder folder;
    TextureCacheFile rgba;
    ASSERT_TRUE(rgba.Open(folder.WriteFloatTiff("f.tif", FIT_RGBAF, 3, 2, 0.8f)));
    EXPECT_EQ(rgba.GetHeader().bitsPerTexel, 128);
    std::vector<Colour> tile;
    ASSERT_TRUE(rgba.ReadTile(0, 0, tile));
    // Rows in a tile are 64 texels apart whatever the image width, so 65 is row 1, column 1.
    EXPECT_EQ(tile[65], Colour(0.8f, 0.4f, 0.2f, 0.5f));
    TextureCacheFile grey;
    ASSERT_TRUE(grey.Open(folder.WriteFloatTiff("g.tif", FIT_FLOAT, 3, 2, 0.25f)));
    EXPECT_EQ(grey.GetHeader().bitsPerTexel, 128);
    ASSERT_TRUE(grey.ReadTile(0, 0, tile));
    // A single grey channel is spread as Colour(0.25f) would be.
    EXPECT_EQ(tile[1], Colour(0.25f));
    TextureCacheFile grey16;
    ASSERT_TRUE(grey16.Open(folder.WriteFloatTiff("h.tif", FIT_UINT16, 3, 2, 0.2f)));
    EXPECT_EQ(grey16.GetHeader().bitsPerTexel, 128);
    ASSERT_TRUE(grey16.ReadTile(0, 0, tile));
    // 0.2 * 65535 is 13107, so this is the stored 16-bit value mapped to 0..1 without rounding
    // error from the fixture.
    EXPECT_FLOAT_EQ(tile[64].g, 13107.0f / 65535.0f);
    EXPECT_EQ(tile[64].a, 1.0f);
}

TEST(WriteBuffer, KeepsTileOrderUnderBackPressureAndReportsFailedWrites)
{
    const TextureFolder folder;
    const std::filesystem::path out = folder.Native(folder.Path("tiles.bin"));
    {
        // 3 * 4096 * 4 bytes is room for three tiles, far fewer than the 40 pushed.
        WriteBuffer<std::uint32_t> buffer(out, 3 * 4096 * 4); // the producer waits past three tiles
        std::vector<std::uint32_t> tile(4096);
        for (std::uint32_t i = 0; i < 40; ++i) {
            // The same vector is refilled after each Push, so the buffer has to keep its own copy
            // of a tile still waiting to be written.
            std::fill(tile.begin(), tile.end(), i);
            buffer.Push(tile);
        }
        buffer.Finish();
    }
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint32_t> all(40 * 4096);
    in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(all.size() * 4));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(all.size() * 4));
    // Each tile is filled with its own number, so one texel from each is enough to show a lost or
    // swapped tile.
    for (std::uint32_t i = 0; i < 40; ++i)
        ASSERT_EQ(all[i * 4096 + 17], i);

    // On Linux every write to /dev/full fails as if the disk were full.
    WriteBuffer<std::uint32_t> full("/dev/full", 4096 * 4);
    const std::vector<std::uint32_t> tile(4096, 1);
    // The error may surface in a later Push or only in Finish, so both are inside the expected
    // throw.
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i)
                full.Push(tile);
            full.Finish();
        },
        TextureCacheException);
}

TEST(TextureCacheFile, ASourceThatCannotBeNamedExactlyMakesNoCache)
{
    const TextureFolder folder;
    // A lossy conversion of the source's name would find this image.
    const std::wstring lossy = folder.WriteUniformPng("wood\xEF\xBF\xBD.png", 4, 4, {10, 20, 30, 255});
    // 0xD800 alone is half a surrogate pair and has no UTF-8 form. A lossy conversion would put
    // U+FFFD in its place, whose bytes are EF BF BD.
    const std::wstring source = folder.Path("wood") + static_cast<wchar_t>(0xD800) + L".png";
    const LogCapture log;
    TextureCacheFile file;
    EXPECT_FALSE(file.Open(source));
    // The log may show the replaced name, but the image that really has that name must not be
    // opened for it.
    EXPECT_NE(log.Text().find("wood\xEF\xBF\xBD.png\": it is not valid Unicode\n"), std::string::npos) << log.Text();
    EXPECT_FALSE(std::filesystem::exists(folder.Native(TextureCacheFile::GetFileName(source))));
    EXPECT_FALSE(std::filesystem::exists(folder.Native(TextureCacheFile::GetFileName(source) + L".part")));
}
