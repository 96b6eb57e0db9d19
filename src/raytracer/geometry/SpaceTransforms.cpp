#include "geometry/SpaceTransforms.h"

namespace Orvex {

namespace {

void TransformRay(BasicRay& ray, const Matrix3x4& m)
{
    // Both read before either is written: a wide load of the direction would otherwise wait
    // for the narrow stores of the origin next to it.
    const Point origin = TransformPoint(m, ray.origin);
    const Vector3 direction = TransformDirection(m, ray.direction);
    ray.origin = origin;
    ray.direction = direction;
}

void TransformPacket(RayPacket4& packet, const Matrix3x4& m)
{
    const PacketVector origins = TransformPoints(m, PacketOrigins(packet));
    const PacketVector directions = TransformDirections(m, PacketDirections(packet));
    packet.originX = origins.x;
    packet.originY = origins.y;
    packet.originZ = origins.z;
    packet.directionX = directions.x;
    packet.directionY = directions.y;
    packet.directionZ = directions.z;
    packet.InverseDirections();
}

} // namespace

void TransformRayToWorld(BasicRay& ray, const TransformPair& transform) { TransformRay(ray, transform.forward); }

void TransformRayToObject(BasicRay& ray, const TransformPair& transform) { TransformRay(ray, transform.inverse); }

void TransformPacketToWorld(RayPacket4& packet, const TransformPair& transform)
{
    TransformPacket(packet, transform.forward);
}

void TransformPacketToObject(RayPacket4& packet, const TransformPair& transform)
{
    TransformPacket(packet, transform.inverse);
}

} // namespace Orvex
