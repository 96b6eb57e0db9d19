/*
 * CheckerWeight is tested alone first, then through CheckerMap, where weight 0 shows the first
 * colour and weight 1 the second. The remaining tests cover rejected lookups, maps in the slots
 * and the exchange on update.
 */
#include "maps/CheckerMap.h"
#include "maps/ConstantMap.h"
#include "MapTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Orvex;
using testing_support::AtUV;

namespace {

// The colours differ in alpha as well as hue, so a result shows which of them supplied its alpha.
Interface::Maps::Checker Message(float softness)
{
    Interface::Maps::Checker m;
    m.colour1 = {1, 0, 0, 1};
    m.colour2 = {0, 0, 1, 0.5f};
    m.softness = softness;
    m.mapCommon.transformAboutOrigin = 1;
    return m;
}

} // namespace

TEST(CheckerWeight, PlainAndFilteredEdges)
{
    struct Case {
        float u, v, softness, weight;
    };
    // The weight is 1 where u and v lie in the same half and 0 where they differ. Without
    // softness, u = 0.5 still counts as the lower half; with softness 0.25 the same point gives
    // 0.5. A softness of 2 levels the pattern to 0.5 at both points tried.
    for (const Case c : {Case{0.25f, 0.25f, 0, 1}, Case{0.75f, 0.75f, 0, 1}, Case{0.75f, 0.25f, 0, 0},
                         Case{0.25f, 0.75f, 0, 0}, Case{0.5f, 0.25f, 0, 1}, Case{0.5f, 0.25f, 0.25f, 0.5f},
                         Case{0.75f, 0.5f, 0.25f, 0.5f}, Case{0.1f, 0.3f, 2, 0.5f}, Case{0.9f, 0.6f, 2, 0.5f},
                         Case{0.25f, 0.25f, 0.1f, 1}}) {
        EXPECT_FLOAT_EQ(CheckerWeight(c.u, c.v, 0, 0, c.softness), c.weight) << c.u << " " << c.v << " " << c.softness;
    }
    // A NaN footprint must not spread into the weight: the result equals that of a zero footprint.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(CheckerWeight(0.25f, 0.25f, nan, nan, 0), 1.0f);
}

TEST(CheckerMap, BlendsTheTwoColoursWithTheAlphaOfTheSecond)
{
    const auto map = MakeNode<CheckerMap>(Message(0.25f));
    EXPECT_EQ(map->GetColour(AtUV(0.25f, 0.75f)), Colour(1, 0, 0, 1));
    EXPECT_EQ(map->GetColour(AtUV(0.25f, 0.25f)), Colour(0, 0, 1, 0.5f));
    // The weight is 0.5 here, so the colours average, but alpha is 0.5 as in the second colour,
    // not the mean 0.75.
    EXPECT_EQ(map->GetColour(AtUV(0.5f, 0.25f)), Colour(0.5f, 0, 0.5f, 0.5f));
}

TEST(CheckerMap, OutsideTheUnitWithoutRepetitionIsTransparentBlack)
{
    const auto map = MakeNode<CheckerMap>(Message(0));
    // Slot 0 is filled so that a rejected lookup that still reached the slot would return 0.3 grey
    // instead of transparent black.
    const auto input = MakeNode<ConstantMap>(Colour(0.3f));
    map->SetMap(0, {input.Get(), 1.0f});
    EXPECT_EQ(map->GetColour(AtUV(1.5f, 0.25f)), Colour(0, 0, 0, 0));
}

TEST(CheckerMap, SlotMapsReplaceTheColoursWhateverTheirAmount)
{
    const auto map = MakeNode<CheckerMap>(Message(0));
    const auto input = MakeNode<ConstantMap>(Colour(0.3f));
    // An amount of 0 does not switch the slot off. It replaces the first colour only, so the point
    // with weight 1 keeps the second.
    map->SetMap(0, {input.Get(), 0.0f});
    EXPECT_EQ(map->GetColour(AtUV(0.75f, 0.25f)), Colour(0.3f));
    EXPECT_EQ(map->GetColour(AtUV(0.25f, 0.25f)), Colour(0, 0, 1, 0.5f));
}

TEST(CheckerMap, UpdateExchangesColoursAndSoftness)
{
    const auto map = MakeNode<CheckerMap>(Message(0));
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<CheckerMap>(Message(0))), SceneChangeInvalidation{});
    Interface::Maps::Checker changed = Message(0);
    changed.colour1 = {0, 1, 0, 1};
    // The incoming node is kept in a variable because the update swaps values: afterwards it must
    // hold the old red.
    const auto incoming = MakeNode<CheckerMap>(changed);
    map->UpdateFromMessage(*incoming);
    EXPECT_EQ(map->GetColour(AtUV(0.75f, 0.25f)), Colour(0, 1, 0, 1));
    EXPECT_EQ(incoming->GetColour(AtUV(0.75f, 0.25f)), Colour(1, 0, 0, 1));
}
