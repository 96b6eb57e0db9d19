// The trees of fixed inputs, pinned by a hash of every node word and leaf index: how the build
// works may change, the tree it gives may not. The inputs cover what the splitter and the
// partition treat apart: scattered and clipped triangles, a smooth bumpy surface, triangles lying
// in shared planes, coincident and degenerate ones, turned objects entered as slabs, and a mesh
// large enough that its root's axes are swept on threads of their own.
#include "geometry/KDTreeBuild.h"
#include "geometry/MeshKDTree.h"

#include "BoxField.h"
#include "MeshFixtures.h"
#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/MeshData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

using namespace Orvex;
using namespace test;

namespace {

// FNV-1a over the node words, then the leaf index list, each list's length first.
std::uint64_t TreeHash(const KDTree& tree)
{
    std::uint64_t hash = 0xCBF29CE484222325u;
    const auto add = [&](std::uint32_t word) {
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (word >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001B3u;
        }
    };
    add(static_cast<std::uint32_t>(tree.GetNodes().size()));
    for (const KDTreeNode& node : tree.GetNodes()) {
        add(node.word0);
        add(node.word1);
    }
    add(static_cast<std::uint32_t>(tree.GetLeafIndices().size()));
    for (const std::uint32_t j : tree.GetLeafIndices())
        add(j);
    return hash;
}

// A torus tube around the z axis with bumps, as a grid of around x along quads.
Interface::PolygonMesh BumpyTorus(std::uint32_t around, std::uint32_t along)
{
    std::vector<Point> points;
    std::vector<Interface::IndexTriple> faces;
    const float turn = 2.0f * std::numbers::pi_v<float>;
    for (std::uint32_t i = 0; i < around; ++i) {
        const float u = turn * static_cast<float>(i) / static_cast<float>(around);
        for (std::uint32_t j = 0; j < along; ++j) {
            const float v = turn * static_cast<float>(j) / static_cast<float>(along);
            const float r = 0.4f + 0.03f * std::sin(23.0f * u) * std::sin(17.0f * v);
            points.push_back({(1.0f + r * std::cos(v)) * std::cos(u), (1.0f + r * std::cos(v)) * std::sin(u),
                              r * std::sin(v)});
        }
    }
    for (std::uint32_t i = 0; i < around; ++i)
        for (std::uint32_t j = 0; j < along; ++j) {
            const std::uint32_t next = (i + 1) % around;
            const std::uint32_t up = (j + 1) % along;
            faces.push_back(Face(i * along + j, next * along + j, next * along + up));
            faces.push_back(Face(i * along + j, next * along + up, i * along + up));
        }
    return MeshMessage(points, faces);
}

// Triangles in the planes x, y or z = k / 2, many of them coincident; slivers and points;
// corners at -0.
Interface::PolygonMesh PlanarAndDegenerate(std::mt19937& random)
{
    std::uniform_int_distribution<int> grid(0, 12);
    std::uniform_real_distribution<float> offset(0.1f, 1.5f);
    std::vector<Point> points;
    std::vector<Interface::IndexTriple> faces;
    const auto add = [&](const Point& a, const Point& b, const Point& c) {
        const auto first = static_cast<std::uint32_t>(points.size());
        points.insert(points.end(), {a, b, c});
        faces.push_back(Face(first, first + 1, first + 2));
    };
    for (int k = 0; k < 600; ++k) {
        const int axis = k % 3;
        Point a{static_cast<float>(grid(random)) * 0.5f, static_cast<float>(grid(random)) * 0.5f,
                static_cast<float>(grid(random)) * 0.5f};
        Point b = a + Vector3{offset(random), offset(random), offset(random)};
        Point c = a + Vector3{offset(random), -offset(random), offset(random)};
        b[axis] = a[axis];
        c[axis] = a[axis];
        if (a[axis] == 0.0f && k % 2 == 0)
            a[axis] = -0.0f;
        const int copies = k % 5 == 0 ? 3 : 1;
        for (int copy = 0; copy < copies; ++copy)
            add(a, b, c);
        if (k % 7 == 0)
            add(a, b, a + 2.0f * (b - a)); // on one line
        if (k % 11 == 0)
            add(c, c, c);
    }
    return MeshMessage(points, faces);
}

// Long thin triangles across the whole box among small ones, so that most planes cut some.
Interface::PolygonMesh Straddlers(std::mt19937& random)
{
    std::uniform_real_distribution<float> place(0.0f, 10.0f);
    std::uniform_real_distribution<float> offset(-0.3f, 0.3f);
    std::vector<Point> points;
    std::vector<Interface::IndexTriple> faces;
    for (int k = 0; k < 2000; ++k) {
        const Point a{place(random), place(random), place(random)};
        const Point b = k % 4 == 0 ? Point{place(random), place(random), place(random)}
                                   : a + Vector3{offset(random), offset(random), offset(random)};
        const Point c = a + Vector3{offset(random), offset(random), offset(random)};
        const auto first = static_cast<std::uint32_t>(points.size());
        points.insert(points.end(), {a, b, c});
        faces.push_back(Face(first, first + 1, first + 2));
    }
    return MeshMessage(points, faces);
}

// A jittered lattice of small cubes, every fifth one turned, and turned rods entered as slabs.
std::vector<BoxObject> TurnedLattice()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(0.0f, 0.4f);
    std::vector<BoxObject> boxes;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z) {
                const Point corner{x + jitter(random), y + jitter(random), z + jitter(random)};
                BoxObject cube{{corner, corner + Vector3{0.5f, 0.5f, 0.5f}}};
                if ((x + y + z) % 5 == 0)
                    cube = {{{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}},
                            Placement({0.0f, 0.6f, 0.8f}, 0.7f, corner + Vector3{0.25f, 0.25f, 0.25f})};
                if ((x * 7 + y * 3 + z) % 29 == 0)
                    cube = {{{-0.1f, -0.1f, -2.0f}, {0.1f, 0.1f, 2.0f}},
                            Placement({1.0f, 0.0f, 0.0f}, std::numbers::pi_v<float> / 4.0f, corner)};
                boxes.push_back(cube);
            }
    return boxes;
}

class PinnedTrees : public ::testing::Test {
protected:
    // The hash of the mesh's tree, the same on one thread and on several.
    static std::uint64_t MeshTreeHash(const Interface::PolygonMesh& message)
    {
        const auto mesh = UpdatedMesh(message);
        std::uint64_t hashes[2] = {};
        const std::size_t threads[2] = {1, 4};
        for (int k = 0; k < 2; ++k) {
            MeshKDTree tree(mesh->GetMeshData());
            tree.SetBuildThreads(threads[k]);
            tree.Build(ExhaustiveSweepSplitter());
            hashes[k] = TreeHash(tree.GetTree());
        }
        EXPECT_EQ(hashes[0], hashes[1]);
        return hashes[0];
    }

    FakeTraceServices services;
    FakeMaterialLayer layer;
};

TEST_F(PinnedTrees, MeshTreesKeepTheirNodesAndLeafLists)
{
    std::mt19937 scattered(5);
    std::mt19937 planar(17);
    std::mt19937 crossing(23);
    const struct {
        const char* name;
        Interface::PolygonMesh message;
        std::uint64_t hash;
    } cases[] = {
        {"scattered", RandomTriangles(scattered, 3000), 0x99D7954DE34E73F2u},
        {"bumpy torus", BumpyTorus(120, 60), 0x59F39A5726C86C76u},
        {"planar, coincident and degenerate", PlanarAndDegenerate(planar), 0x1E2A36BB0C5A3A74u},
        {"long straddlers", Straddlers(crossing), 0x31EC382DFEB8F505u},
        {"large bumpy torus", BumpyTorus(300, 240), 0x6C837DE399EBE971u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeshTreeHash(c.message), c.hash) << c.name;
}

TEST_F(PinnedTrees, TurnedObjectsKeepTheirTree)
{
    BoxField field(TurnedLattice());
    for (const std::size_t threads : {1u, 4u}) {
        KDTree tree;
        tree.SetBuildThreads(threads);
        tree.Build(ExhaustiveSweepSplitter(), field);
        EXPECT_EQ(TreeHash(tree), 0x13803F4302A38CBAu) << threads << " threads";
    }
}

} // namespace
