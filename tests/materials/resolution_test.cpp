// Which material shades a side: sub-materials by index, front and back, the override, and how
// material messages and deletions change the answer.
#include "MaterialWorld.h"

#include "geometry/PolygonMesh.h"
#include "materials/ChalkMaterial.h"
#include "materials/Material.h"
#include "materials/MatteMaterial.h"
#include "materials/WeakNodeReference.h"

namespace mt {
namespace {

// A material that refuses the override unless it replaces all.
class StubbornMaterial final : public Material {
public:
    // Makes no sample because the test using this class asks only which material a side gets and
    // does not shade with it.
    Sample* CreateSample(TraceContext&) const override { return nullptr; }
    bool AllowsOverride() const override { return false; }
    bool IsOpaque(const Intersectable&) const override { return true; }
    float GetTransparency(const Intersectable&) const override { return 0.0f; }
};

// Asks for the material of a side in two ways: SideOf goes to mesh 10 directly for a given
// triangle and side, while HitMaterial sends a ray and so depends on the geometry as well.
class Resolution : public MaterialWorld {
protected:
    // Mesh 10: one small triangle per sub-material index, side by side along x.
    void AddIndexedMesh(const std::vector<std::int64_t>& indices, std::uint32_t material)
    {
        MeshSpec spec;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const float x = 3.0f * static_cast<float>(i);
            // Read before the points are added, so it is the index of the triangle's first corner.
            // For i = 2 the six earlier points give 6, and the face is 6, 7, 8. The triangles
            // share no points and start 3 apart along x.
            const auto first = static_cast<std::uint32_t>(spec.points.size());
            spec.points.insert(spec.points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
            spec.faces.push_back({first, first + 1, first + 2});
        }
        // One index per face, in the order the faces were added. SideOf relies on the mesh keeping
        // that order when it picks a triangle by number.
        spec.subMaterialIndices = indices;
        AddMesh(10, spec, material);
    }

    Material* SideOf(std::size_t triangle, bool front) const
    {
        const auto& mesh = dynamic_cast<const PolygonMesh&>(*Node(10));
        return mesh.GetTriangleMaterial(mesh.GetMeshData().triangles[triangle], front);
    }
};

TEST_F(Resolution, MultiSubSelectsByIndexModuloItsSizeAtEveryLevel)
{
    AddMatte(100, C(1, 0, 0));
    AddMatte(101, C(0, 1, 0));
    AddMatte(102, C(0, 0, 1));
    Apply(MultiSub(110, {100, 101, 102}));
    Apply(MultiSub(111, {110, 101}));
    struct Case {
        std::uint32_t material;
        std::vector<std::int32_t> expected; // for indices 0, 1, 2, 3, 7
    };
    // The full index is handed down, and each level takes it modulo its own size. In 111, index 2
    // gives 2 % 2 = 0, which is 110, and there 2 % 3 = 2, which is 102. Passing down the reduced 0
    // would have given 100. Index 7 in 110 gives 7 % 3 = 1, which is 101.
    for (const Case& c : {Case{110, {100, 101, 102, 100, 101}}, Case{111, {100, 101, 102, 101, 101}}}) {
        // Clearing removes the materials along with the mesh, so each case sends them again before
        // the mesh that names them.
        Apply(I::ClearScene{});
        AddMatte(100, C(1, 0, 0));
        AddMatte(101, C(0, 1, 0));
        AddMatte(102, C(0, 0, 1));
        Apply(MultiSub(110, {100, 101, 102}));
        Apply(MultiSub(111, {110, 101}));
        AddIndexedMesh({0, 1, 2, 3, 7}, c.material);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(SideOf(i, true), MaterialAt(c.expected[i])) << "material " << c.material << " index " << i;
    }
}

TEST_F(Resolution, EntriesAndSidesNamingNoMaterialHaveNone)
{
    AddMatte(100, C(1, 0, 0));
    Apply(MultiSub(110, {100, 555}));
    Apply(DoubleSided(120, 100, 556));
    AddIndexedMesh({0, 1}, 110);
    EXPECT_EQ(SideOf(0, true), MaterialAt(100));
    // Address 555 belongs to no node. The entry stays empty and does not fall back to its
    // neighbour 100.
    EXPECT_EQ(SideOf(1, true), nullptr);

    SetMaterial(10, 120u);
    EXPECT_EQ(SideOf(0, true), MaterialAt(100));
    // A missing back side does not borrow the front material either.
    EXPECT_EQ(SideOf(0, false), nullptr);
}

TEST_F(Resolution, DoubleSidedShadesFrontAndBackApartAndFollowsAnUpdate)
{
    AddMatte(100, C(1, 0, 0));
    AddMatte(101, C(0, 1, 0));
    AddMatte(102, C(0, 0, 1));
    Apply(DoubleSided(120, 100, 101));
    AddMesh(10, Quad(1, 0), 120u);
    // This sets the mesh's own flag, which is separate from the double-sided material. The second
    // ray comes from z = -5 and has to meet the quad from behind.
    Apply(At<I::SetDoubleSided, bool>(10, true));
    EXPECT_EQ(HitMaterial({0.3f, -0.2f, 5}, {0, 0, -1}), MaterialAt(100));
    EXPECT_EQ(HitMaterial({0.3f, -0.2f, -5}, {0, 0, 1}), MaterialAt(101));

    // An identical message reports no bits; changing only the back material reports 0x01, and the
    // next ray already finds the new one.
    EXPECT_EQ(ApplyBits(DoubleSided(120, 100, 101)), 0);
    EXPECT_EQ(ApplyBits(DoubleSided(120, 100, 102)), 0x01);
    EXPECT_EQ(HitMaterial({0.3f, -0.2f, -5}, {0, 0, 1}), MaterialAt(102));
    // Asked itself, the double-sided material claims to be see-through, although both its sides
    // are mattes. Code that wants a surface's opacity has to ask the material chosen for the side.
    EXPECT_FALSE(MaterialAt(120)->IsOpaque(*dynamic_cast<Intersectable*>(Node(10))));
    EXPECT_EQ(MaterialAt(120)->GetTransparency(*dynamic_cast<Intersectable*>(Node(10))), 1.0f);
}

TEST_F(Resolution, OverrideTakesMissingAndYieldingMaterialsAndTheRestOnlyWhenAll)
{
    AddMatte(100, C(1, 0, 0));
    AddMatte(200, C(1, 1, 1));
    auto stubborn = MakeNode<StubbornMaterial>();
    // No message makes this class, so the node is put into the address table by hand, before mesh
    // 12 looks up 300.
    table[300] = stubborn;
    AddMesh(10, Quad(1, 0), std::nullopt);
    AddMesh(11, Quad(1, -2), 100u);
    AddMesh(12, Quad(1, -4), 300u);
    const auto sideOf = [&](std::int32_t mesh) {
        auto& m = dynamic_cast<PolygonMesh&>(*Node(mesh));
        return m.GetTriangleMaterial(m.GetMeshData().triangles[0], true);
    };
    EXPECT_EQ(sideOf(10), nullptr);
    // Without "all", the override fills in for mesh 10, which has no material, and replaces the
    // matte of mesh 11, which allows it. Mesh 12 keeps 300 until the override is set again with
    // "all".
    SetOverride(200, false);
    EXPECT_EQ(sideOf(10), MaterialAt(200));
    EXPECT_EQ(sideOf(11), MaterialAt(200));
    EXPECT_EQ(sideOf(12), MaterialAt(300));
    SetOverride(200, true);
    EXPECT_EQ(sideOf(12), MaterialAt(200));
}

TEST_F(Resolution, DeletingTheOverrideClearsItAndOtherMaterialsReportNothing)
{
    AddMatte(100, C(1, 0, 0));
    AddMatte(200, C(1, 1, 1));
    SetOverride(200, true);
    // Matte 100 is used by no mesh and is not the override, so its removal changes nothing in the
    // picture and reports 0.
    EXPECT_EQ(ApplyBits(At<I::DeleteNode>(100)), 0);
    EXPECT_EQ(GetMaterialOverride().material, MaterialAt(200));
    EXPECT_EQ(ApplyBits(At<I::DeleteNode>(200)), 0x01);
    EXPECT_EQ(GetMaterialOverride().material, nullptr);
    EXPECT_FALSE(GetMaterialOverride().overrideAll);
}

TEST_F(Resolution, AnOverrideReplacedInItsRingNamesTheNewNodeOrIsCleared)
{
    AddMatte(200, C(1, 1, 1));
    SetOverride(200, true);
    // A chalk message for a matte's address cannot update the old node, so a new node takes its
    // place. The override has to follow to that node and keep its "all" setting.
    EXPECT_EQ(ApplyBits(Chalk(200, C(1, 1, 1), 0, 0, 0)), 0x01);
    EXPECT_EQ(GetMaterialOverride().material, MaterialAt(200));
    EXPECT_TRUE(GetMaterialOverride().overrideAll);
    EXPECT_NE(dynamic_cast<ChalkMaterial*>(MaterialAt(200)), nullptr);

    // A node that is no material takes the address: the override goes, never left dangling.
    I::Group group;
    group.address = 200;
    EXPECT_EQ(ApplyBits(group), 0x01);
    EXPECT_EQ(GetMaterialOverride().material, nullptr);
}

TEST_F(Resolution, ReSentMaterialsReportOnlyRealChanges)
{
    AddMatte(100, C(0.5f, 0.5f, 0.5f));
    AddMatte(101, C(0, 1, 0));
    Apply(MultiSub(110, {100, 101}));
    EXPECT_EQ(ApplyBits(Matte(100, C(0.5f, 0.5f, 0.5f))), 0);
    EXPECT_EQ(ApplyBits(Matte(100, C(0.5f, 0.25f, 0.5f))), 0x01);
    EXPECT_EQ(dynamic_cast<MatteMaterial&>(*MaterialAt(100)).GetColour().g, 0.25f);
    EXPECT_EQ(ApplyBits(MultiSub(110, {100, 101})), 0);
    // The same two entries in another order are a real change, since sides pick their entry by
    // position.
    EXPECT_EQ(ApplyBits(MultiSub(110, {101, 100})), 0x01);
    EXPECT_EQ(MaterialAt(110)->GetSubMaterial(0), MaterialAt(101));
    // The first message for 120 creates a node that nothing uses yet, which reports 0. The second
    // differs in a single value, 4 against 8, and reports 0x01.
    EXPECT_EQ(ApplyBits(Chalk(120, C(1, 1, 1), 4, 1, 1)), 0);
    EXPECT_EQ(ApplyBits(Chalk(120, C(1, 1, 1), 8, 1, 1)), 0x01);
}

TEST_F(Resolution, MaterialCyclesEndAsNoMaterial)
{
    AddMatte(100, C(1, 0, 0));
    // Sent with the matte first, so that address 110 is already taken when the next message names
    // it.
    Apply(MultiSub(110, {100}));
    Apply(MultiSub(110, {110}));      // names itself
    Apply(MultiSub(111, {110, 112}));
    Apply(MultiSub(112, {111}));      // 111 and 112 name each other
    Apply(DoubleSided(120, 100, 100));
    Apply(DoubleSided(120, 120, 120)); // both sides itself
    AddIndexedMesh({0}, 110);
    // The search through the entries has to end with no material instead of going round for ever,
    // both for a node naming itself and for a pair.
    EXPECT_EQ(SideOf(0, true), nullptr);
    SetMaterial(10, 111u);
    EXPECT_EQ(SideOf(0, true), nullptr);
    SetMaterial(10, 120u);
    EXPECT_EQ(SideOf(0, true), MaterialAt(120)); // shades nothing: it makes no sample
    // This question, too, must come to an end for nodes that lead back to themselves, and none of
    // them has a light to find.
    for (const std::int32_t address : {110, 111, 112, 120})
        EXPECT_FALSE(MaterialAt(address)->IsLightEmitting()) << address;
    // Replacing a part re-announces the cycle once each, and deleting frees it.
    Apply(Matte(100, C(0, 0, 0)));
    Apply(Chalk(112, C(1, 1, 1), 0, 0, 0));
    for (const std::int32_t address : {110, 111, 112, 120})
        Apply(At<I::DeleteNode>(address));
}

TEST_F(Resolution, ClearingTheSceneFreesMaterialsThatNameThemselvesOrEachOther)
{
    AddMatte(100, C(1, 0, 0));
    // Each first made of the matte alone, then re-sent to close its cycle.
    for (const std::int32_t address : {110, 111, 112, 130})
        Apply(MultiSub(address, {100}));
    for (const std::int32_t address : {120, 121, 122, 131})
        Apply(DoubleSided(address, 100, 100));
    Apply(MultiSub(110, {110}));       // names itself
    Apply(MultiSub(111, {112, 100}));
    Apply(MultiSub(112, {111}));       // 111 and 112 name each other
    Apply(DoubleSided(120, 120, 100)); // its front is itself
    Apply(DoubleSided(121, 122, 122));
    Apply(DoubleSided(122, 100, 121)); // 121 and 122 name each other
    Apply(MultiSub(130, {131}));
    Apply(DoubleSided(131, 100, 130)); // a multi-sub and a double-sided naming each other
    // Makes sure that the cycles were really closed. Had a self-reference been dropped on the way,
    // the nodes would be freed easily and the test would show nothing.
    ASSERT_EQ(MaterialAt(110)->GetSubMaterial(0), MaterialAt(110));
    ASSERT_EQ(MaterialAt(121)->GetFrontMaterial(), MaterialAt(122));
    ASSERT_EQ(MaterialAt(131)->GetBackMaterial(), MaterialAt(130));
    const std::vector<std::int32_t> addresses{100, 110, 111, 112, 120, 121, 122, 130, 131};
    // Weak references, so that watching a material does not keep it alive. Nodes that own each
    // other would survive the clearing, and their pointers would still be set afterwards.
    std::vector<weak_updateable_ptr<SceneNode, SceneNode>> watched(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i)
        ReferToWeakly(watched[i], *Node(addresses[i]));
    Apply(I::ClearScene{});
    for (std::size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(watched[i].Get(), nullptr) << "material " << addresses[i] << " outlived the scene";
}

} // namespace
} // namespace mt
