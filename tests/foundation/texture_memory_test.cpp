/*
 * Covers the accounting of texture memory and the purge that frees blocks not used recently.
 * Purging runs at three levels: one table of block slots, the levels of a texture looked up by
 * name in a registry, and the texture maps among a scene's nodes. Each level returns how many
 * blocks remain, not how many were freed, and the scene level keeps 8-bit and float blocks apart.
 * Small fakes supply the blocks, levels and nodes.
 */
#include "foundation/TextureBlockPurge.h"
#include "foundation/TextureMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Orvex;

TEST(TextureMemoryMegabytes, TruncatesEachKindSeparately)
{
    struct Case {
        TextureBlockCounts counts;
        std::uint64_t megabytes;
    };
    // 64 byte blocks or 16 float blocks make a megabyte. For {1000, 100} that is 15 + 6 = 21. The
    // pair {63, 15} shows the separate rounding: together it comes to about 1.9 MB, yet each part
    // truncates to 0.
    const Case cases[] = {
        {{1000, 100}, 21},
        {{63, 15}, 0},
        {{64, 16}, 2},
        {{300000, 0}, 4687}, // more than 4 GiB of 8-bit blocks
        {{0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFFull / 64 + 0xFFFFFFFFull / 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureMemoryMegabytes(c.counts), c.megabytes) << c.counts.byteBlocks << " " << c.counts.floatBlocks;
}

TEST(TextureMemoryCounters, StartAtZeroAndHoldTheLastStore)
{
    TextureMemoryCounters& counters = GetTextureMemoryCounters();
    EXPECT_EQ(counters.Load(), (TextureBlockCounts{0, 0}));
    counters.Store({7, 9});
    // Fetching the counters again must show the stored value, as every caller shares one set.
    EXPECT_EQ(GetTextureMemoryCounters().Load(), (TextureBlockCounts{7, 9}));
    // Puts the shared counters back to zero, so that repeating the test in the same process still
    // passes its first check.
    counters.Store({});
}

struct Block {
    std::uint32_t lastUse = 0;
    std::vector<unsigned char> texels = std::vector<unsigned char>(64);
};

// A block table as the texture cache keeps one: owning slots with one mutex each.
struct Level {
    // Each non-null pointer owns its block; null means that no block is resident.
    std::vector<std::atomic<Block*>> slots;
    std::vector<std::mutex> locks;

    // Both vectors get their final size here, because atomics and mutexes cannot be moved and the
    // vectors therefore cannot grow.
    explicit Level(const std::vector<int>& stamps) : slots(stamps.size()), locks(stamps.size())
    {
        for (std::size_t i = 0; i < stamps.size(); ++i)
            if (stamps[i] >= 0)
                slots[i].store(std::make_unique<Block>(Block{static_cast<std::uint32_t>(stamps[i])}).release());
    }
    // Frees the blocks that no purge removed. Purged slots hold null, for which the reset does
    // nothing.
    ~Level()
    {
        for (auto& slot : slots)
            std::unique_ptr<Block>(slot.load()).reset();
    }

    std::uint32_t PurgeBlocks(std::uint32_t threshold) { return PurgeBlockSlots<Block>(slots, locks, threshold); }

    std::vector<bool> Resident() const
    {
        std::vector<bool> resident;
        for (const auto& slot : slots)
            resident.push_back(slot.load() != nullptr);
        return resident;
    }
};

TEST(PurgeBlockSlots, FreesBlocksUsedBeforeTheThreshold)
{
    // -1 marks a slot without a block.
    Level level({3, 5, -1, 4, 6, 0});
    // Stamps 3, 4 and 0 lie below 5 and are freed. A stamp equal to the threshold survives, so 5
    // and 6 remain and the count is 2.
    EXPECT_EQ(level.PurgeBlocks(5), 2u);
    EXPECT_EQ(level.Resident(), (std::vector<bool>{false, true, false, false, true, false}));
    // A second purge finds the survivors again.
    EXPECT_EQ(level.PurgeBlocks(5), 2u);
    // No unsigned stamp is below 0, so this purge only counts; a threshold of 7 then frees both
    // survivors.
    EXPECT_EQ(level.PurgeBlocks(0), 2u);
    EXPECT_EQ(level.PurgeBlocks(7), 0u);
}

TEST(PurgeBlockSlots, ComparesStampsUnsigned)
{
    // Read as signed, the threshold 0x80000000 would be negative and both blocks would survive.
    // Unsigned, both stamps are below it.
    Level level({0, static_cast<int>(0x7FFFFFFF)});
    EXPECT_EQ(level.PurgeBlocks(0x80000000u), 0u);
}

using Levels = std::vector<std::shared_ptr<Level>>;
using Registry = std::map<std::wstring, std::weak_ptr<Levels>>;

TEST(PurgeRegisteredTexture, SumsTheLevelsOfALiveTexture)
{
    std::mutex lock;
    Registry registry;
    const auto levels = std::make_shared<Levels>();
    levels->push_back(std::make_shared<Level>(std::vector<int>{9, 1, 9}));
    levels->push_back(std::make_shared<Level>(std::vector<int>{9}));
    registry[L"wood.png"] = levels;

    // The first level keeps its two blocks stamped 9 and the second keeps one, which makes 3.
    EXPECT_EQ(PurgeRegisteredTexture(lock, registry, std::wstring(L"wood.png"), 5), 3u);
    EXPECT_EQ((*levels)[0]->Resident(), (std::vector<bool>{true, false, true}));
    // The registry's lock is free again afterwards.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(PurgeRegisteredTexture, UnknownOrExpiredTexturesContributeNothing)
{
    std::mutex lock;
    Registry registry;
    const auto held = std::make_shared<Levels>(Levels{std::make_shared<Level>(std::vector<int>{1})});
    registry[L"held.png"] = held;
    // The registry holds only a weak reference, and the sole owner dies at the end of this
    // statement. The key stays behind with an expired texture.
    registry[L"gone.png"] = std::make_shared<Levels>(Levels{std::make_shared<Level>(std::vector<int>{9})});

    EXPECT_EQ(PurgeRegisteredTexture(lock, registry, std::wstring(L"gone.png"), 5), 0u);
    // Keys match exactly: no prefix or neighbour is taken.
    EXPECT_EQ(PurgeRegisteredTexture(lock, registry, std::wstring(L"held"), 0), 0u);
    // With threshold 0 a wrongly matched texture would report its one block, so 0 shows that the
    // key with the trailing space was not found.
    EXPECT_EQ(PurgeRegisteredTexture(lock, registry, std::wstring(L"held.png "), 0), 0u);
    EXPECT_EQ((*held)[0]->Resident(), (std::vector<bool>{true}));
}

struct Node {
    // The virtual destructor gives nodes a run-time type, by which texture maps can be told from
    // other nodes.
    virtual ~Node() = default;
};

struct OtherNode : Node {};

struct TextureMap : Node {
    // Decides which of the two counts the surviving blocks are added to.
    bool byteTexels;
    std::shared_ptr<Level> level;
    TextureMap(bool byteTexels_, std::vector<int> stamps)
        : byteTexels(byteTexels_), level(std::make_shared<Level>(stamps))
    {
    }
    bool UsesByteTexels() const { return byteTexels; }
    std::uint32_t PurgeBlocks(std::uint32_t threshold) const { return level->PurgeBlocks(threshold); }
};

TEST(PurgeUnusedTextureBlocks, CountsEachKindAndSkipsOtherNodes)
{
    std::map<std::uint32_t, std::shared_ptr<Node>> nodes;
    nodes[2] = std::make_shared<TextureMap>(true, std::vector<int>{10, 10, 2});
    nodes[3] = std::make_shared<OtherNode>();
    nodes[5] = std::make_shared<TextureMap>(false, std::vector<int>{10, 1});
    nodes[9] = std::make_shared<TextureMap>(true, std::vector<int>{8});
    // Tells the purge how to get from a container element to its node; here the element is a map
    // entry, in the next test a plain shared pointer.
    const auto nodeOf = [](const auto& entry) { return entry.second.get(); };

    // Nodes 2 and 9 hold byte texels and keep 2 + 1 blocks, and node 5 keeps one float block. At
    // threshold 9 the block stamped 8 goes too, which leaves 2 and 1.
    EXPECT_EQ(PurgeUnusedTextureBlocks<TextureMap>(nodes, 5, nodeOf), (TextureBlockCounts{3, 1}));
    EXPECT_EQ(PurgeUnusedTextureBlocks<TextureMap>(nodes, 9, nodeOf), (TextureBlockCounts{2, 1}));
}

TEST(PurgeUnusedTextureBlocks, ASceneWithoutTextureMapsCountsNothing)
{
    const std::vector<std::shared_ptr<Node>> nodes{std::make_shared<OtherNode>(), std::make_shared<OtherNode>()};
    EXPECT_EQ(PurgeUnusedTextureBlocks<TextureMap>(nodes, 5, [](const auto& n) { return n.get(); }),
              (TextureBlockCounts{0, 0}));
}

} // namespace
