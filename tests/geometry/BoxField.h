#pragma once
// Test doubles for the KD-tree: a field of boxes, each placed in the world by its
// own transform, that serves as the tree's objects and leaf tests, with the
// brute-force answers to compare with.
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "geometry/BoxOperations.h"
#include "geometry/KDTreeSplitter.h"
#include "geometry/ObjectBounds.h"
#include "geometry/SpaceTransforms.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace test {

using namespace Orvex;

struct BoxObject {
    BoundingBox box; // object space
    TransformPair transform = TransformPair::Identity();
};

// The first distance beyond minDistance at which the world ray is on the
// object's box surface (entry, else exit from inside); NaN for none.
inline float BoxHitDistance(const BoxObject& object, BasicRay ray, float minDistance)
{
    TransformRayToObject(ray, object.transform);
    float entry = -kRayInfinity;
    float exit = kRayInfinity;
    for (int axis = 0; axis < 3; ++axis) {
        const float inverse = 1.0f / ray.direction[axis];
        float t0 = (object.box.min[axis] - ray.origin[axis]) * inverse;
        float t1 = (object.box.max[axis] - ray.origin[axis]) * inverse;
        if (std::isnan(t0) || std::isnan(t1))
            return NAN; // grazing a face: not a hit
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    if (!(entry <= exit))
        return NAN;
    if (entry > minDistance)
        return entry;
    return exit > minDistance ? exit : NAN;
}

// A rotation by angle about a unit axis, then a shift.
inline TransformPair Placement(const Vector3& axis, float angle, const Vector3& shift)
{
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Rows are the images of the x, y and z axes.
    return TransformPair::FromMatrix({c + x * x * k, x * y * k + z * s, x * z * k - y * s,  //
                                      x * y * k - z * s, c + y * y * k, y * z * k + x * s,  //
                                      x * z * k + y * s, y * z * k - x * s, c + z * z * k,  //
                                      shift.x, shift.y, shift.z});
}

class BoxField {
public:
    explicit BoxField(std::vector<BoxObject> boxes)
        : objects(std::move(boxes)), testCounts(std::make_unique<std::atomic<int>[]>(objects.size()))
    {
    }

    // Objects of the build.
    std::size_t GetObjectCount() const { return objects.size(); }
    ObjectBounds GetObjectBounds(std::uint32_t j) const { return {objects[j].box, objects[j].transform}; }
    BoxPair SplitObjectBounds(std::uint32_t, const BoundingBox& box, int axis, float position) const
    {
        return Split(box, axis, position);
    }

    // Leaf tests, with the hit rules of the triangle test.
    bool Test(std::uint32_t j, Ray& ray)
    {
        ++testCounts[j];
        const float t = BoxHitDistance(objects[j], ray, ray.minDistance);
        if (!Accept(t, ray.minDistance, ray.maxDistance, ray.hitPrimitive != nullptr, ray.hitDistance))
            return false;
        ray.hitObject = Handle(j);
        ray.hitPrimitive = PrimitiveHandle(j);
        ray.hitDistance = t;
        if (ray.IsAnyHit() && !static_cast<ProbeRay&>(ray).ignoreOpacity)
            static_cast<ProbeRay&>(ray).blocked = true;
        return true;
    }

    Mask4 TestPacket(std::uint32_t j, RayPacket4& packet)
    {
        ++testCounts[j];
        ++packetTests;
        Mask4 result{};
        for (int i = 0; i < 4; ++i) {
            if (packet.doneMask[i] != 0)
                continue;
            const BasicRay ray{{packet.originX[i], packet.originY[i], packet.originZ[i]},
                               {packet.directionX[i], packet.directionY[i], packet.directionZ[i]}};
            const float t = BoxHitDistance(objects[j], ray, packet.minDistance[i]);
            if (!Accept(t, packet.minDistance[i], packet.maxDistance[i], packet.hits[i].primitive != nullptr,
                        packet.hitDistance[i]))
                continue;
            packet.hitDistance[i] = t;
            packet.hits[i] = {Handle(j), PrimitiveHandle(j)};
            if (packet.opacityTestMask[i] != 0)
                packet.doneMask[i] = ~0u;
            result[i] = ~0u;
        }
        return result;
    }

    void Prefetch(std::uint32_t) const {}
    std::uintptr_t Address(std::uint32_t) const { return 0; } // nothing worth fetching

    // The nearest hit over every object in list order.
    bool BruteForce(Ray& ray)
    {
        bool hit = false;
        for (std::uint32_t j = 0; j < objects.size(); ++j) {
            hit |= Test(j, ray);
            --testCounts[j];
        }
        return hit;
    }

    int TestCount(std::uint32_t j) const { return testCounts[j]; }
    void ResetCounts()
    {
        for (std::size_t j = 0; j < objects.size(); ++j)
            testCounts[j] = 0;
        packetTests = 0;
    }

    // Stand-ins for the hit record: never dereferenced.
    Intersectable* Handle(std::uint32_t j) { return reinterpret_cast<Intersectable*>(&objects[j]); }
    Primitive* PrimitiveHandle(std::uint32_t j) { return reinterpret_cast<Primitive*>(&objects[j].box); }

    std::vector<BoxObject> objects;
    std::atomic<int> packetTests{0};

private:
    static bool Accept(float t, float tmin, float tmax, bool hasHit, float hitDistance)
    {
        return t > tmin && t <= tmax && (!hasHit || t < hitDistance);
    }

    std::unique_ptr<std::atomic<int>[]> testCounts;
};

// Random boxes in [0, 10]^3, about a third of them turned about a random axis.
inline std::vector<BoxObject> RandomBoxes(std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> place(0.0f, 10.0f);
    std::uniform_real_distribution<float> size(0.05f, 1.5f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<BoxObject> boxes;
    for (int k = 0; k < count; ++k) {
        BoxObject object;
        const Point corner{place(random), place(random), place(random)};
        object.box = {corner, corner + Vector3{size(random), size(random) * 4.0f, size(random)}};
        if (k % 3 == 0) {
            const Point centre = 0.5f * object.box.min + 0.5f * object.box.max;
            object.box = {object.box.min - centre, object.box.max - centre};
            const Vector3 axis = Normalise({unit(random), unit(random), unit(random)});
            object.transform = Placement(axis, 3.0f * unit(random), centre);
        }
        boxes.push_back(object);
    }
    return boxes;
}

// Splits once at a fixed plane, where it lies strictly inside the node box;
// every other node becomes a leaf.
class FixedSplitter : public KDTreeSplitter {
public:
    FixedSplitter(int axis_, float position_, std::uint8_t planarLeft_ = 1)
        : axis(axis_), position(position_), planarLeft(planarLeft_)
    {
    }

    SplitChoice FindSplit(std::span<const BoundingBox> boxes, const NodeBoundaries&,
                          const BoundingBox& nodeBox) const override
    {
        seen.emplace_back(boxes.begin(), boxes.end());
        if (!(nodeBox.min[axis] < position && position < nodeBox.max[axis]))
            return {};
        return {static_cast<std::uint8_t>(axis), position, planarLeft};
    }

    int axis;
    float position;
    std::uint8_t planarLeft;
    mutable std::vector<std::vector<BoundingBox>> seen; // the boxes of each call
};

} // namespace test
