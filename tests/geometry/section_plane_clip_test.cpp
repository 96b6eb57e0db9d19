/*
 * Checks which points the section planes around a node cut away, for one point and for packets of
 * four. The fixture nests two groups, each with its own plane, so a point survives only if it lies
 * in front of both. One table of points drives the single and the packet test, with a separate
 * expectation for each because they differ exactly at the tolerance. The last tests cover mask
 * entries that are already cleared and a node with no plane around it.
 */
#include "geometry/SectionPlaneClip.h"

#include "scene/Group.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;

namespace {

Interface::SectionPlane PlaneMessage(float a, float b, float c, float d)
{
    Interface::SectionPlane m;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    return m;
}

// outer (plane y >= 2) holds inner (plane x >= 0), which holds the node.
class NestedPlanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        outer->AddChild(*outerPlane);
        outer->AddChild(*inner);
        inner->AddChild(*innerPlane);
        inner->AddChild(*node);
        // Each plane gets its world-space form before it is activated. The assertion then confirms
        // that the node sees the nearer plane, so the outer one can only take effect through the
        // enclosing group.
        for (SectionPlane* plane : {outerPlane.Get(), innerPlane.Get()}) {
            plane->UpdateWorldPlane();
            plane->Activate();
        }
        ASSERT_EQ(node->GetSectionPlane(), innerPlane.Get());
    }

    updateable_ptr<Group, SceneNode> outer = MakeNode<Group>();
    updateable_ptr<Group, SceneNode> inner = MakeNode<Group>();
    updateable_ptr<Group, SceneNode> node = MakeNode<Group>();
    // The coefficients read as y - 2 >= 0: the point (1, 3, 0) gives 1 and is kept, (1, 1, 0)
    // gives -1 and is clipped.
    updateable_ptr<SectionPlane, SceneNode> outerPlane = MakeNode<SectionPlane>(PlaneMessage(0, 1, 0, -2));
    updateable_ptr<SectionPlane, SceneNode> innerPlane = MakeNode<SectionPlane>(PlaneMessage(1, 0, 0, 0));
};

struct ClipCase {
    const char* name;
    Point point;
    bool clipped;       // single point
    bool packetClipped; // packet entry
};

// A point must be 1e-4 in front to be kept. At exactly that distance the single test keeps it and
// the packet test clips it. NaN fails every comparison, so both tests have to clip when the
// comparison fails.
const ClipCase kCases[] = {
    {"in front of both", {1, 3, 0}, false, false},
    {"on the inner plane", {0, 3, 0}, true, true},
    {"just in front of the inner plane", {0.5e-4f, 3, 0}, true, true},
    {"exactly 1e-4 in front", {1e-4f, 3, 0}, false, true},
    {"behind the outer plane only", {1, 1, 0}, true, true},
    {"NaN", {NAN, 3, 0}, true, true},
};

TEST_F(NestedPlanes, PlanesOfEnclosingGroupsApply)
{
    for (const ClipCase& c : kCases)
        EXPECT_EQ(IsClippedBySectionPlanes(c.point, *node), c.clipped) << c.name;
}

TEST_F(NestedPlanes, PacketKeepsOnlyEntriesStrictlyInFront)
{
    constexpr int kCount = sizeof(kCases) / sizeof(kCases[0]);
    for (int first = 0; first < kCount; first += 4) {
        PacketVector points{};
        for (int i = 0; i < 4; ++i) {
            // Six cases do not fill two packets, so the second wraps round and holds cases 4, 5, 0
            // and 1.
            const Point& p = kCases[(first + i) % kCount].point;
            points.x[i] = p.x;
            points.y[i] = p.y;
            points.z[i] = p.z;
        }
        Mask4 mask{~0u, ~0u, ~0u, ~0u};
        ClipPacketBySectionPlanes(points, *node, mask);
        for (int i = 0; i < 4; ++i) {
            const ClipCase& c = kCases[(first + i) % kCount];
            EXPECT_EQ(mask[i] == 0, c.packetClipped) << c.name;
        }
    }
}

TEST_F(NestedPlanes, ClearedEntriesStayCleared)
{
    // All four entries are (1, 3, 0), one unit in front of both planes, so a zero in the result
    // can only come from the incoming mask. Bit i stands for entry i, which makes entries 1 and 3
    // the value 1010.
    PacketVector points{_mm_set1_ps(1.0f), _mm_set1_ps(3.0f), _mm_setzero_ps()};
    Mask4 mask{0u, ~0u, 0u, ~0u};
    ClipPacketBySectionPlanes(points, *node, mask);
    EXPECT_EQ(MaskBits(mask), 0b1010u);
}

TEST(SectionPlaneClip, NodeWithoutPlanesIsNeverClipped)
{
    auto group = MakeNode<Group>();
    // Even NaN passes here, because there is no plane to compare it with.
    EXPECT_FALSE(IsClippedBySectionPlanes({NAN, 0, 0}, *group));
    PacketVector points{_mm_set1_ps(-1.0f), _mm_setzero_ps(), _mm_setzero_ps()};
    Mask4 mask{~0u, ~0u, ~0u, ~0u};
    ClipPacketBySectionPlanes(points, *group, mask);
    EXPECT_EQ(MaskBits(mask), 0b1111u);
}

} // namespace
