/*
 * Checks the messages that place nodes in the tree or change their attributes, on a small scene
 * the fixture builds for each test. Every message is applied to nodes looked up by address. One
 * that names a missing node or a node of the wrong class is logged and ignored, apart from the map
 * named in a SetMap, which then clears the slot. Several tests also check that a change is
 * reported only if the value in effect differs, which for materials and opacity depends on the
 * parents too.
 */
#include "ApplyFixture.h"

#include "interface/commands/LightMessages.h"
#include "interface/commands/MapMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/Scene.h"
#include "scene/SectionPlane.h"

#include <functional>
#include <memory>

using namespace Orvex;
using namespace SceneTest;

namespace {

using Addresses = std::vector<std::uint32_t>;

// An empty optional for the map asks for no map in the slot; the amount is 1 unless a test gives
// another.
I::SetMap MapMessage(std::int32_t holder, std::uint32_t slot, std::optional<std::uint32_t> map, float amount = 1.0f)
{
    I::SetMap message;
    message.address = holder;
    message.slot = slot;
    message.map = map;
    message.amount = amount;
    return message;
}

// Row 3 of the transform holds the translation. The other rows keep their defaults, which form the
// identity, so x = 0 gives the identity transform.
I::SetTransform Translation(std::int32_t address, float x)
{
    I::SetTransform message;
    message.address = address;
    message.transform.rows[3] = {x, 0, 0};
    return message;
}

I::SectionPlane SectionPlaneAt(std::int32_t address)
{
    I::SectionPlane message;
    message.address = address;
    return message;
}

// A scene of groups 10 > 11 under the root, a camera 20, a section plane 30 under group 10, a
// material 40, a colour map 50 and a map holder 60 with two slots.
class NodeAttributes : public ApplyTest {
protected:
    NodeAttributes()
    {
        Apply(GroupAt(10));
        Apply(GroupAt(11));
        Apply(CameraAt(20));
        Apply(SectionPlaneAt(30));
        Apply(GroupAt(40));
        Apply(GroupAt(50));
        Apply(GroupAt(60));
        Apply(Parent(0, 10));
        Apply(Parent(10, 11));
        Apply(Parent(0, 20));
        Apply(Parent(10, 30));
        // Nodes 40, 50 and 60 are plain groups; the fake layer's tables decide which node passes
        // for a material, a colour map or a map holder.
        layer.materials.insert(Node(40));
        // The node's own pointer serves as a distinct map handle that is only compared; there is
        // no ColourMap2D behind it to dereference.
        layer.maps[Node(50)] = reinterpret_cast<ColourMap2D*>(Node(50));
        layer.holders[Node(60)].resize(2);
        // Clears the bits set while the scene was built, so that tests start from 0.
        ResetChangeKindWord();
    }

    // Casts a reference, so an address holding another class of node throws std::bad_cast instead
    // of giving a null pointer.
    GeometryNode& Geometry(std::int32_t address) const { return dynamic_cast<GeometryNode&>(*Node(address)); }

    // Applies the message and expects that it was ignored with the log line, changing nothing.
    void ExpectIgnored(const I::Subclassable& message, const std::string& line)
    {
        // The bits must be 0 before the call, as they are compared with 0 and not with an earlier
        // value. The log is compared from its old length on, so exactly one line may be added.
        const Addresses before = TableAddresses();
        const std::size_t logged = Log().size();
        Apply(message);
        EXPECT_EQ(Log().substr(logged), line + "\n");
        EXPECT_EQ(Bits(), 0) << line;
        EXPECT_EQ(TableAddresses(), before) << line;
    }
};

TEST_F(NodeAttributes, AMessageNamingAMissingNodeIsIgnored)
{
    // SetMaterial carries two addresses, the geometry's and the material's; the two messages have
    // one of them missing each and lead to the same log line.
    I::SetMaterial materialOfMissing = At<I::SetMaterial>(77, std::optional<std::uint32_t>(40));
    I::SetMaterial missingMaterial = At<I::SetMaterial>(11, std::optional<std::uint32_t>(77));
    I::MaterialOverride override;
    override.material = 77;
    I::GlobalBackgroundAttributes background;
    background.useMap = true;
    background.mapAddress = 77;

    ExpectIgnored(Parent(77, 11), "SetParent ignored: no node at address 77");
    ExpectIgnored(Parent(10, 77), "SetParent ignored: no node at address 77");
    ExpectIgnored(Name(77, "x"), "SetName ignored: no node at address 77");
    ExpectIgnored(Translation(77, 1), "SetTransform ignored: no node at address 77");
    ExpectIgnored(At<I::SetDoubleSided>(77, true), "SetDoubleSided ignored: no node at address 77");
    ExpectIgnored(materialOfMissing, "SetMaterial ignored: no node at address 77");
    ExpectIgnored(missingMaterial, "SetMaterial ignored: no node at address 77");
    ExpectIgnored(At<I::SetOpacity>(77, 0.5f), "SetOpacity ignored: no node at address 77");
    ExpectIgnored(At<I::SetActiveCamera>(77), "SetActiveCamera ignored: no node at address 77");
    ExpectIgnored(At<I::ActivateSectionPlane>(77), "ActivateSectionPlane ignored: no node at address 77");
    ExpectIgnored(At<I::DeleteNode>(77), "DeleteNode ignored: no node at address 77");
    // Here the map holder is missing. A missing map is handled differently: it clears the slot, as
    // SetMapBindsAColourMapOrNone shows.
    ExpectIgnored(MapMessage(77, 0, 50), "SetMap ignored: no node at address 77");
    ExpectIgnored(override, "MaterialOverride ignored: no node at address 77");
    ExpectIgnored(background, "GlobalBackgroundAttributes ignored: no node at address 77");
    // The message with the missing material must not leave an entry for node 11 either.
    EXPECT_EQ(layer.ownMaterials.count(Node(11)), 0u);
}

TEST_F(NodeAttributes, AMessageNamingANodeOfTheWrongClassIsIgnored)
{
    I::SetMaterial groupAsMaterial = At<I::SetMaterial>(11, std::optional<std::uint32_t>(10));
    I::MaterialOverride groupOverride;
    groupOverride.material = 10;
    I::GlobalBackgroundAttributes groupBackground;
    groupBackground.useMap = true;
    groupBackground.mapAddress = 10;
    // Differs from the default of 1 so that a half-applied message would show: the intensity check
    // at the end proves that the map is checked before the multiplier is taken over.
    groupBackground.multiplier = 3.0f;

    ExpectIgnored(At<I::SetDoubleSided>(20, true), "SetDoubleSided ignored: the node at address 20 is not a geometry node");
    ExpectIgnored(At<I::SetOpacity>(20, 0.5f), "SetOpacity ignored: the node at address 20 is not a geometry node");
    // The class of the target is checked even though the message names no material.
    ExpectIgnored(At<I::SetMaterial>(20, std::optional<std::uint32_t>()),
                  "SetMaterial ignored: the node at address 20 is not a geometry node");
    ExpectIgnored(groupAsMaterial, "SetMaterial ignored: the node at address 10 is not a material");
    ExpectIgnored(At<I::SetActiveCamera>(10), "SetActiveCamera ignored: the node at address 10 is not a camera");
    ExpectIgnored(At<I::ActivateSectionPlane>(10),
                  "ActivateSectionPlane ignored: the node at address 10 is not a section plane");
    ExpectIgnored(MapMessage(10, 0, 50), "SetMap ignored: the node at address 10 is not a map holder");
    ExpectIgnored(groupOverride, "MaterialOverride ignored: the node at address 10 is not a material");
    ExpectIgnored(groupBackground, "GlobalBackgroundAttributes ignored: the node at address 10 is not a colour map");

    EXPECT_EQ(GetActiveCamera(), nullptr);
    EXPECT_FLOAT_EQ(GetGlobalScene().GetBackground().intensity, 1.0f);
    EXPECT_EQ(GetMaterialOverride().material, nullptr);
}

TEST_F(NodeAttributes, SetParentNeverClosesACycle)
{
    // Group 11 already hangs under 10, so putting 10 under 11 would close a loop. The next call, a
    // node as its own parent, is the shortest such loop and gets the same line.
    ExpectIgnored(Parent(11, 10), "SetParent ignored: the node at address 10 would become its own ancestor");
    ExpectIgnored(Parent(10, 10), "SetParent ignored: the node at address 10 would become its own ancestor");
    EXPECT_EQ(Node(10)->GetParent(), &GetGlobalScene());
    EXPECT_EQ(Node(11)->GetParent(), Node(10));
}

TEST_F(NodeAttributes, SetParentMovesTheNode)
{
    // The first argument is the new parent, the second the node that moves. Camera 20 leaves the
    // root, which had 10 and 20 and keeps only 10.
    Apply(Parent(11, 20));
    EXPECT_EQ(Node(20)->GetParent(), Node(11));
    EXPECT_EQ(GetGlobalScene().GetChildren().size(), 1u);
    // Address 1 is the unattached root, so this takes group 11 out of the visible scene without
    // deleting it.
    Apply(Parent(1, 11));
    EXPECT_EQ(Node(11)->GetParent(), &GetUnattachedRoot());
    EXPECT_EQ(Node(10)->GetChildren().size(), 1u); // the section plane
}

TEST_F(NodeAttributes, SetTransformOnlyWhenAValueDiffers)
{
    Apply(Translation(10, 0)); // the identity already in place
    EXPECT_EQ(Node(10)->GetLocalTransform().forward, TransformPair::Identity().forward);
    EXPECT_EQ(Bits(), 0);
    Apply(Translation(10, 5));
    // Only group 10 was moved; its child 11 follows through the world transform. Index 9 is the x
    // of the translation: three rows of three values come before it.
    EXPECT_FLOAT_EQ(Node(11)->GetWorldTransform().forward[9], 5.0f);
}

TEST_F(NodeAttributes, SetDoubleSidedReportsAChangeOnly)
{
    Apply(At<I::SetDoubleSided>(11, false));
    EXPECT_EQ(Bits(), 0);
    Apply(At<I::SetDoubleSided>(11, true));
    EXPECT_TRUE(Geometry(11).GetDoubleSided());
    EXPECT_EQ(Bits(), 0x01);
}

TEST_F(NodeAttributes, SetMaterialReportsAChangeOfTheEffectiveMaterial)
{
    const auto material = [](std::optional<std::uint32_t> address) { return At<I::SetMaterial>(11, address); };
    // Gives the parent material 40 directly in the fake layer, so that group 11 inherits it while
    // it has none of its own.
    layer.ownMaterials[Node(10)] = Node(40);

    // The parent's material is in effect before and after.
    Apply(material(std::nullopt));
    EXPECT_EQ(Bits(), 0);
    // Group 11 now has its own material 40 in place of the inherited 40. The effective material is
    // unchanged, so nothing is reported, yet the assignment is stored.
    Apply(material(40));
    EXPECT_EQ(Bits(), 0);
    EXPECT_EQ(layer.ownMaterials[Node(11)], Node(40));

    Apply(GroupAt(41));
    layer.materials.insert(Node(41));
    // Material 41 differs from the inherited 40, so this time the effective material changes.
    Apply(material(41));
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_EQ(layer.ownMaterials[Node(11)], Node(41));
}

TEST_F(NodeAttributes, SetOpacityReportsAChangeOfTheEffectiveOpacity)
{
    Apply(At<I::SetOpacity>(11, 1.0f));
    EXPECT_EQ(Bits(), 0);
    Apply(At<I::SetOpacity>(11, 0.5f));
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();

    // Under a fully transparent parent the effective opacity stays 0.
    Geometry(10).SetOpacity(0.0f);
    // The effective opacity is the product along the parents: 0 times 0.5 before and 0 times 0.25
    // after. The node's own value is stored all the same.
    Apply(At<I::SetOpacity>(11, 0.25f));
    EXPECT_FLOAT_EQ(Geometry(11).GetOpacity(), 0.25f);
    EXPECT_EQ(Bits(), 0);
}

TEST_F(NodeAttributes, SetActiveCameraOnlyWhenItChanges)
{
    Apply(At<I::SetActiveCamera>(20));
    EXPECT_EQ(GetActiveCamera(), Node(20));
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();
    // The camera is already active, so the message succeeds without reporting a change.
    Apply(At<I::SetActiveCamera>(20));
    EXPECT_EQ(Bits(), 0);
}

TEST_F(NodeAttributes, ActivateSectionPlane)
{
    Apply(At<I::ActivateSectionPlane>(30));
    // Plane 30 is a child of group 10 and takes effect there; group 11 finds it through its
    // parent.
    EXPECT_EQ(Node(11)->GetSectionPlane(), Node(30));
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();
    Apply(At<I::ActivateSectionPlane>(30));
    EXPECT_EQ(Bits(), 0);

    // Plane 31 is created but not placed with SetParent, so there is no node on which it could
    // take effect.
    Apply(SectionPlaneAt(31));
    ExpectIgnored(At<I::ActivateSectionPlane>(31), "ActivateSectionPlane ignored: the section plane at address 31 has no parent");
}

TEST_F(NodeAttributes, SetMapBindsAColourMapOrNone)
{
    I::Maps::GradientRamp ramp;
    // A node that exists but is not in the fake layer's map table, for the wrong-class case in the
    // loop below.
    ramp.address = 51;
    Apply(ramp);
    // Returns a fresh copy of the holder's slots on each call, so every check sees the state after
    // the latest message.
    const auto slots = [this] { return layer.holders[Node(60)]; };

    Apply(MapMessage(60, 1, 50, 0.5f));
    EXPECT_EQ(slots()[1].map, layer.maps[Node(50)]);
    EXPECT_FLOAT_EQ(slots()[1].amount, 0.5f);
    EXPECT_EQ(Bits(), 0x01);

    // No map, an address without a node and a node that is no colour map all clear the slot.
    for (const std::optional<std::uint32_t> map : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(77),
                                                    std::optional<std::uint32_t>(51)}) {
        // Binds the map again first, so that a null slot afterwards is the work of the second
        // message and not left over from the round before.
        Apply(MapMessage(60, 1, 50));
        Apply(MapMessage(60, 1, map));
        EXPECT_EQ(slots()[1].map, nullptr);
    }
}

TEST_F(NodeAttributes, SetMapBeyondTheHoldersSlotsIsLoggedAndIgnored)
{
    // The holder has two slots, 0 and 1, so 2 is the first index past the end; slot 0 must not
    // receive the map instead.
    ExpectIgnored(MapMessage(60, 2, 50),
                  "The number of map channels has exceeded the upper limit of map channels for a composite material.");
    EXPECT_EQ(layer.holders[Node(60)][0].map, nullptr);
}

TEST_F(NodeAttributes, ALookupNeverInsertsAnEntry)
{
    // Addresses 77 to 80 have no nodes. A lookup that created an empty entry for an unknown
    // address would make them appear in the table, which must list just the two roots and the
    // fixture's nodes.
    Apply(Parent(77, 78));
    Apply(At<I::SetDoubleSided>(79, true));
    Apply(MapMessage(60, 0, 80));
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 10, 11, 20, 30, 40, 50, 60}));
}

} // namespace
