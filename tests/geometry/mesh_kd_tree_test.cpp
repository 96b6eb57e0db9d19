/*
 * Checks the tree built over a mesh's triangle records: how a triangle is cut at a split plane,
 * which side a triangle lying in the plane goes to, and whether traversal finds the right hits.
 * Some tests drive MeshKDTree directly with a chosen splitter, others let the mesh build its own
 * tree in Prepare and look at it through Intersect and IntersectPacket. The reference is a simpler
 * way to the same answer: rays traced before the tree exists, or a tree built on one thread.
 */
#include "geometry/MeshKDTree.h"

#include "BoxField.h"
#include "MeshFixtures.h"
#include "geometry/BoxOperations.h"
#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/MeshData.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace Orvex;
using namespace test;

namespace {

// Compares exactly, without tolerance, so a box that is even slightly too wide or too narrow
// fails.
void ExpectBox(const BoundingBox& box, const Point& min, const Point& max)
{
    EXPECT_EQ(box.min, min);
    EXPECT_EQ(box.max, max);
}

class MeshTreeTest : public ::testing::Test {
protected:
    FakeTraceServices services;
    FakeMaterialLayer layer;
};

TEST_F(MeshTreeTest, AStraddlingTriangleIsCutIntoTheBoxesOfItsParts)
{
    const auto mesh = UpdatedMesh(MeshMessage({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {Face(0, 1, 2)}));
    const MeshKDTree tree(mesh->GetMeshData());
    const ObjectBounds whole = tree.TriangleBounds(0);
    ExpectBox(whole.box, {0, 0, 0}, {2, 2, 0});

    // The lone corner (2, 0, 0) lies above x = 1: the upper part is the small one.
    const BoxPair cut = tree.SplitTriangleBounds(0, whole.box, 0, 1.0f);
    ExpectBox(cut.lower, {0, 0, 0}, {1, 2, 0});
    ExpectBox(cut.upper, {1, 0, 0}, {2, 1, 0});

    // Along y at 0.5 the lone corner (0, 0, 0) lies below.
    const BoxPair low = tree.SplitTriangleBounds(0, whole.box, 1, 0.5f);
    ExpectBox(low.lower, {0, 0, 0}, {2, 0.5f, 0});
    ExpectBox(low.upper, {0, 0.5f, 0}, {1.5f, 2, 0});

    // An entry narrowed to y >= 1.8 holds none of the part beyond x = 1.5.
    const BoundingBox narrowed{{0, 1.8f, 0}, {2, 2, 0}};
    const BoxPair parts = tree.SplitTriangleBounds(0, narrowed, 0, 1.5f);
    EXPECT_TRUE(IsValid(parts.lower));
    EXPECT_FALSE(IsValid(parts.upper));
    // The part's box is intersected with the entry's box, and the triangle is not clipped at y =
    // 1.8 again. There the triangle itself reaches only x = 0.2, yet the box keeps 1.5.
    ExpectBox(parts.lower, {0, 1.8f, 0}, {1.5f, 2, 0});
}

TEST_F(MeshTreeTest, ATriangleInTheSplitPlaneGoesToThePlanarSide)
{
    // Triangles left of, in and right of the plane x = 1.
    const auto mesh = UpdatedMesh(MeshMessage(
        {{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {2, 0, 0}, {1.5f, 0, 0}, {2, 1, 1}},
        {Face(0, 1, 2), Face(3, 4, 5), Face(6, 7, 8)}));
    for (const std::uint8_t planarLeft : {std::uint8_t{1}, std::uint8_t{0}}) {
        MeshKDTree tree(mesh->GetMeshData());
        // One split on axis 0 at x = 1 gives a root and two leaves, with node 1 on the left and
        // node 2 on the right.
        tree.Build(FixedSplitter(0, 1.0f, planarLeft));
        const auto& nodes = tree.GetTree().GetNodes();
        ASSERT_EQ(nodes.size(), 3u);
        const KDTreeNode& planarSide = planarLeft == 1 ? nodes[1] : nodes[2];
        const KDTreeNode& otherSide = planarLeft == 1 ? nodes[2] : nodes[1];
        EXPECT_EQ(planarSide.Count(), 2u);
        EXPECT_EQ(otherSide.Count(), 1u);
        const auto& list = tree.GetTree().GetLeafIndices();
        // A leaf's word0 is where its entries start in the shared index list, and entries keep
        // ascending order. The left leaf then holds 0, 1 with the planar triangle second, the
        // right leaf 1, 2 with it first.
        EXPECT_EQ(list[planarSide.word0 + (planarLeft == 1 ? 1 : 0)], 1u);
    }
}

// Single rays and packets through the tree find what a test of every record
// finds; any-hit rays agree on whether they are blocked.
TEST_F(MeshTreeTest, TraversalsFindTheNearestHitOfEveryRecord)
{
    // The fixed seed makes each run trace the same rays against the same triangles.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(0.0f, 10.0f);
    std::uniform_real_distribution<float> around(-3.0f, 13.0f);
    auto mesh = UpdatedMesh(RandomTriangles(random, 1000));
    FakeMaterial opaque{true};
    layer.Assign(*mesh, opaque);
    mesh->SetDoubleSided(true);

    struct Group {
        // Tracing writes its result into the ray, so each of the three ways needs its own copy of
        // the same ray.
        std::array<std::unique_ptr<Ray>, 4> expected, single, packed;
        bool sharedOrigin;
    };
    std::vector<Group> groups(300);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Group& group = groups[g];
        group.sharedOrigin = g % 2 == 0;
        // Kind changes every two groups and origin sharing every group, so all four combinations
        // occur equally often.
        const RayKind kind = g % 4 < 2 ? RayKind::Eye : RayKind::Shadow;
        const Point shared{around(random), around(random), around(random)};
        for (std::size_t i = 0; i < 4; ++i) {
            const Point origin = group.sharedOrigin ? shared : Point{around(random), around(random), around(random)};
            const Vector3 direction = Point{inside(random), inside(random), inside(random)} - origin;
            const float reach = kind == RayKind::Shadow ? 0.8f : kRayInfinity;
            group.expected[i] = MakeRay(kind, origin, direction, 0.0f, reach);
            group.single[i] = MakeRay(kind, origin, direction, 0.0f, reach);
            group.packed[i] = MakeRay(kind, origin, direction, 0.0f, reach);
            // This must happen before Prepare: these results are the reference and have to come
            // from the mesh while it has no tree.
            mesh->Intersect(*group.expected[i]);
        }
    }

    mesh->Prepare();
    ASSERT_NE(mesh->GetMeshData().tree, nullptr);
    int hits = 0;
    for (Group& group : groups) {
        RayPacket4 packet(group.packed[0].get(), group.packed[1].get(), group.packed[2].get(),
                          group.packed[3].get(), group.sharedOrigin);
        const Mask4 mask = mesh->IntersectPacket(packet);
        // Writes the packet's results back to its four rays, which the checks below read.
        packet.Store();
        for (std::size_t i = 0; i < 4; ++i) {
            const Ray& expected = *group.expected[i];
            Ray& single = *group.single[i];
            EXPECT_EQ(mesh->Intersect(single), expected.hitPrimitive != nullptr);
            EXPECT_EQ(mask[i] != 0, expected.hitPrimitive != nullptr);
            // An any-hit ray may stop at whichever blocker it meets first, so the primitive and
            // distance can differ between traversals and only the blocked state is compared.
            if (expected.IsAnyHit()) {
                EXPECT_EQ(IsBlocked(single), IsBlocked(expected));
                EXPECT_EQ(IsBlocked(*group.packed[i]), IsBlocked(expected));
                continue;
            }
            EXPECT_EQ(single.hitPrimitive, expected.hitPrimitive);
            if (expected.hitPrimitive == nullptr)
                continue;
            ++hits;
            EXPECT_EQ(single.hitDistance, expected.hitDistance);
            EXPECT_EQ(group.packed[i]->hitPrimitive, expected.hitPrimitive);
            // Single rays must match bit for bit, while packets are allowed a relative error in
            // distance but still have to name the same primitive.
            EXPECT_NEAR(group.packed[i]->hitDistance, expected.hitDistance, 1e-4f * expected.hitDistance);
        }
    }
    // Only eye rays are counted, 600 in all. Without this bound the test could pass with rays that
    // miss everything.
    EXPECT_GT(hits, 200); // the rays do meet the mesh
}

TEST_F(MeshTreeTest, AMeshWithoutRecordsGetsNoTree)
{
    // The three points lie on one line, so the mesh has a triangle but no record. The ray passes
    // through that line and must still miss.
    auto mesh = UpdatedMesh(MeshMessage({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {Face(0, 1, 2)}));
    mesh->Prepare();
    EXPECT_EQ(mesh->GetMeshData().tree, nullptr);
    auto ray = MakeRay(RayKind::Eye, {0.5f, 1, 0}, {0, -1, 0});
    EXPECT_FALSE(mesh->Intersect(*ray));
}

// Scattered triangles, most of them cut by many planes: the upper levels and the subtrees
// below them are built on threads, and the nodes and leaf lists are those of one thread.
TEST_F(MeshTreeTest, AMeshTreeBuiltOnThreadsIsTheTreeOfOneThread)
{
    std::mt19937 random(5);
    const auto mesh = UpdatedMesh(RandomTriangles(random, 3000));
    MeshKDTree reference(mesh->GetMeshData());
    reference.SetBuildThreads(1);
    reference.Build(ExhaustiveSweepSplitter());
    const KDTree& expected = reference.GetTree();
    // Guards against a tree too small to give several threads work.
    ASSERT_GT(expected.GetNodes().size(), 1000u);
    for (const std::size_t threads : {2u, 3u, 8u}) {
        MeshKDTree tree(mesh->GetMeshData());
        tree.SetBuildThreads(threads);
        tree.Build(ExhaustiveSweepSplitter());
        const KDTree& built = tree.GetTree();
        ASSERT_EQ(built.GetNodes().size(), expected.GetNodes().size()) << threads << " threads";
        for (std::size_t n = 0; n < built.GetNodes().size(); ++n) {
            // Comparing raw words by position demands the same node numbering too, not merely a
            // tree that answers alike.
            ASSERT_EQ(built.GetNodes()[n].word0, expected.GetNodes()[n].word0) << "node " << n << ", " << threads;
            ASSERT_EQ(built.GetNodes()[n].word1, expected.GetNodes()[n].word1) << "node " << n << ", " << threads;
        }
        EXPECT_EQ(built.GetLeafIndices(), expected.GetLeafIndices()) << threads << " threads";
    }
}

} // namespace
