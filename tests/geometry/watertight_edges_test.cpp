// Rays exactly on the edges and corners that triangles share: each is hit by exactly one of
// the triangles there, by the single-ray and the packet tests alike.
#include "geometry/TriangleIntersection.h"

#include "MeshFixtures.h"
#include "geometry/MeshData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace Orvex;
using namespace test;

namespace {

constexpr float kPi = 3.14159265f;

struct Target {
    Point point;
    // The triangles that share the edge or corner the point lies on.
    std::set<std::uint32_t> sharing;
};

// How many triangles of the mesh each of the four rays hits, each triangle tested on its own
// with a fresh ray, by the single-ray test or as one packet.
std::array<int, 4> HitCounts(PolygonMesh& mesh, RayKind kind, const std::array<Point, 4>& origins,
                             const std::array<Vector3, 4>& directions, bool packet,
                             std::array<std::set<std::uint32_t>, 4>& hit)
{
    std::array<int, 4> counts{};
    const MeshData& data = mesh.GetMeshData();
    for (std::uint32_t j = 0; j < data.records.size(); ++j) {
        std::array<std::unique_ptr<Ray>, 4> rays;
        for (std::size_t i = 0; i < 4; ++i)
            rays[i] = MakeRay(kind, origins[i], directions[i]);
        std::array<bool, 4> got{};
        if (packet) {
            RayPacket4 p(rays[0].get(), rays[1].get(), rays[2].get(), rays[3].get(), false);
            const Mask4 mask = IntersectTrianglePacket(data.records[j], p, MakeTrianglePacketState(p, mesh));
            for (std::size_t i = 0; i < 4; ++i)
                got[i] = mask[i] != 0;
        } else {
            for (std::size_t i = 0; i < 4; ++i)
                got[i] = IntersectTriangle(data.records[j], *rays[i], MakeTriangleRayState(*rays[i], mesh));
        }
        for (std::size_t i = 0; i < 4; ++i) {
            counts[i] += got[i];
            if (got[i])
                hit[i].insert(data.records[j].triangle->GetIndex());
        }
    }
    return counts;
}

class WatertightEdges : public ::testing::Test {
protected:
    // Every target seen from every viewpoint, four rays at a time: among the triangles
    // sharing the target's edge or corner exactly one is hit, unless the ray grazes the
    // surface there (the sharing triangles face it from both sides); the mesh itself, through
    // its tree and without, hits every ray, as one ray and as a packet.
    void ExpectEachHitOnce(PolygonMesh& mesh, const std::vector<Target>& targets,
                           const std::vector<Point>& viewpoints, RayKind kind)
    {
        const MeshData& data = mesh.GetMeshData();
        std::vector<Group> groups;
        int checked = 0;
        for (const Point& eye : viewpoints) {
            for (std::size_t first = 0; first < targets.size(); first += 4) {
                Group& group = groups.emplace_back();
                std::array<const Target*, 4> aimed;
                for (std::size_t i = 0; i < 4; ++i) {
                    aimed[i] = &targets[std::min(first + i, targets.size() - 1)];
                    group.origins[i] = eye;
                    group.directions[i] = aimed[i]->point - eye;
                }
                for (const bool packet : {false, true}) {
                    std::array<std::set<std::uint32_t>, 4> hit;
                    HitCounts(mesh, kind, group.origins, group.directions, packet, hit);
                    for (std::size_t i = 0; i < 4; ++i) {
                        int front = 0;
                        int back = 0;
                        int sharedHits = 0;
                        for (const std::uint32_t t : aimed[i]->sharing) {
                            (Dot(data.triangles[t].GetFaceNormal(), group.directions[i]) < 0.0f ? front : back) += 1;
                            sharedHits += hit[i].count(t) != 0 ? 1 : 0;
                        }
                        if (front != 0 && back != 0)
                            continue;
                        group.crossing[i] = true;
                        ++checked;
                        EXPECT_EQ(sharedHits, 1)
                            << (packet ? "packet" : "single") << " ray from (" << eye.x << ", " << eye.y << ", "
                            << eye.z << ") to (" << aimed[i]->point.x << ", " << aimed[i]->point.y << ", "
                            << aimed[i]->point.z << ") meets " << aimed[i]->sharing.size() << " triangles there";
                    }
                }
            }
        }
        EXPECT_GT(checked, static_cast<int>(targets.size()));
        for (const bool tree : {false, true}) {
            SCOPED_TRACE(tree ? "through the tree" : "without a tree");
            if (tree)
                mesh.Prepare();
            for (const Group& group : groups)
                ExpectMeshHits(mesh, kind, group);
            if (tree)
                mesh.ChildChanged();
        }
    }

    // Four rays from one viewpoint, and which of them cross the surface where they are aimed.
    struct Group {
        std::array<Point, 4> origins;
        std::array<Vector3, 4> directions;
        std::array<bool, 4> crossing{};
    };

    void ExpectMeshHits(PolygonMesh& mesh, RayKind kind, const Group& group)
    {
        std::array<std::unique_ptr<Ray>, 4> singles, packed;
        for (std::size_t i = 0; i < 4; ++i) {
            singles[i] = MakeRay(kind, group.origins[i], group.directions[i]);
            packed[i] = MakeRay(kind, group.origins[i], group.directions[i]);
            mesh.Intersect(*singles[i]);
        }
        RayPacket4 p(packed[0].get(), packed[1].get(), packed[2].get(), packed[3].get(), true);
        mesh.IntersectPacket(p);
        p.Store();
        for (std::size_t i = 0; i < 4; ++i) {
            if (!group.crossing[i])
                continue;
            EXPECT_NE(singles[i]->hitPrimitive, nullptr);
            EXPECT_NE(packed[i]->hitPrimitive, nullptr);
            if (kind == RayKind::Occlusion) {
                EXPECT_TRUE(IsBlocked(*singles[i]));
                EXPECT_TRUE(IsBlocked(*packed[i]));
            }
        }
    }

    FakeTraceServices services;
    FakeMaterialLayer layer;
    FakeMaterial opaque{true};
};

// Targets on every edge (at a few points along it) and at every corner of the mesh.
std::vector<Target> EdgeAndCornerTargets(const MeshData& data, int pointsPerEdge)
{
    std::vector<Target> targets;
    std::vector<std::set<std::uint32_t>> around(data.points.size());
    for (const MeshTriangle& t : data.triangles)
        for (const std::uint32_t corner : t.GetCorners())
            around[corner].insert(t.GetIndex());
    for (std::uint32_t p = 0; p < data.points.size(); ++p)
        if (!around[p].empty())
            targets.push_back({data.points[p], around[p]});
    for (const MeshTriangle& t : data.triangles) {
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t a = t.GetCorners()[i];
            const std::uint32_t b = t.GetCorners()[(i + 1) % 3];
            if (a > b)
                continue; // each shared edge once
            std::set<std::uint32_t> sharing;
            for (const std::uint32_t u : around[a])
                if (around[b].count(u) != 0)
                    sharing.insert(u);
            for (int k = 1; k <= pointsPerEdge; ++k) {
                const float s = static_cast<float>(k) / static_cast<float>(pointsPerEdge + 1);
                targets.push_back({data.points[a] + s * (data.points[b] - data.points[a]), sharing});
            }
        }
    }
    return targets;
}

// A closed, lumpy sphere of rings between two poles, so that neighbouring triangles have
// records of different axes and magnitudes, and each pole is the corner of a whole fan.
Interface::PolygonMesh LumpySphere(std::uint32_t rings, std::uint32_t segments)
{
    std::vector<Point> points{{0.05f, -0.02f, 1.1f}};
    for (std::uint32_t ring = 1; ring < rings; ++ring) {
        const float polar = kPi * static_cast<float>(ring) / static_cast<float>(rings);
        for (std::uint32_t k = 0; k < segments; ++k) {
            const float azimuth = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(segments);
            const float radius = 1.0f + 0.1f * std::sin(3.0f * azimuth + 2.0f * polar);
            points.push_back(radius * Vector3{std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                              std::cos(polar)});
        }
    }
    const auto last = static_cast<std::uint32_t>(points.size());
    points.push_back({-0.03f, 0.04f, -0.9f});
    const auto at = [&](std::uint32_t ring, std::uint32_t k) { return 1 + (ring - 1) * segments + k % segments; };
    std::vector<Interface::IndexTriple> faces;
    for (std::uint32_t k = 0; k < segments; ++k) {
        faces.push_back(Face(0, at(1, k), at(1, k + 1)));
        for (std::uint32_t ring = 1; ring + 1 < rings; ++ring) {
            faces.push_back(Face(at(ring, k), at(ring + 1, k), at(ring + 1, k + 1)));
            faces.push_back(Face(at(ring, k), at(ring + 1, k + 1), at(ring, k + 1)));
        }
        faces.push_back(Face(at(rings - 1, k), last, at(rings - 1, k + 1)));
    }
    return MeshMessage(points, faces);
}

// The unit cube, two triangles a side: axis-aligned records with exact corners.
Interface::PolygonMesh Cube()
{
    std::vector<Point> points;
    for (int k = 0; k < 8; ++k)
        points.push_back({static_cast<float>(k & 1), static_cast<float>((k >> 1) & 1), static_cast<float>(k >> 2)});
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Interface::IndexTriple> faces;
    for (const auto& q : quads) {
        faces.push_back(Face(q[0], q[1], q[2]));
        faces.push_back(Face(q[0], q[2], q[3]));
    }
    return MeshMessage(points, faces);
}

const std::vector<Point> kViewpoints = {{3.1f, 0.7f, 2.3f}, {-2.2f, -2.9f, 1.7f}, {0.3f, 0.2f, -3.7f},
                                        {-3.3f, 2.1f, -0.9f}, {0.51f, 0.49f, 4.0f}};

TEST_F(WatertightEdges, ARayOnAQuadsDiagonalHitsOneOfItsTriangles)
{
    auto quad = UpdatedMesh(MeshMessage({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {Face(0, 1, 2), Face(0, 2, 3)}));
    layer.Assign(*quad, opaque);
    std::vector<Target> diagonal;
    for (int k = 1; k <= 39; ++k) {
        const float s = static_cast<float>(k) / 40.0f;
        diagonal.push_back({{s, s, 0}, {0, 1}});
    }
    // Straight down and up onto the diagonal, slanted from both sides, along it and across.
    const std::vector<Point> views = {{0.5f, 0.5f, 2}, {0.5f, 0.5f, -2}, {3, -1, 2}, {-1, 3, -2},
                                      {2.5f, 2.5f, 1}, {-0.7f, 0.2f, 1.3f}};
    for (const bool doubleSided : {false, true}) {
        quad->SetDoubleSided(doubleSided);
        for (const RayKind kind : {RayKind::Eye, RayKind::Occlusion}) {
            SCOPED_TRACE(std::string(doubleSided ? "double-sided, " : "") +
                         (kind == RayKind::Eye ? "eye rays" : "probe rays"));
            // A single-sided quad is seen from the front only.
            std::vector<Point> seen;
            for (const Point& view : views)
                if (doubleSided || view.z > 0)
                    seen.push_back(view);
            ExpectEachHitOnce(*quad, diagonal, seen, kind);
        }
    }
}

TEST_F(WatertightEdges, RaysThroughTheEdgesAndCornersOfAClosedMeshHitOnce)
{
    for (const bool cube : {false, true}) {
        SCOPED_TRACE(cube ? "cube" : "sphere");
        auto mesh = UpdatedMesh(cube ? Cube() : LumpySphere(9, 14));
        mesh->SetDoubleSided(true);
        layer.Assign(*mesh, opaque);
        ExpectEachHitOnce(*mesh, EdgeAndCornerTargets(mesh->GetMeshData(), 3), kViewpoints, RayKind::Eye);
    }
}

// The probe that a double-sided face, hit from behind at its centre, let through: the
// centre of a quad is on its diagonal.
TEST_F(WatertightEdges, ADoubleSidedQuadBlocksAProbeFromBehindAtItsCentre)
{
    auto quad = UpdatedMesh(MeshMessage({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {Face(0, 1, 2), Face(0, 2, 3)}));
    layer.Assign(*quad, opaque);
    quad->SetDoubleSided(true);
    for (const float from : {1.0f, -1.0f}) {
        auto probe = MakeRay(RayKind::Occlusion, {0.5f, 0.5f, from}, {0, 0, -from}, 0.0f, 2.0f);
        EXPECT_TRUE(quad->Intersect(*probe)) << from;
        EXPECT_TRUE(IsBlocked(*probe)) << from;
    }
}

} // namespace
