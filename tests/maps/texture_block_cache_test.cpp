/*
 * Covers loading texture blocks on demand, sharing them between maps and freeing them by age. A
 * level reads a block from its cache file on first use and stamps it with a global use counter; a
 * purge frees blocks whose stamp is too old and advances the counter. Registries, one for each
 * texel type, give maps of the same path one common set of levels. The counter outlives a test, so
 * the purge test sets it to 0 before and after its work.
 */
#include "maps/TextureBlockCache.h"
#include "maps/TextureMap2D.h"
#include "maps/TexturePurge.h"
#include "scene/NodeTable.h"
#include "TextureFixtures.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace Orvex;
using testing_support::TextureFolder;

namespace {

std::shared_ptr<const TextureCacheFile> OpenFile(const std::wstring& image)
{
    auto file = std::make_shared<TextureCacheFile>();
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded
    // and the file is returned all the same.
    EXPECT_TRUE(file->Open(image));
    return file;
}

Interface::Maps::Texture2D TextureMessage(const std::wstring& path)
{
    Interface::Maps::Texture2D m;
    m.fileName = path;
    return m;
}

} // namespace

TEST(TextureBlockCache, TwoThreadsLoadOneBlockOnce)
{
    const TextureFolder folder;
    // Blocks are 64 texels wide, so 65 columns need two; block 1 holds only the last column.
    const auto file = OpenFile(folder.WriteUniformPng("a.png", 65, 1, {5, 6, 7, 8}));
    const Mipmap<Colour8> level(file, 0);
    EXPECT_EQ(level.TilesAcross(), 2u);
    EXPECT_EQ(level.TilesDown(), 1u);
    const Mipmap<Colour8>::Block* seen[2] = {};
    // The barrier releases both threads together, to make them ask for the block while it is not
    // loaded yet.
    std::barrier start(2);
    std::thread other([&] {
        start.arrive_and_wait();
        seen[1] = level.FetchBlock(1, 0);
    });
    start.arrive_and_wait();
    seen[0] = level.FetchBlock(1, 0);
    // The join must come before seen[1] is read; until then the other thread may still be writing
    // it.
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    // The image was written as 5, 6, 7, 8, and Colour8 lists the channels in the reverse order.
    EXPECT_EQ(seen[0]->texels[0], (Colour8{8, 7, 6, 5})); // column 64 is texel 0 of block 1
    EXPECT_EQ(level.FetchTexel(64, 0), (Colour8{8, 7, 6, 5}));
    try {
        level.FetchBlock(2, 0);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Invalid texture cache block");
    }
}

TEST(TextureBlockCache, LevelsWithoutAFileAreOneTransparentTexel)
{
    const Mipmap<Colour8> bytes;
    const Mipmap<Colour> floats;
    EXPECT_EQ(bytes.Width(), 1u);
    EXPECT_EQ(bytes.FetchTexel(0, 0), Colour8{});
    EXPECT_EQ(floats.FetchTexel(0, 0), Colour(0, 0, 0, 0));
    // 4095 is the last texel of a 64 x 64 block, so even a level without a file has a full block
    // behind it.
    EXPECT_EQ(floats.FetchBlock(0, 0)->texels[4095], Colour(0, 0, 0, 0));
}

TEST(TextureBlockCache, PurgeFreesBlocksByAge)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("p.png", 130, 10, {1, 2, 3, 4});
    NodeTable nodes;
    nodes[7] = MakeNode<TextureMap2D>(TextureMessage(image));
    const auto* map = static_cast<const TextureMap2D*>(nodes.Find(7));
    const Mipmap<Colour8>& top = *(*map->GetByteLevels())[0];
    TextureUseCounter().store(0);
    top.FetchBlock(0, 0); // stamp 0
    // Each purge adds 1 to the counter. The block stamped 0 survives the passes at counter 0 to 5,
    // so an age of 5 is still kept.
    for (int pass = 0; pass < 6; ++pass) {
        EXPECT_EQ(PurgeUnusedTextureBlocks(nodes), TextureBlockCounts{}) << pass; // counter 0 .. 5
        EXPECT_TRUE(top.IsResident(0));
    }
    top.FetchBlock(1, 0); // stamp 6
    // At counter 6 block 0 has age 6 and is freed, while block 1, fetched just now, has age 0.
    EXPECT_EQ(PurgeUnusedTextureBlocks(nodes), (TextureBlockCounts{1, 0}));
    EXPECT_FALSE(top.IsResident(0));
    EXPECT_TRUE(top.IsResident(1));
    EXPECT_EQ(TextureUseCounter().load(), 7u);
    EXPECT_EQ(GetTextureMemoryCounters().Load(), (TextureBlockCounts{1, 0}));
    // A freed block is read from the file again.
    EXPECT_EQ(top.FetchTexel(0, 0), (Colour8{4, 3, 2, 1}));
    TextureUseCounter().store(0);
}

TEST(TextureRegistry, MapsOfOnePathShareLevelsUntilTheyAreAllGone)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("s.png", 10, 10, {1, 2, 3, 4});
    // A weak pointer, so that the test itself does not keep the levels alive.
    std::weak_ptr<LevelSet<Colour8>> first;
    {
        const auto a = MakeNode<TextureMap2D>(TextureMessage(image));
        const auto b = MakeNode<TextureMap2D>(TextureMessage(image));
        EXPECT_EQ(a->GetByteLevels(), b->GetByteLevels());
        (*a->GetByteLevels())[0]->FetchBlock(0, 0);
        // A block loaded through one map is resident for the other.
        EXPECT_TRUE((*b->GetByteLevels())[0]->IsResident(0));
        first = a->GetByteLevels();
    }
    // The registry must not own the levels, or they would stay in memory after the last map is
    // gone.
    EXPECT_TRUE(first.expired());
    const auto c = MakeNode<TextureMap2D>(TextureMessage(image));
    EXPECT_FALSE((*c->GetByteLevels())[0]->IsResident(0));

    // A regenerated file gives the new map levels of its own; the older map keeps its set.
    folder.Touch(image, 5);
    const auto d = MakeNode<TextureMap2D>(TextureMessage(image));
    EXPECT_NE(c->GetByteLevels(), d->GetByteLevels());
    // No file is passed, so this succeeds only by finding the newest set registered for the path,
    // that of d.
    EXPECT_EQ(TextureRegistry<Colour8>::Instance().GetOrCreate(image, nullptr), d->GetByteLevels());
}

TEST(TextureRegistry, RebindTouchesOnlyTheNewFilesKind)
{
    const TextureFolder folder;
    const std::wstring image = folder.WriteUniformPng("r.png", 4, 4, {1, 2, 3, 4});
    // The float levels come from another image but are registered under the 8-bit image's path,
    // which makes both registries hold an entry for one path.
    const auto floatFile = OpenFile(folder.WriteFloatTiff("r.tif", FIT_RGBAF, 4, 4, 1.0f));
    // Float levels of the same path are alive while its 8-bit map is re-sent.
    const auto floatLevels = TextureRegistry<Colour>::Instance().Create(image, floatFile);
    SceneNodeRef<ColourMap2D> map(MakeNode<TextureMap2D>(TextureMessage(image)));
    // The new time makes the re-sent map regenerate the cache file, which is what triggers the
    // rebinding.
    folder.Touch(image, 5);
    const auto resent = MakeNode<TextureMap2D>(TextureMessage(image));
    EXPECT_EQ(map->UpdateFromMessage(*resent), SceneChangeInvalidation{}); // no holder
    const auto* updated = static_cast<const TextureMap2D*>(map.Get());
    EXPECT_EQ((*updated->GetByteLevels())[0]->File(), updated->GetCacheFile().get());
    // Pointing these levels at the new file would make them read 8-bit tiles as floats.
    EXPECT_EQ((*floatLevels)[0]->File(), floatFile.get());
}
