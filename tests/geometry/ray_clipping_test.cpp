/*
 * Checks how a ray's segment is cut to a box, first for single rays with ClipRay and then for
 * packets of four with ClipPacket. One table of cases drives both. The segment starts from the
 * ray's minimum distance and its current hit, the box planes can only shorten it, and it is empty
 * when its exit lies before its entry. Rays that run inside a face are checked apart, because the
 * two functions treat them differently.
 */
#include "geometry/RayClipping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Orvex;

namespace {

const BoundingBox kUnitBox{{0, 0, 0}, {1, 1, 1}};

// A finite hit stands for a surface already found, so the segment may not reach beyond it.
EyeRay MakeRay(const Point& origin, const Vector3& direction, float minimum = 0.0f, float hit = kRayInfinity)
{
    EyeRay ray(origin, direction, RayHit{});
    ray.SetDistances(minimum, kRayInfinity);
    ray.hitDistance = hit;
    return ray;
}

struct ClipCase {
    const char* name;
    Point origin;
    Vector3 direction;
    float minimum;
    float hit;
    bool empty;
    float entry; // checked when not empty
    float exit;
};

// Entry is the larger of the minimum and the last near plane, exit the smaller of the hit and the
// first far plane. For "hit inside the box" the x planes are at distances 1 and 2 and the hit at
// 1.5, which leaves 1 to 1.5. Parallel rays see the box as half open: y = 0 is in, y = 1 is out.
const ClipCase kCases[] = {
    {"through", {-1, 0.5f, 0.5f}, {1, 0, 0}, 0, kRayInfinity, false, 1, 2},
    {"backwards", {2, 0.5f, 0.5f}, {-1, 0, 0}, 0, kRayInfinity, false, 1, 2},
    {"diagonal", {-1, -1, -1}, {1, 1, 1}, 0, kRayInfinity, false, 1, 2},
    {"starts inside keeps its minimum", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0.125f, kRayInfinity, false, 0.125f, 0.5f},
    {"hit before the box", {-1, 0.5f, 0.5f}, {1, 0, 0}, 0, 0.5f, true, 0, 0},
    {"hit inside the box", {-1, 0.5f, 0.5f}, {1, 0, 0}, 0, 1.5f, false, 1, 1.5f},
    {"minimum beyond the box", {-1, 0.5f, 0.5f}, {1, 0, 0}, 3, kRayInfinity, true, 0, 0},
    {"misses", {-1, 2, 0.5f}, {1, 0, 0}, 0, kRayInfinity, true, 0, 0},
    {"points away", {-1, 0.5f, 0.5f}, {-1, 0, 0}, 0, kRayInfinity, true, 0, 0},
    {"parallel, outside the slab", {-1, 1.5f, 0.5f}, {1, 0, 0}, 0, kRayInfinity, true, 0, 0},
    {"parallel, -0, outside the slab", {-1, 1.5f, 0.5f}, {1, -0.0f, 0}, 0, kRayInfinity, true, 0, 0},
    {"parallel, on the maximum plane", {-1, 1, 0.5f}, {1, 0, 0}, 0, kRayInfinity, true, 0, 0},
    {"parallel, -0, on the maximum plane", {-1, 1, 0.5f}, {1, -0.0f, 0}, 0, kRayInfinity, true, 0, 0},
    {"parallel, on the minimum plane", {-1, 0, 0.5f}, {1, 0, 0}, 0, kRayInfinity, false, 1, 2},
    {"parallel, -0, on the minimum plane", {-1, 0, 0.5f}, {1, -0.0f, 0}, 0, kRayInfinity, false, 1, 2},
};

TEST(ClipRay, SegmentEdgeCases)
{
    for (const ClipCase& c : kCases) {
        EyeRay ray = MakeRay(c.origin, c.direction, c.minimum, c.hit);
        // These values form an empty segment, so a hit passes only if ClipRay writes the segment,
        // while on a miss it may leave it alone.
        ray.segmentEntry = -7.0f;
        ray.segmentExit = -8.0f;
        EXPECT_EQ(ClipRay(kUnitBox, ray), c.empty) << c.name;
        // Negated so that a NaN in either distance also counts as empty.
        EXPECT_EQ(!(ray.segmentExit >= ray.segmentEntry), c.empty) << c.name;
        if (!c.empty) {
            EXPECT_FLOAT_EQ(ray.segmentEntry, c.entry) << c.name;
            EXPECT_FLOAT_EQ(ray.segmentExit, c.exit) << c.name;
        }
    }
}

TEST(ClipRay, ZeroExtentBoxIsHitFaceOn)
{
    const BoundingBox sheet{{0, 0, 2}, {1, 1, 2}};
    EyeRay ray = MakeRay({0.5f, 0.5f, 0}, {0, 0, 1});
    // Entry and exit both come to 2, so a segment of no length must still count as a hit.
    EXPECT_FALSE(ClipRay(sheet, ray));
    EXPECT_EQ(ray.segmentEntry, 2.0f);
    EXPECT_EQ(ray.segmentExit, 2.0f);
}

// Four rays of the table at a time. The packet's reciprocals are estimates, left
// unrefined for a component group that holds a zero, hence the tolerance.
TEST(ClipPacket, AgreesWithClipRayPerElement)
{
    // A ray parallel to a face it starts on is the packet's own business (below).
    const auto inFace = [](const ClipCase& c) {
        // -0.0f == 0.0f holds, so the rows with -0 are left out too.
        for (int axis = 0; axis < 3; ++axis)
            if (c.direction[axis] == 0.0f && (c.origin[axis] == kUnitBox.min[axis] || c.origin[axis] == kUnitBox.max[axis]))
                return true;
        return false;
    };
    std::vector<const ClipCase*> cases;
    for (const ClipCase& c : kCases)
        if (!inFace(c))
            cases.push_back(&c);
    // Eleven of the fifteen rows remain; one repeat of the first fills the third packet.
    while (cases.size() % 4 != 0)
        cases.push_back(cases.front());

    for (std::size_t first = 0; first < cases.size(); first += 4) {
        std::array<EyeRay, 4> rays = {
            MakeRay(cases[first]->origin, cases[first]->direction, cases[first]->minimum, cases[first]->hit),
            MakeRay(cases[first + 1]->origin, cases[first + 1]->direction, cases[first + 1]->minimum,
                    cases[first + 1]->hit),
            MakeRay(cases[first + 2]->origin, cases[first + 2]->direction, cases[first + 2]->minimum,
                    cases[first + 2]->hit),
            MakeRay(cases[first + 3]->origin, cases[first + 3]->direction, cases[first + 3]->minimum,
                    cases[first + 3]->hit)};
        RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], false);
        ClipPacket(kUnitBox, packet);
        for (int i = 0; i < 4; ++i) {
            const ClipCase& c = *cases[first + i];
            const bool empty = !(packet.segmentEntry[i] <= packet.segmentExit[i]);
            EXPECT_EQ(empty, c.empty) << c.name;
            if (!c.empty) {
                EXPECT_NEAR(packet.segmentEntry[i], c.entry, 1e-3f) << c.name;
                EXPECT_NEAR(packet.segmentExit[i], c.exit, 1e-3f) << c.name;
            }
        }
    }
}

TEST(ClipPacket, UndefinedPlaneDistancesLeaveTheSegmentAlone)
{
    // Parallel to y on either plane of the slab: 0 x infinity on that plane.
    std::array<EyeRay, 4> rays = {MakeRay({-1, 0, 0.5f}, {1, 0, 0}), MakeRay({-1, 1, 0.5f}, {1, 0, 0}),
                                  MakeRay({-1, 0, 0.5f}, {1, -0.0f, 0}, 0.25f, 1.5f),
                                  MakeRay({-1, 1.5f, 0.5f}, {1, 0, 0})};
    // The fourth ray, at y = 1.5, is outside the slab: both of its y plane distances are infinite
    // with the same sign, which empties the segment.
    RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], false);
    ClipPacket(kUnitBox, packet);
    // The second ray, at y = 1, is a hit here, although ClipRay calls it a miss.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(packet.segmentEntry[i], 1.0f, 1e-3f) << i;
        EXPECT_NEAR(packet.segmentExit[i], i == 2 ? 1.5f : 2.0f, 1e-3f) << i;
    }
    EXPECT_FALSE(packet.segmentEntry[3] <= packet.segmentExit[3]);
}

} // namespace
