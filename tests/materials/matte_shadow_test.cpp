/*
 * Checks a shadow-catching material at three levels: the function that turns received and
 * unshadowed light into a visibility, the shading of a background by that visibility, and the
 * material's answers and updates as a node. Message supplies the settings the material tests start
 * from, and a test that needs others changes fields of its result. Materials are made straight
 * from messages, without a scene around them.
 */
#include "maps/ConstantMap.h"
#include "materials/MatteShadowMaterial.h"
#include "foundation/TraceContext.h"

#include <gtest/gtest.h>

using namespace Orvex;

namespace {

Interface::Materials::MatteShadow Message(bool alphaOne, bool shadowAlpha)
{
    Interface::Materials::MatteShadow m;
    m.opaqueAlpha = alphaOne;
    m.receiveShadows = true;
    m.shadowAlpha = shadowAlpha;
    m.shadowTransparency = 0;
    m.shadowColour = {0, 0, 0, 1};
    return m;
}

} // namespace

TEST(ShadowCatcherVisibility, ReceivedLightTransparencyAndOcclusion)
{
    struct Case {
        float received, unshadowed, transparency, darkening, visibility;
    };
    // The light ratio is capped at 1 (3/2 gives 1), and 0/0 counts as unshadowed. Transparency
    // gives back part of the loss: 1/2 with 0.5 is 0.5 + 0.5 * 0.5 = 0.75. Darkening takes away
    // even in full light: 2/2 with 0.25 is 0.75.
    for (const Case c : {Case{2, 2, 0, 0, 1}, Case{1, 2, 0, 0, 0.5f}, Case{0, 0, 0, 0, 1}, Case{0, 2, 1, 0, 1},
                         Case{0, 2, 0.5f, 0, 0.5f}, Case{1, 2, 0.5f, 0, 0.75f}, Case{2, 2, 0, 0.25f, 0.75f},
                         Case{3, 2, 0, 0, 1}})
        EXPECT_FLOAT_EQ(ShadowCatcherVisibility(c.received, c.unshadowed, c.transparency, c.darkening), c.visibility)
            << c.received << "/" << c.unshadowed << " t " << c.transparency << " d " << c.darkening;
}

TEST(MatteShadowMaterial, ShadesTheBackgroundTowardsTheShadowColour)
{
    const Colour background{0.8f, 0.6f, 0.4f, 0};
    const auto shadowAlpha = MakeNode<MatteShadowMaterial>(Message(false, true));
    EXPECT_EQ(shadowAlpha->Shade(background, 1.0f), Colour(0.8f, 0.6f, 0.4f, 0));
    const Colour half = shadowAlpha->Shade(background, 0.5f);
    EXPECT_FLOAT_EQ(half.r, 0.4f);
    EXPECT_FLOAT_EQ(half.b, 0.2f);
    EXPECT_FLOAT_EQ(half.a, 0.5f);
    // Opaque alpha wins over shadow alpha when both are set; with neither, the background's alpha
    // of 0 stays.
    EXPECT_EQ(MakeNode<MatteShadowMaterial>(Message(true, true))->Shade(background, 0.5f).a, 1.0f);
    EXPECT_EQ(MakeNode<MatteShadowMaterial>(Message(false, false))->Shade(background, 0.5f).a, 0.0f);
    Interface::Materials::MatteShadow tinted = Message(false, true);
    // At visibility 0 blue comes out as the full 1.0, so the shadow colour's alpha of 0.1 does not
    // weaken it.
    tinted.shadowColour = {0, 0, 1, 0.1f};
    EXPECT_FLOAT_EQ(MakeNode<MatteShadowMaterial>(tinted)->Shade(background, 0.0f).b, 1.0f);
}

TEST(MatteShadowMaterial, AnswersAsAnInvisibleOcclusionDependentSurface)
{
    const auto catcher = MakeNode<MatteShadowMaterial>(Message(false, true));
    EXPECT_TRUE(catcher->DependsOnOcclusionAmount());
    EXPECT_FALSE(catcher->CastsShadows());
    EXPECT_EQ(catcher->GetMapCount(), 1u);
    const auto map = MakeNode<ConstantMap>(Colour(0.5f));
    EXPECT_EQ(catcher->SetMap(0, {map.Get(), 1.0f}), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<ConstantMap>(Colour(0.6f))), SceneChangeInvalidation::SceneChanged);

    TraceContext context;
    PhotonRay photon({0, 0, 0}, {0, 0, 1}, nullptr, 1.0f, {}, 0, 0.0f);
    context.currentRay = &photon;
    EXPECT_EQ(catcher->CreateSample(context), nullptr);
}

TEST(MatteShadowMaterial, UpdateExchangesItsSettings)
{
    const auto catcher = MakeNode<MatteShadowMaterial>(Message(false, true));
    EXPECT_EQ(catcher->UpdateFromMessage(*MakeNode<MatteShadowMaterial>(Message(false, true))),
              SceneChangeInvalidation{});
    Interface::Materials::MatteShadow changed = Message(true, true);
    changed.shadowTransparency = 0.5f;
    const auto incoming = MakeNode<MatteShadowMaterial>(changed);
    EXPECT_EQ(catcher->UpdateFromMessage(*incoming), SceneChangeInvalidation::SceneChanged);
    EXPECT_TRUE(catcher->AlphaOne());
    EXPECT_EQ(catcher->GetShadowTransparency(), 0.5f);
    // The update swaps settings, so the incoming node now holds the old ones and cannot serve as
    // the expected value afterwards.
    EXPECT_FALSE(incoming->AlphaOne());
}
