/*
 * Covers how holders keep maps in numbered slots and how a map's change travels back to them.
 * Updating a map notifies the slots that hold it, the holder records the slot number and its
 * answer becomes the result of the update; a combining map passes the change on to its own
 * holders. The tests also cover lifetime, replacement of a map by one of another type, and the
 * helpers that find maps and holders among plain scene nodes. The recorded changes are cleared
 * after setup, since SetMap reports too.
 */
#include "maps/CheckerMap.h"
#include "maps/ConstantMap.h"
#include "maps/MapLayerOperations.h"
#include "MapTestSupport.h"

#include <gtest/gtest.h>

using namespace Orvex;
using testing_support::CountingHolder;

namespace {

// Re-sends the map with another colour, so that it announces a change.
SceneChangeInvalidation ChangeColour(ColourMap2D& map, float grey)
{
    // The temporary node only carries the new colour. The returned flags come from the holders, so
    // they are empty when nothing holds the map.
    return map.UpdateFromMessage(*MakeNode<ConstantMap>(Colour(grey)));
}

// Counts its destructions.
struct CountedMap final : ColourMap2D {
    explicit CountedMap(int& deaths) : deaths_(deaths) {}
    ~CountedMap() override { ++deaths_; }
    Colour GetColour(const ShadingContext&) const override { return {}; }
    int& deaths_;
};

} // namespace

TEST(MapHolder, SetMapReportsOnlyRealChanges)
{
    const auto map = MakeNode<ConstantMap>(Colour(0.5f));
    CountingHolder holder;
    EXPECT_EQ(holder.GetMapCount(), 2u);
    EXPECT_EQ(holder.GetMap(1).map, nullptr);
    EXPECT_EQ(holder.GetMap(1).amount, 0.0f);

    EXPECT_EQ(holder.SetMap(1, {map.Get(), 0.5f}), SceneChangeInvalidation::SceneChanged);
    // Setting the same map with the same amount again must be silent, which is why changes still
    // holds a single entry.
    EXPECT_EQ(holder.SetMap(1, {map.Get(), 0.5f}), SceneChangeInvalidation{});
    EXPECT_EQ(holder.changes, std::vector<std::uint32_t>{1});
    // A new amount keeps the connection.
    EXPECT_EQ(holder.SetMap(1, {map.Get(), 0.25f}), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(holder.GetMap(1).amount, 0.25f);
    holder.changes.clear();
    EXPECT_EQ(ChangeColour(*map, 0.7f), SceneChangeInvalidation::SceneChanged);
    // A single entry shows that changing the amount did not connect the slot a second time.
    EXPECT_EQ(holder.changes, std::vector<std::uint32_t>{1});
}

TEST(MapHolder, OneMapInTwoSlotsReportsBothAndAReplacedMapIsForgotten)
{
    const auto a = MakeNode<ConstantMap>(Colour(0.1f));
    const auto b = MakeNode<ConstantMap>(Colour(0.2f));
    CountingHolder holder;
    holder.SetMap(0, {a.Get(), 1.0f});
    holder.SetMap(1, {a.Get(), 1.0f});
    holder.changes.clear();
    ChangeColour(*a, 0.3f);
    // A map in two slots reports once for each slot, in slot order.
    EXPECT_EQ(holder.changes, (std::vector<std::uint32_t>{0, 1}));

    holder.SetMap(0, {b.Get(), 1.0f});
    holder.SetMap(1, {nullptr, 1.0f}); // empties the slot
    // The amount given was 1, but a slot without a map has no effect whatever its amount.
    EXPECT_EQ(holder.GetMap(1).EffectiveAmount(), 0.0f);
    holder.changes.clear();
    // Both slots have let go of a, so its change reaches nobody; a connection left behind would
    // show up here.
    EXPECT_EQ(ChangeColour(*a, 0.4f), SceneChangeInvalidation{});
    EXPECT_TRUE(holder.changes.empty());
    ChangeColour(*b, 0.4f);
    EXPECT_EQ(holder.changes, std::vector<std::uint32_t>{0});
}

TEST(MapHolder, SlotsBeyondTheCountThrowBeforeAnyChange)
{
    const auto map = MakeNode<ConstantMap>(Colour(0.5f));
    CountingHolder holder;
    try {
        // The holder has two slots, so 2 is the first invalid index.
        holder.SetMap(2, {map.Get(), 1.0f});
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "array<>: index out of range");
    }
    EXPECT_THROW(holder.GetMap(2), std::out_of_range);
    // The index has to be checked before anything is connected or reported.
    EXPECT_TRUE(holder.changes.empty());
    EXPECT_EQ(MapHolderImpl<Interface::Materials::Kiv>::kSlotCount, 28u);
    EXPECT_EQ(MapHolderImpl<Interface::Maps::Mix>::kSlotCount, 3u);
}

TEST(MapHolder, TheLastStrongReferenceDestroysTheMap)
{
    // Declared before the holder so that it is destroyed after it; a map still held at the end
    // could otherwise count into a dead variable.
    int deaths = 0;
    CountingHolder holder;
    {
        const auto map = MakeNode<CountedMap>(deaths);
        holder.SetMap(0, {map.Get(), 1.0f});
    }
    // The local reference ended with the block, so the slot alone keeps the map alive.
    EXPECT_EQ(deaths, 0);
    holder.SetMap(0, {nullptr, 0.0f});
    EXPECT_EQ(deaths, 1);
}

TEST(MapHolder, FollowsAMapReplacedInItsRing)
{
    // The node table's entry and the slot share the map's ring.
    SceneNodeRef<SceneNode> entry(MakeNode<ConstantMap>(Colour(0.1f)));
    CountingHolder holder;
    // The downcast is valid because the entry was made from a ConstantMap.
    holder.SetMap(0, {static_cast<ColourMap2D*>(entry.Get()), 1.0f});
    auto checker = MakeNode<CheckerMap>(Interface::Maps::Checker{});
    CheckerMap* const next = checker.Get();
    // The update brings a node of another type, so the references to the old map are moved to the
    // new node instead of its values being copied.
    EXPECT_EQ(entry->UpdateFromMessage(*next), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(holder.GetMap(0).map, next);
    holder.changes.clear();
    Interface::Maps::Checker resent;
    resent.softness = 0.5f;
    // The replacement must have taken over the connection to the holder, or its own later change
    // would not reach slot 0.
    EXPECT_EQ(next->UpdateFromMessage(*MakeNode<CheckerMap>(resent)), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(holder.changes, std::vector<std::uint32_t>{0});
}

TEST(MapHolder, ChangesTravelUpAChainOfCombiningMaps)
{
    const auto leaf = MakeNode<ConstantMap>(Colour(0.1f));
    const auto checker = MakeNode<CheckerMap>(Interface::Maps::Checker{});
    checker->SetMap(1, {leaf.Get(), 1.0f});
    // No holder at the end of the chain: nothing to restart.
    EXPECT_EQ(ChangeColour(*leaf, 0.2f), SceneChangeInvalidation{});
    CountingHolder material;
    // An answer other than SceneChanged shows that the result comes from the holder at the end of
    // the chain.
    material.answer = SceneChangeInvalidation::LightingChanged;
    material.SetMap(0, {checker.Get(), 1.0f});
    material.changes.clear();
    EXPECT_EQ(ChangeColour(*leaf, 0.3f), SceneChangeInvalidation::LightingChanged);
    // The slot reported is the material's own slot 0, not slot 1 of the checker where the leaf
    // sits.
    EXPECT_EQ(material.changes, std::vector<std::uint32_t>{0});
}

TEST(MapLayerOperations, FindMapsAndHolders)
{
    const auto map = MakeNode<ConstantMap>(Colour(0.5f));
    const auto checker = MakeNode<CheckerMap>(Interface::Maps::Checker{});
    SceneNode plain;
    EXPECT_EQ(AsColourMap(*map), map.Get());
    EXPECT_EQ(AsColourMap(plain), nullptr);
    EXPECT_FALSE(SetHolderMap(plain, 0, map.Get(), 1.0f).has_value());
    // A constant map is a map but has no slots, so it is refused just like a plain node.
    EXPECT_FALSE(SetHolderMap(*map, 0, map.Get(), 1.0f).has_value());
    // The checker's holders are none, so its own change reports 0.
    EXPECT_EQ(SetHolderMap(*checker, 1, map.Get(), 1.0f), std::optional<SceneChangeInvalidation>(0));
    EXPECT_EQ(checker->GetMap(1).map, map.Get());
    // A holder with a bad slot throws; the empty result is kept for nodes that hold no maps.
    EXPECT_THROW(SetHolderMap(*checker, 2, map.Get(), 1.0f), std::out_of_range);
}
