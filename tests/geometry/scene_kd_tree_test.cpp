/*
 * Builds a kd-tree over the objects of a small scene and compares what rays find through it with
 * what they find through the scene itself. Nodes go in through Add, then one call to Prepare
 * updates the scene, prepares the objects and builds the tree, in that order, and only then may
 * rays be traced. The scene's own Intersect serves as the reference for the tree's single-ray and
 * packet traversals. The fixture holds the scene, the nodes and the tree together for the length
 * of a test.
 */
#include "geometry/SceneKDTree.h"

#include "BoxField.h"
#include "MeshFixtures.h"
#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/Plane.h"
#include "scene/NodeTable.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace Orvex;
using namespace test;

namespace {

class SceneTree : public ::testing::Test {
protected:
    // Meshes and planes, updated and prepared as the render preparation does.
    template <class Node>
    Node& Add(updateable_ptr<Node, SceneNode> node)
    {
        Node& added = *node;
        // The parameter ends with this call, so the vector keeps a pointer to the node while tests
        // go on using the returned reference.
        nodes.emplace_back(node);
        scene->SetParent(*scene, added);
        return added;
    }

    void Prepare()
    {
        scene->Update();
        for (Intersectable* const object : scene->GetIntersectables())
            object->Prepare();
        // The tree is built from the objects as they stand now, so a node added or moved later
        // needs another Prepare.
        tree = std::make_unique<SceneKDTree>(*scene);
        tree->Build(ExhaustiveSweepSplitter());
    }

    FakeTraceServices services;
    FakeMaterialLayer layer;
    updateable_ptr<Scene, SceneNode> scene = MakeNode<Scene>();
    std::vector<updateable_ptr<SceneNode, SceneNode>> nodes;
    // Declared last and so destroyed first, before the scene it was built from.
    std::unique_ptr<SceneKDTree> tree;
};

TEST_F(SceneTree, ASceneOfOneObjectIsOneLeaf)
{
    PolygonMesh& mesh = Add(MakeNode<PolygonMesh>(UnitTriangle()));
    Prepare();
    const KDTree& kd = tree->GetTree();
    EXPECT_EQ(kd.GetMaxDepth(), 8);
    ASSERT_EQ(kd.GetNodes().size(), 1u);
    EXPECT_EQ(kd.GetNodes()[0].Count(), 1u);
    // The triangle lies in z = 0, so a ray from z = 3 with a direction of length one meets it at
    // exactly 3.
    auto ray = MakeRay(RayKind::Eye, {0.2f, 0.2f, 3}, {0, 0, -1});
    EXPECT_TRUE(tree->Intersect(*ray));
    EXPECT_EQ(ray->hitObject, static_cast<Intersectable*>(&mesh));
    EXPECT_EQ(ray->hitDistance, 3.0f);
}

// Instances of one mesh turned and moved about, a plane below them: the tree
// finds what the scene's test of every object finds.
TEST_F(SceneTree, TraversalsFindWhatEveryObjectFinds)
{
    // The fixed seed repeats the same scene and rays on each run with one standard library, so a
    // reported group can be traced again.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> place(0.0f, 40.0f);
    PolygonMesh& first = Add(MakeNode<PolygonMesh>(RandomTriangles(random, 200)));
    // Turned instances show either face to the rays, and double-sided ones can be hit from both.
    first.SetDoubleSided(true);
    for (std::int32_t k = 0; k < 40; ++k) {
        Interface::DuplicatePolygonMesh duplicate;
        // The id only has to match the key under which the table holds the source mesh.
        duplicate.source = 10;
        NodeTable table;
        table[10] = first.updateable_from_this();
        PolygonMesh& copy = Add(MakeNode<PolygonMesh>(duplicate, table));
        copy.SetDoubleSided(true);
        const TransformPair placed =
            Placement(Normalise({unit(random), unit(random), unit(random)}), 3.0f * unit(random),
                      {place(random), place(random), place(random)});
        Interface::Transform4x3 m;
        // The forward transform is stored as four rows of three: row 3, column 1 is forward[10].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                m.rows[row][column] = placed.forward[row * 3 + column];
        scene->SetNodeTransform(copy, m);
    }
    // Added after the meshes because the hit count below recognises the plane as the last
    // intersectable. Rays run from z = 60 through a target at z = 0 and reach z = -5 at t = 65/60.
    // With x and y between 0 and 40 at both ends they land between about -3.4 and 43.4, well
    // inside the plane's bounds.
    Add(MakeNode<Plane>(Interface::Plane({0, 0, 1}, -5.0f, {-100, -100, -5}, {100, 100, -5})));
    Prepare();

    int hits = 0;
    for (int g = 0; g < 300; ++g) {
        const bool shared = g % 2 == 0;
        const Point origin{place(random), place(random), 60.0f};
        // Tracing writes the hit into the ray, so each of the three ways needs its own copy.
        std::array<std::unique_ptr<Ray>, 4> expected, single, packed;
        for (std::size_t i = 0; i < 4; ++i) {
            const Point from = shared ? origin : Point{place(random), place(random), 60.0f};
            // Left unnormalised: t = 1 is the target at z = 0, and hit distances are multiples of
            // this vector.
            const Vector3 direction = Point{place(random), place(random), 0.0f} - from;
            expected[i] = MakeRay(RayKind::Eye, from, direction);
            single[i] = MakeRay(RayKind::Eye, from, direction);
            packed[i] = MakeRay(RayKind::Eye, from, direction);
            scene->Intersect(*expected[i]);
            EXPECT_EQ(tree->Intersect(*single[i]), expected[i]->HasHit());
        }
        RayPacket4 packet(packed[0].get(), packed[1].get(), packed[2].get(), packed[3].get(), shared);
        const Mask4 mask = tree->IntersectPacket(packet);
        // Results stay in the packet until Store writes them to the rays, so it must come before
        // packed is read.
        packet.Store();
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "group " << g << " ray " << i);
            ASSERT_TRUE(expected[i]->HasHit()); // the plane is under everything
            hits += expected[i]->hitObject != scene->GetIntersectables().back();
            EXPECT_EQ(single[i]->GetHit(), expected[i]->GetHit());
            EXPECT_EQ(single[i]->hitDistance, expected[i]->hitDistance);
            EXPECT_NE(mask[i], 0u);
            EXPECT_EQ(packed[i]->GetHit(), expected[i]->GetHit());
            // Packet distances may differ by one part in ten thousand, whereas the single-ray
            // traversal must match the reference exactly.
            EXPECT_NEAR(packed[i]->hitDistance, expected[i]->hitDistance, 1e-4f * expected[i]->hitDistance);
        }
    }
    // Of 1200 rays, enough must meet a mesh, or agreement on the plane alone would pass the test.
    EXPECT_GT(hits, 100); // many rays meet a mesh before the plane
}

} // namespace
