/*
 * Sends scene messages about lights and checks what they leave behind: the node at an address, the
 * scene's list of lights, the change bits and the log. The fixture installs the light makers
 * first, then each test applies messages in the order a client would, creating nodes before
 * parenting them. Creating a light does not list it; attaching it under the root at address 0
 * does. Tests that look at bits go through ApplyBits, which clears the word beforehand, so a
 * result describes one message only.
 */
#include "lights/LightNodeMakers.h"
#include "lights/PointLight.h"
#include "lights/SpotLight.h"
#include "lights/AreaLightShapes.h"
#include "lights/PortalLight.h"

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

// Counts occurrences that do not overlap, since each search resumes behind the last hit. The part
// must not be empty, or the search would never move on.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class LightMessages : public ApplyTest {
protected:
    // Runs before the test body, so the makers are in place when the first light message is
    // applied.
    LightMessages() { InstallLightNodeMakers(); }

    const std::vector<Light*>& Lights() const { return GetGlobalScene().GetLights(); }
    // Gives null both for an empty address and for a node that is not a light.
    Light* LightAt(std::int32_t address) const { return dynamic_cast<Light*>(Node(address)); }
    std::int32_t ApplyBits(const I::Subclassable& message)
    {
        // Bits gather in one word, so whatever earlier messages set has to be cleared to see the
        // effect of this one.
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
    // Moving the light to parent 1 takes it out of the list just as a deletion would, and reports
    // the same bits as attaching it.
    EXPECT_EQ(ApplyBits(Parent(1, 5)), 0x11);
    EXPECT_TRUE(Lights().empty());
    EXPECT_EQ(ApplyBits(Parent(0, 5)), 0x11);
    EXPECT_EQ(ApplyBits(Parent(0, 5)), 0); // already there

    Apply(GroupAt(7));
    Apply(Parent(0, 7));
    I::SpotLight spot;
    spot.address = 8;
    Apply(spot);
    // The light is attached to a group that already hangs in the tree, so it is listed at once
    // without being a direct child of the root.
    Apply(Parent(7, 8));
    EXPECT_EQ(Lights().size(), 2u);
    // The mask checks that both bits are set and leaves room for others.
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
    // Kept to show by address that the next two messages change this object instead of making a
    // new one.
    Light* const first = LightAt(5);

    EXPECT_EQ(ApplyBits(PointAt(5)), 0);
    EXPECT_EQ(ApplyBits(PointAt(5, 2.0f)), 0x02);
    EXPECT_EQ(LightAt(5), first);

    I::SpotLight spot;
    spot.address = 5;
    EXPECT_EQ(ApplyBits(spot) & 0x01, 0x01);
    ASSERT_NE(dynamic_cast<SpotLight*>(Node(5)), nullptr);
    // The order matters: the new spot light takes the slot of the point light, ahead of 6, and is
    // not appended at the end.
    EXPECT_EQ(Lights(), (std::vector<Light*>{LightAt(5), LightAt(6)})); // the same place

    // A node that is not a light takes over address 6, so the entry has to leave the list or it
    // would point at a light that is gone from that address.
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
    // The transform is twelve numbers in rows of three, so index 9 is the x of the fourth row, the
    // translation.
    EXPECT_EQ(dynamic_cast<PointLight&>(*Node(5)).GetWorldTransform().forward[9], 1.0f);
}

TEST_F(LightMessages, ALightThatDoesNotEmitIsNeverListed)
{
    // There is no message for this test class, so the node is put into the table directly and has
    // to be given its address by hand.
    table[9] = MakeNode<DarkLight>();
    table.Find(9)->SetAddress(9);
    EXPECT_EQ(ApplyBits(Parent(0, 9)), 0);
    EXPECT_TRUE(Lights().empty());
    // Taking it out reports a change although putting it in reported none.
    EXPECT_EQ(ApplyBits(Parent(1, 9)), 0x11);
}

// A mesh cannot be sampled as an emitter: the maker says so once per message and the light
// shines from a point, so no shading point ever asks the mesh shape anything.
TEST_F(LightMessages, AMeshShapedPointOrSpotLightIsRefusedItsShapeAndShinesFromAPoint)
{
    I::Mesh triangle;
    triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.faces = {{0, 1, 2}};
    I::PointLight point = PointAt(5);
    point.shape.value = triangle;
    point.shape.samples = 8;
    I::SpotLight spot;
    spot.address = 6;
    spot.shape.value = triangle;
    Apply(point);
    Apply(spot);
    for (const std::int32_t address : {5, 6}) {
        // The cast to a reference throws if the node is not an area light, so a wrong node cannot
        // slip through as null.
        const auto& light = dynamic_cast<const AreaLight&>(*Node(address));
        ASSERT_NE(dynamic_cast<const SphericalAreaImpl*>(&light.GetShape()), nullptr) << address;
        EXPECT_FALSE(light.GetShape().HasArea());
    }
    const std::string pointLine = "PointLight 5: a mesh emitter shape is not supported; the light shines from a point\n";
    const std::string spotLine = "SpotLight 6: a mesh emitter shape is not supported; the light shines from a point\n";
    EXPECT_EQ(Count(Log(), pointLine), 1u) << Log();
    EXPECT_EQ(Count(Log(), spotLine), 1u) << Log();

    // Sent again, it is the same point light: nothing changed, one more line.
    EXPECT_EQ(ApplyBits(point), 0);
    EXPECT_EQ(Count(Log(), pointLine), 2u);
    // Other shapes are kept and say nothing.
    I::PointLight sphere = PointAt(7);
    sphere.shape.value = 0.5f;
    Apply(sphere);
    EXPECT_TRUE(dynamic_cast<const AreaLight&>(*Node(7)).GetShape().HasArea());
    EXPECT_EQ(Log().find("PointLight 7"), std::string::npos);
}

// Without a normal the opening has no room side: the portal can light nothing, and says so.
TEST_F(LightMessages, APortalWhoseOpeningHasNoNormalsSaysItGivesNoLight)
{
    I::Mesh opening;
    opening.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    opening.faces = {{0, 1, 2}};
    I::PortalLight bare;
    bare.address = 8;
    // Assigned before the normals are added below, so this portal keeps the bare mesh while the
    // next one gets the complete one.
    bare.shape.value = opening;
    opening.normals = {{0, 0, -1}};
    // All three corners share the single normal at index 0.
    opening.normalFaces = {{0, 0, 0}};
    I::PortalLight facing;
    facing.address = 9;
    facing.shape.value = opening;
    I::PortalLight window;
    window.address = 10;
    window.shape.value = I::RectangleSize{1, 1, 0};
    Apply(bare);
    Apply(facing);
    Apply(window);
    EXPECT_EQ(Count(Log(), "PortalLight 8: the opening mesh has no normals; the portal gives no light\n"), 1u) << Log();
    // Counted over the whole log, so neither the mesh with normals nor the rectangle may have
    // added a line of its own.
    EXPECT_EQ(Count(Log(), "PortalLight "), 1u) << Log();
    EXPECT_NE(dynamic_cast<PortalLight*>(Node(9)), nullptr);
}

} // namespace
