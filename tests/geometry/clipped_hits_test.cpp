/*
 * Shoots rays of several kinds at a triangle mesh and a plane that a section plane cuts away, and
 * checks which kinds still hit. The fixture builds the scene under one group, and ExpectHits puts
 * the same question to the single-ray and the packet form, which must agree.
 */
#include "MeshFixtures.h"
#include "geometry/Plane.h"
#include "geometry/PolygonMesh.h"
#include "scene/Group.h"
#include "scene/RenderSettings.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>

#include <array>

using namespace Orvex;
using namespace test;

namespace {

// A mesh and a plane in z = 0 under a group whose section plane keeps z > 0.5.
class SectionPlanes : public ::testing::Test {
protected:
    SectionPlanes()
    {
        Interface::SectionPlane cut;
        cut.a = 0;
        cut.c = 1;
        // At z = 0 the plane equation gives -0.5, so both objects lie on the side cut away.
        cut.d = -0.5f;
        section = MakeNode<SectionPlane>(cut);
        group->AddChild(*section);
        section->UpdateWorldPlane();
        section->Activate();
        group->AddChild(*mesh);
        group->AddChild(*plane);
    }
    // The setting is global, so a test that switches it off would otherwise affect the tests after
    // it.
    ~SectionPlanes() override { GetRenderSettings().SetSectionPlanesEnabled(true); }

    // Four rays of a kind straight down onto the mesh, single and as a packet.
    void ExpectHits(Intersectable& object, RayKind kind, bool hits)
    {
        std::array<std::unique_ptr<Ray>, 4> single, packed;
        // Each form gets rays of its own, so that a hit recorded by the first cannot influence the
        // second.
        for (std::size_t i = 0; i < 4; ++i) {
            // x runs from 0.1 to 0.4 at y = 0.2, so x + y stays below 1 and each ray meets the
            // triangle.
            const Point origin{0.1f + 0.1f * i, 0.2f, 5};
            single[i] = MakeRay(kind, origin, {0, 0, -1});
            packed[i] = MakeRay(kind, origin, {0, 0, -1});
            EXPECT_EQ(object.Intersect(*single[i]), hits);
        }
        RayPacket4 packet(packed[0].get(), packed[1].get(), packed[2].get(), packed[3].get(), true);
        EXPECT_EQ(MaskBits(object.IntersectPacket(packet)), hits ? 0xFu : 0u);
    }

    // The two doubles come before the nodes, so they exist while the nodes are made and outlive
    // them.
    FakeTraceServices services;
    FakeMaterialLayer layer;
    updateable_ptr<Group, SceneNode> group = MakeNode<Group>();
    updateable_ptr<SectionPlane, SceneNode> section;
    updateable_ptr<PolygonMesh, SceneNode> mesh = UpdatedMesh(UnitTriangle());
    updateable_ptr<Plane, SceneNode> plane =
        MakeNode<Plane>(Interface::Plane({0, 0, 1}, 0.0f, {-10, -10, -1}, {10, 10, 1}));
};

TEST_F(SectionPlanes, CutAwayPrimaryHitsOnly)
{
    for (Intersectable* object : {static_cast<Intersectable*>(mesh.Get()), static_cast<Intersectable*>(plane.Get())}) {
        ExpectHits(*object, RayKind::Primary, false);
        ExpectHits(*object, RayKind::Eye, true);
        ExpectHits(*object, RayKind::Shadow, object == plane.Get());
    }
    // The mesh is asked again after Prepare, since the cut has to hold in both states.
    mesh->Prepare();
    ExpectHits(*mesh, RayKind::Primary, false);
}

TEST_F(SectionPlanes, CutNothingWhileDisabled)
{
    GetRenderSettings().SetSectionPlanesEnabled(false);
    ExpectHits(*mesh, RayKind::Primary, true);
    ExpectHits(*plane, RayKind::Primary, true);
}

} // namespace
