/*
 * Checks the cross product, the moving of rays between world and object space, and the
 * entry-by-entry arithmetic of packet vectors. Single rays are tested against the geometry: a
 * point at distance t must be the same place in both spaces. Packets are then tested against
 * single rays, so the second check rests on the first. Packet transforms must also renew the
 * inverse directions, including those of zero components.
 */
#include "geometry/SpaceTransforms.h"

#include "BoxField.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

using namespace Orvex;

namespace {

const TransformPair kPlacement = test::Placement(Normalise({1, 2, 3}), 0.7f, {4, -5, 6});

// Compares representations, so 0 and -0 count as different, which == would not show.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CrossProduct, KeepsWhatFloatProductsLose)
{
    // The exact z is (1 + e)(1 + f) - (1 + e + f) = ef = 2^-41. A float product rounds ef away and
    // leaves 0, so CrossProduct has to carry more precision until after the subtraction.
    const float e = std::ldexp(1.0f, -20);
    const float f = std::ldexp(1.0f, -21);
    const Vector3 a{1 + e, 1, 0};
    const Vector3 b{1 + e + f, 1 + f, 0};
    EXPECT_EQ(Cross(a, b).z, 0.0f);
    EXPECT_EQ(CrossProduct(a, b).z, std::ldexp(1.0f, -41));
    EXPECT_EQ(CrossProduct({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_EQ(CrossProduct({0, 0, 2}, {0, 3, 0}), Vector3(-6, 0, 0));
}

TEST(RayTransforms, DistancesAreTheSameInBothSpaces)
{
    BasicRay world{{1, 2, 3}, {0.3f, -0.4f, 2.0f}};
    BasicRay object = world;
    // The direction must not be normalised on the way: its changed length is what keeps t valid in
    // both spaces.
    TransformRayToObject(object, kPlacement);
    for (const float t : {0.0f, 1.5f, -2.0f, 10.0f}) {
        const Point there = TransformPoint(kPlacement.forward, object.GetPoint(t));
        const Point expected = world.GetPoint(t);
        EXPECT_NEAR(there.x, expected.x, 1e-4f) << t;
        EXPECT_NEAR(there.y, expected.y, 1e-4f) << t;
        EXPECT_NEAR(there.z, expected.z, 1e-4f) << t;
    }
    TransformRayToWorld(object, kPlacement);
    EXPECT_NEAR(object.origin.x, world.origin.x, 1e-5f);
    EXPECT_NEAR(object.direction.z, world.direction.z, 1e-5f);
}

TEST(RayTransforms, PacketEntriesMatchSingleRays)
{
    std::array<EyeRay, 4> rays = {EyeRay({1, 2, 3}, {0.3f, -0.4f, 2}, RayHit{}),
                                  EyeRay({-7, 0, 0.5f}, {1, 0, 0}, RayHit{}),
                                  EyeRay({0, 0, 0}, {0, 0, -1}, RayHit{}),
                                  EyeRay({9, 9, -9}, {-1, 2, 0.25f}, RayHit{})};
    // The packet takes in the rays' values here, so overwriting origins and directions in the loop
    // below does not disturb it.
    RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], false);
    for (const bool toObject : {true, false}) {
        if (toObject)
            TransformPacketToObject(packet, kPlacement);
        else
            TransformPacketToWorld(packet, kPlacement);
        for (int i = 0; i < 4; ++i) {
            BasicRay single = rays[i];
            if (toObject)
                TransformRayToObject(single, kPlacement);
            else
                TransformRayToWorld(single, kPlacement);
            // Carries the object-space result into the second pass, so the way back to world space
            // starts from the same bits in the single rays and the packet.
            rays[i].origin = single.origin;
            rays[i].direction = single.direction;
            EXPECT_TRUE(SameBits(packet.originX[i], single.origin.x) && SameBits(packet.originY[i], single.origin.y) &&
                        SameBits(packet.originZ[i], single.origin.z))
                << i;
            EXPECT_TRUE(SameBits(packet.directionX[i], single.direction.x) &&
                        SameBits(packet.directionY[i], single.direction.y) &&
                        SameBits(packet.directionZ[i], single.direction.z))
                << i;
            // The inverse directions follow the new directions.
            for (const auto& [inverse, d] : {std::pair{packet.inverseX[i], single.direction.x},
                                             std::pair{packet.inverseY[i], single.direction.y},
                                             std::pair{packet.inverseZ[i], single.direction.z}}) {
                // Inverses need only be good to one part in a thousand. For a zero component
                // either infinity will do, since the sign follows that of the zero.
                if (d != 0.0f) {
                    EXPECT_NEAR(inverse * d, 1.0f, 1e-3f) << i;
                } else {
                    EXPECT_TRUE(std::isinf(inverse)) << i;
                }
            }
        }
    }
}

TEST(PacketVector, ScaleAndAddEntryByEntry)
{
    const PacketVector v{_mm_setr_ps(1, 2, 3, 4), _mm_setr_ps(-1, 0, 1, 2), _mm_set1_ps(0.5f)};
    // The x entries work out as 1*2+1 = 3, 2*0+2 = 2, 3*-1+3 = 0 and 4*0.5+4 = 6.
    const PacketVector w = v * _mm_setr_ps(2, 0, -1, 0.5f) + v;
    const float x[4] = {3, 2, 0, 6};
    const float z[4] = {1.5f, 0.5f, 0, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.x[i], x[i]) << i;
        EXPECT_EQ(w.z[i], z[i]) << i;
    }
}

TEST(RayTransforms, ZeroDirectionComponentGivesInfiniteInverse)
{
    // Only the first entry has a zero x direction, so the others show that its infinity does not
    // spoil their finite inverses 1, 0.5 and 0.25.
    std::array<EyeRay, 4> rays = {EyeRay({0, 0, 0}, {0, 1, 1}, RayHit{}), EyeRay({0, 0, 0}, {1, 1, 1}, RayHit{}),
                                  EyeRay({0, 0, 0}, {2, 1, 1}, RayHit{}), EyeRay({0, 0, 0}, {4, 1, 1}, RayHit{})};
    RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], false);
    TransformPacketToObject(packet, TransformPair::Identity());
    // The identity keeps the zero positive, so positive infinity is expected, and a NaN would fail
    // the comparison.
    EXPECT_EQ(packet.inverseX[0], kRayInfinity);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(packet.inverseX[i] * rays[i].direction.x, 1.0f, 1e-3f) << i;
}

} // namespace
