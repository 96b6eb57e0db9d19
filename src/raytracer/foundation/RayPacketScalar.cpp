/*
 * Copies four rays into the packet's per-component arrays and back, lane i belonging to the ray
 * behind pointer i. Load reads the rays, turns their kinds and flags into signs and masks, and
 * ends with InverseDirections; Store writes the changed state back through the same pointers. All
 * four pointers must therefore be set and stay valid from Load to Store.
 */
#include "foundation/RayPacket4.h"

namespace Orvex::ScalarPacket {

void Load(RayPacket4& packet)
{
    for (int i = 0; i < 4; ++i) {
        const Ray& ray = *packet.rays[i];
        packet.originX[i] = ray.origin.x;
        packet.originY[i] = ray.origin.y;
        packet.originZ[i] = ray.origin.z;
        packet.directionX[i] = ray.direction.x;
        packet.directionY[i] = ray.direction.y;
        packet.directionZ[i] = ray.direction.z;
        packet.segmentEntry[i] = ray.segmentEntry;
        packet.segmentExit[i] = ray.segmentExit;
        packet.minDistance[i] = ray.minDistance;
        packet.maxDistance[i] = ray.maxDistance;
        packet.hitDistance[i] = ray.hitDistance;
        packet.surfaceU[i] = ray.surfaceParameter.x;
        packet.surfaceV[i] = ray.surfaceParameter.y;
        const bool shadow = ray.IsShadow();
        const bool anyHit = ray.IsAnyHit();
        packet.shadowSign[i] = shadow ? -1.0f : 1.0f;
        // The kind test comes before the downcast in each of these masks, so a ray of another kind
        // is not read as one it isn't. A mask is all ones or all zeros, ready for bitwise
        // selection.
        packet.lightFlagMask[i] = shadow && static_cast<const ShadowRay&>(ray).lightFlag ? ~0u : 0u;
        packet.opacityTestMask[i] = anyHit && !static_cast<const ProbeRay&>(ray).ignoreOpacity ? ~0u : 0u;
        packet.doneMask[i] = anyHit && static_cast<const ProbeRay&>(ray).blocked ? ~0u : 0u;
        packet.originHits[i] = ray.GetOriginHit();
        // Without a hit primitive the lane gets an empty record and GetHit is not called.
        packet.hits[i] = ray.hitPrimitive != nullptr ? ray.GetHit() : RayHit{};
    }
    InverseDirections(packet);
}

void Store(RayPacket4& packet)
{
    for (int i = 0; i < 4; ++i) {
        Ray& ray = *packet.rays[i];
        ray.origin = {packet.originX[i], packet.originY[i], packet.originZ[i]};
        ray.direction = {packet.directionX[i], packet.directionY[i], packet.directionZ[i]};
        ray.segmentEntry = packet.segmentEntry[i];
        ray.segmentExit = packet.segmentExit[i];
        ray.minDistance = packet.minDistance[i];
        ray.maxDistance = packet.maxDistance[i];
        ray.hitObject = packet.hits[i].object;
        ray.hitPrimitive = packet.hits[i].primitive;
        ray.hitDistance = packet.hitDistance[i];
        ray.surfaceParameter = {packet.surfaceU[i], packet.surfaceV[i]};
        // The flag is raised here but not lowered: Load seeded the mask from it, so a ray that
        // arrived blocked stays blocked.
        if (ray.IsAnyHit() && packet.doneMask[i] != 0)
            static_cast<ProbeRay&>(ray).blocked = true;
    }
}

void InverseDirections(RayPacket4& packet)
{
    for (int i = 0; i < 4; ++i) {
        // Under IEEE arithmetic a zero component gives an infinity with the sign of that zero,
        // while 0.5 gives 2. Code that changes a packet's directions after Load has to call this
        // again, or the inverses go stale.
        packet.inverseX[i] = 1.0f / packet.directionX[i];
        packet.inverseY[i] = 1.0f / packet.directionY[i];
        packet.inverseZ[i] = 1.0f / packet.directionZ[i];
    }
}

} // namespace Orvex::ScalarPacket
