#include "lights/LightNodeMakers.h"
#include "lights/PointLight.h"
#include "lights/SpotLight.h"

#include "scene/ApplyFixture.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace SceneTest;

namespace {

I::PointLight PointAt(std::int32_t address, float red = 1.0f)
{
    I::PointLight m;
    m.address = address;
    m.colour = {red, 1, 1, 1};
    return m;
}

// A light that emits nothing, as an emissive mesh without area.
class DarkLight final : public LightNode {
public:
    DarkLight() : LightNode(true, true) {}
    bool EmitsLight() const override { return false; }
    bool EmitsPhotons() const override { return false; }
    bool GenerateLocalLightSamples(TransformedLightSampleReceiver&) const override { return false; }
    std::optional<PhotonRay> GetRandomPhotonRay() const override { return std::nullopt; }
};

class LightMessages : public ApplyTest {
protected:
    LightMessages() { InstallLightNodeMakers(); }

    const std::vector<Light*>& Lights() const { return GetGlobalScene().GetLights(); }
    Light* LightAt(std::int32_t address) const { return dynamic_cast<Light*>(Node(address)); }
    std::int32_t ApplyBits(const I::Subclassable& message)
    {
        ResetChangeKindWord();
        Apply(message);
        return Bits();
    }
};

TEST_F(LightMessages, AParentedLightIsListedUntilItIsUnattachedOrDeleted)
{
    Apply(PointAt(5));
    EXPECT_TRUE(Lights().empty()); // not yet in the tree
    EXPECT_EQ(ApplyBits(Parent(0, 5)), 0x11);
    EXPECT_EQ(Lights(), (std::vector<Light*>{LightAt(5)}));
    EXPECT_EQ(ApplyBits(Parent(1, 5)), 0x11);
    EXPECT_TRUE(Lights().empty());
    EXPECT_EQ(ApplyBits(Parent(0, 5)), 0x11);
    EXPECT_EQ(ApplyBits(Parent(0, 5)), 0); // already there

    Apply(GroupAt(7));
    Apply(Parent(0, 7));
    I::SpotLight spot;
    spot.address = 8;
    Apply(spot);
    Apply(Parent(7, 8));
    EXPECT_EQ(Lights().size(), 2u);
    EXPECT_EQ(ApplyBits(At<I::DeleteNode>(7)) & 0x11, 0x11); // the group takes its light along
    EXPECT_EQ(Lights(), (std::vector<Light*>{LightAt(5)}));
    EXPECT_EQ(Node(8), nullptr);
    EXPECT_FALSE(GetGlobalScene().IsUpToDate()); // a detached light marks the scene changed

    Apply(I::ClearScene{});
    EXPECT_TRUE(Lights().empty());
}

TEST_F(LightMessages, ARepeatedMessageUpdatesInPlaceAnotherClassReplacesInTheList)
{
    Apply(PointAt(5));
    Apply(PointAt(6));
    Apply(Parent(0, 5));
    Apply(Parent(0, 6));
    Light* const first = LightAt(5);

    EXPECT_EQ(ApplyBits(PointAt(5)), 0);
    EXPECT_EQ(ApplyBits(PointAt(5, 2.0f)), 0x02);
    EXPECT_EQ(LightAt(5), first);

    I::SpotLight spot;
    spot.address = 5;
    EXPECT_EQ(ApplyBits(spot) & 0x01, 0x01);
    ASSERT_NE(dynamic_cast<SpotLight*>(Node(5)), nullptr);
    EXPECT_EQ(Lights(), (std::vector<Light*>{LightAt(5), LightAt(6)})); // the same place

    I::Group group = GroupAt(6);
    EXPECT_EQ(ApplyBits(group) & 0x01, 0x01);
    EXPECT_EQ(Lights(), (std::vector<Light*>{LightAt(5)}));
}

TEST_F(LightMessages, MovingALightRestartsAndDiscardsTheGI)
{
    Apply(PointAt(5));
    Apply(Parent(0, 5));
    I::SetTransform move;
    move.address = 5;
    move.transform.rows[3] = {1, 2, 3};
    EXPECT_EQ(ApplyBits(move) & 0x11, 0x11);
    EXPECT_EQ(dynamic_cast<PointLight&>(*Node(5)).GetWorldTransform().forward[9], 1.0f);
}

TEST_F(LightMessages, ALightThatDoesNotEmitIsNeverListed)
{
    table[9] = MakeNode<DarkLight>();
    table.Find(9)->SetAddress(9);
    EXPECT_EQ(ApplyBits(Parent(0, 9)), 0);
    EXPECT_TRUE(Lights().empty());
    EXPECT_EQ(ApplyBits(Parent(1, 9)), 0x11);
}

} // namespace
