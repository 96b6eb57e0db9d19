/*
 * Stands in for the scene, materials and samples that tracing reaches through its TraceServices
 * interface, so that tracing can be tested alone. Constructing the fake services registers them;
 * planes added afterwards are what single rays and packets are tested against, both through the
 * same hit formula. Handles given to the foundation are the doubles' own addresses under another
 * type, so a double must stay in place while a handle to it is in use. Samples are built in blocks
 * from the context's allocator, and several doubles record what was asked of them for the test to
 * read afterwards.
 */
#pragma once
// Doubles for what tracing calls above the foundation: a scene of planes
// z = height (each a one-primitive object with a diagonal scale transform),
// materials, maps, light and occlusion samples, framebuffer receivers. The
// foundation sees them only as opaque pointers, which the double maps back.
#include "foundation/Background.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"
#include "foundation/ShadingContext.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "scene/SumCombiner.h"

#include <algorithm>
#include <array>
#include <boost/signals2/signal.hpp>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace test {

using namespace Orvex;

// The handle is only an address in disguise: it may be passed around and compared, but must not be
// dereferenced as a Handle.
template <class Handle, class Double>
Handle* HandleOf(Double& value)
{
    return reinterpret_cast<Handle*>(&value);
}

// Nothing checks the type: Double must be the one that HandleOf was given for this address.
// Constness is dropped too, so a double can record a call that arrives through a const handle.
template <class Double, class Handle>
Double& DoubleOf(const Handle& handle)
{
    return *reinterpret_cast<Double*>(const_cast<Handle*>(&handle));
}

// Counts what it hands out and takes back, from the free store.
class RecordingAllocator final : public SampleAllocator {
public:
    void* Allocate(std::size_t bytes) override
    {
        void* const block = ::operator new(bytes);
        live.insert(block);
        return block;
    }
    void Free(void* block) override
    {
        // The address is kept for comparison only, as its memory is gone after this call. The free
        // store may hand the same address out again, so it can appear here more than once.
        freed.push_back(block);
        live.erase(block);
        ::operator delete(block);
    }
    // Returns what the test left allocated as raw memory. No destructor runs here or in Free, so
    // an object built in a block must not rely on its destructor to release anything.
    ~RecordingAllocator() override
    {
        for (void* block : live)
            ::operator delete(block);
    }

    std::set<void*> live;
    std::vector<void*> freed;
};

// A sample with no children; subclasses say what kind it is.
class LeafSample : public Sample {
public:
    // With no children there is nothing for the visitor to stop at, so both visits report that
    // they ran to the end.
    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    void* GetBlock() override { return this; }
    Colour GetColour(const SampleContext&) const override { return {}; }
    void Spawn(TraceContext& context) override
    {
        ++spawns;
        // Only the first four entries of the stack are kept, and each spawn overwrites the copy of
        // the one before: with six open samples, openCount is 4.
        openCount = std::min(context.samples.size(), open.size());
        std::copy_n(context.samples.begin(), openCount, open.begin());
    }
    // The sample stack while the sample spawned. Kept in the sample itself: a
    // sample in an allocator's block owns no memory of its own.
    std::vector<Sample*> OpenWhileSpawning() const { return {open.begin(), open.begin() + openCount}; }

    int spawns = 0;

private:
    std::array<Sample*, 4> open{};
    std::size_t openCount = 0;
};

class FakeMaterialSample final : public LeafSample {
public:
    bool IsMaterialSample() const override { return true; }
};

class FakeLightSample final : public LeafSample {
public:
    bool IsLightSample() const override { return true; }
    bool occluded = false;
};

class FakeOccludedSample final : public LeafSample {
public:
    float total = 0.0f;
};

// The two opacity settings are independent: only opaque decides whether a plane blocks a probe,
// and transparency is merely reported. A material with transparency 0.5 still blocks while opaque
// is true.
struct FakeMaterial {
    bool opaque = true;
    float transparency = 0.0f;
    bool makesSample = true;
};

// Empty, but each instance has an address of its own inside its object, and that address is all
// that identifies a primitive.
struct FakePrimitive {};

// The plane z = height in world space, seen through a diagonal scale.
struct FakeObject {
    // The height is already in world space, and the hit tests ignore the scale. The scale matters
    // only in the conversions to and from object space.
    float height = 0.0f;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    FakeMaterial* front = nullptr;
    FakeMaterial* back = nullptr;
    FakePrimitive primitive;
};

struct FakeMap {
    explicit FakeMap(const Colour& colour_) : colour(colour_) {}

    Colour colour;
    // Each lookup's image-position (kind 4) and latitude-longitude (kind 1) coordinates.
    mutable std::vector<TextureCoordinate> lookups;
    // Mutable because lookups arrive through a const map.
    mutable std::vector<TextureCoordinate> latitudeLongitude;
    boost::signals2::signal<SceneChangeInvalidation(std::int32_t), SumCombiner<SceneChangeInvalidation>> changed;
    // Shared references currently held: ReferenceMap raises it, and releasing the last copy of the
    // returned pointer lowers it.
    int references = 0;
};

struct FakeReceiver {
    SampleAllocator* allocator = nullptr;
};

class FakeTraceServices final : public TraceServices {
public:
    // The registration is global and the destructor resets it to null instead of restoring an
    // earlier one, so two of these must not overlap in lifetime. Copying is deleted since the
    // registered address belongs to one instance.
    FakeTraceServices() { SetTraceServices(this); }
    ~FakeTraceServices() { SetTraceServices(nullptr); }
    FakeTraceServices(const FakeTraceServices&) = delete;
    FakeTraceServices& operator=(const FakeTraceServices&) = delete;

    // A null back means "same as front". For a plane with no material behind, set back to null on
    // the returned object, whose reference stays valid as more planes are added.
    FakeObject& AddPlane(float height, FakeMaterial* front, FakeMaterial* back = nullptr)
    {
        FakeObject& object = objects.emplace_back();
        object.height = height;
        object.front = front;
        object.back = back != nullptr ? back : front;
        return object;
    }

    static Intersectable* ObjectHandle(FakeObject& object) { return HandleOf<Intersectable>(object); }
    static Primitive* PrimitiveHandle(FakeObject& object) { return HandleOf<Primitive>(object.primitive); }

    // The plane's answer for one ray: distance and (u, v) = world (x, y) of the hit.
    struct PlaneHit {
        float t;
        Vector2 uv;
    };
    static std::optional<PlaneHit> HitPlane(const FakeObject& object, const Point& o, const Vector3& d,
                                            float minDistance, float maxDistance, float hitDistance,
                                            bool hasHit)
    {
        // A plane at height -2 seen from z = 0 along z = -1 gives t = -2 / -1 = 2.
        const float t = (object.height - o.z) / d.z;
        // The comparisons are negated so that a NaN t, from a ray lying in the plane (0 / 0), is
        // refused. The minimum is exclusive and the maximum inclusive. An existing hit is replaced
        // only by a strictly nearer one, so of two planes at the same distance the one added first
        // wins.
        if (!(t > minDistance) || !(t <= maxDistance) || (hasHit && !(t < hitDistance)))
            return std::nullopt;
        return PlaneHit{t, {o.x + t * d.x, o.y + t * d.y}};
    }

    bool BlocksAnyHit(const FakeObject& object, const Vector3& d) const
    {
        // A ray going down in z meets the front, any other the back. A side without a material
        // does not block.
        const FakeMaterial* const material = d.z < 0.0f ? object.front : object.back;
        return material != nullptr && material->opaque;
    }

    bool Intersect(Ray& ray) override
    {
        // Taken before the search, so that a test can see the minimum distance the caller chose.
        // lastHitObject is also updated on a miss, to whatever the ray then holds.
        lastMinDistance = ray.minDistance;
        const bool hit = IntersectPlanes(ray);
        lastHitObject = ray.hitObject;
        return hit;
    }

    bool IntersectPlanes(Ray& ray)
    {
        bool hit = false;
        for (FakeObject& object : objects) {
            // A ray leaving a plane must not hit that same plane again at a distance near zero.
            if (ray.StartsOn(ObjectHandle(object), PrimitiveHandle(object)))
                continue;
            // A hit already on the ray counts too, so only nearer planes can replace it.
            const auto found = HitPlane(object, ray.origin, ray.direction, ray.minDistance, ray.maxDistance,
                                        ray.hitDistance, ray.hitPrimitive != nullptr);
            if (!found)
                continue;
            ray.hitObject = ObjectHandle(object);
            ray.hitPrimitive = PrimitiveHandle(object);
            ray.hitDistance = found->t;
            ray.surfaceParameter = found->uv;
            hit = true;
            if (ray.IsAnyHit()) {
                // The cast relies on any-hit rays being ProbeRays.
                auto& probe = static_cast<ProbeRay&>(ray);
                // The first blocker in the order of adding ends the search, even if a nearer plane
                // follows. A plane that does not block is still recorded as a hit, and the search
                // goes on; with ignoreOpacity it runs through all planes and leaves blocked alone.
                if (!probe.ignoreOpacity && BlocksAnyHit(object, ray.direction)) {
                    probe.blocked = true;
                    break;
                }
            }
        }
        return hit;
    }

    // Works on the packet's elements only, so that Load and Store are exercised.
    unsigned IntersectPacket(RayPacket4& packet) override
    {
        ++packetCalls;
        // One bit per ray that found something: hits for rays 0 and 2 give binary 101, which is 5.
        unsigned mask = 0;
        for (int i = 0; i < 4; ++i) {
            if (!packet.IsLive(i))
                continue;
            const Point o{packet.originX[i], packet.originY[i], packet.originZ[i]};
            const Vector3 d{packet.directionX[i], packet.directionY[i], packet.directionZ[i]};
            for (FakeObject& object : objects) {
                const RayHit self{ObjectHandle(object), PrimitiveHandle(object)};
                // The same rule as StartsOn for a single ray: the plane the ray starts on is
                // passed over.
                if (packet.originHits[i] == self)
                    continue;
                const auto found = HitPlane(object, o, d, packet.minDistance[i], packet.maxDistance[i],
                                            packet.hitDistance[i], packet.hits[i].primitive != nullptr);
                if (!found)
                    continue;
                packet.hits[i] = self;
                packet.hitDistance[i] = found->t;
                packet.surfaceU[i] = found->uv.x;
                packet.surfaceV[i] = found->uv.y;
                mask |= 1u << i;
                if (packet.opacityTestMask[i] != 0 && BlocksAnyHit(object, d)) {
                    // All bits are set to mark this ray as done. The break leaves only the loop
                    // over planes, so the other rays of the packet are still tested.
                    packet.doneMask[i] = ~0u;
                    break;
                }
            }
        }
        return mask;
    }

    const Background& GetBackground() override { return background; }

    Vector3 ToWorldDirection(const Intersectable& object, const Vector3& v) override
    {
        const Vector3& s = DoubleOf<FakeObject>(object).scale;
        return {v.x * s.x, v.y * s.y, v.z * s.z};
    }
    Normal ToWorldNormal(const Intersectable& object, const Normal& n) override
    {
        const Vector3& s = DoubleOf<FakeObject>(object).scale;
        // Normals divide where directions multiply, which keeps them perpendicular to the scaled
        // surface. The result is not normalised: (0, 0, 1) under a z scale of 2 becomes (0, 0,
        // 0.5).
        return {n.x / s.x, n.y / s.y, n.z / s.z};
    }
    BasicRay ToObjectSpace(const Intersectable& object, const BasicRay& ray) override
    {
        const Vector3& s = DoubleOf<FakeObject>(object).scale;
        // The direction is left unnormalised, so a distance t means the same point in both spaces.
        return {{ray.origin.x / s.x, ray.origin.y / s.y, ray.origin.z / s.z},
                {ray.direction.x / s.x, ray.direction.y / s.y, ray.direction.z / s.z}};
    }
    Material* GetMaterial(const Intersectable& object, const Primitive&, bool front) override
    {
        FakeObject& o = DoubleOf<FakeObject>(object);
        // Null when that side has no material, so callers must be ready for it.
        return reinterpret_cast<Material*>(front ? o.front : o.back);
    }

    Normal GetGeometricNormal(const Primitive&) override { return geometricNormal; }
    // Only indices 0 and 1 exist, for u and v; the index is not checked.
    Vector3 GetPositionDerivative(const Primitive&, int index) override { return positionDerivative[index]; }
    Normal GetNormalDerivativeU(const Primitive&) override { return normalDerivative[0]; }
    Normal GetNormalDerivativeV(const Primitive&) override { return normalDerivative[1]; }
    // In object space the planes are z = height / scale.z; (u, v) is the world (x, y).
    Vector2 IntersectRay(const Primitive& primitive, const BasicRay& objectRay) override
    {
        // A primitive does not know its object, so the owner is found by comparing addresses. An
        // unknown primitive gives the zero vector.
        for (FakeObject& object : objects) {
            if (&object.primitive != &DoubleOf<FakePrimitive>(primitive))
                continue;
            // Height 4 with z scale 2 puts the plane at 2. A world ray from z = 10 along -1
            // becomes 5 along -0.5, so t = (2 - 5) / -0.5 = 6, the same as (4 - 10) / -1 in world
            // space.
            const float t = (object.height / object.scale.z - objectRay.origin.z) / objectRay.direction.z;
            return {(objectRay.origin.x + t * objectRay.direction.x) * object.scale.x,
                    (objectRay.origin.y + t * objectRay.direction.y) * object.scale.y};
        }
        return {};
    }

    Sample* CreateSample(Material& material, TraceContext& context) override
    {
        // Decided before allocating, so a material that makes no sample leaves no trace in the
        // allocator.
        if (!DoubleOf<FakeMaterial>(material).makesSample)
            return nullptr;
        SampleAllocator* const allocator = context.GetCurrentAllocator();
        // Built in place: the block belongs to the allocator and must go back through its Free,
        // not through delete.
        return new (allocator->Allocate(sizeof(FakeMaterialSample))) FakeMaterialSample;
    }
    bool IsOpaque(const Material& material, const Intersectable&) override
    {
        return DoubleOf<FakeMaterial>(material).opaque;
    }
    float GetTransparency(const Material& material, const Intersectable&) override
    {
        return DoubleOf<FakeMaterial>(material).transparency;
    }

    float* GetOcclusionTotal(Sample& owner) override
    {
        // Any other kind of sample yields null, which tells the caller that it keeps no occlusion
        // total.
        auto* const occluded = dynamic_cast<FakeOccludedSample*>(&owner);
        return occluded != nullptr ? &occluded->total : nullptr;
    }
    // Casting to a reference throws std::bad_cast for a sample that is not a FakeLightSample, so a
    // wrong sample shows up in the test instead of being ignored.
    void SetOccluded(Sample& lightSample) override { dynamic_cast<FakeLightSample&>(lightSample).occluded = true; }
    MaterialSample* AsMaterialSample(Sample& sample) override
    {
        auto* const material = dynamic_cast<FakeMaterialSample*>(&sample);
        return material != nullptr ? HandleOf<MaterialSample>(*material) : nullptr;
    }
    SampleAllocator* GetAllocator(FrameBufferSample& receiver) override
    {
        return DoubleOf<FakeReceiver>(receiver).allocator;
    }

    Colour GetMapColour(const ColourMap2D& map, const ShadingContext& context) override
    {
        const FakeMap& fake = DoubleOf<FakeMap>(map);
        // Both coordinates are recorded on each call, so entry i of the two lists describes the
        // same lookup.
        fake.lookups.push_back(context.GetTextureCoordinate(4));
        fake.latitudeLongitude.push_back(context.GetTextureCoordinate(1));
        return fake.colour;
    }
    std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& map) override
    {
        FakeMap& fake = DoubleOf<FakeMap>(map);
        ++fake.references;
        // The deleter counts down instead of deleting, as the test owns the map. It refers to the
        // map, which must therefore outlive every copy of the pointer.
        return {&map, [&fake](const ColourMap2D*) { --fake.references; }};
    }
    boost::signals2::connection ConnectChangeSlot(ColourMap2D& map,
                                                  std::function<SceneChangeInvalidation(std::int32_t)> slot) override
    {
        return DoubleOf<FakeMap>(map).changed.connect(slot);
    }

    bool GeneratePrimaryRay(PrimaryEyeRay& ray, const Vector2& position) override
    {
        // Without a camera the ray is left untouched.
        if (!camera)
            return false;
        ray.origin = {};
        // The direction is not normalised, so the position can be read straight back from x and y.
        ray.direction = {position.x, position.y, -1.0f};
        ray.neighbours.rayX = {{}, {position.x + pixelStep.x, position.y, -1.0f}};
        // The neighbour in y is one step down, the one in x one step up: position (0, 0) with
        // steps of 0.1 gives (0.1, 0) and (0, -0.1).
        ray.neighbours.rayY = {{}, {position.x, position.y - pixelStep.y, -1.0f}};
        return true;
    }
    Vector2 GetPixelStep() override { return pixelStep; }
    float GetDisplayExposure() override { return displayExposure; }

    // A deque, because adding at its end does not move existing elements; a vector could, and
    // would invalidate the handles already given out.
    std::deque<FakeObject> objects;
    Background background;
    Normal geometricNormal{0.0f, 0.0f, 1.0f};
    // One unit of u along x and one of v along y, matching the world (x, y) that the hits report
    // as (u, v).
    Vector3 positionDerivative[2] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    Normal normalDerivative[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool camera = true;
    Vector2 pixelStep{1.0f / 720.0f, 1.0f / 405.0f};
    float displayExposure = 0.18f;
    float lastMinDistance = 0.0f;
    Intersectable* lastHitObject = nullptr;
    int packetCalls = 0;
};

inline FrameBufferSample* ReceiverHandle(FakeReceiver& receiver) { return HandleOf<FrameBufferSample>(receiver); }
inline ColourMap2D* MapHandle(FakeMap& map) { return HandleOf<ColourMap2D>(map); }
// The way back from GetMaterial's cast; null stays null.
inline FakeMaterial* MaterialOf(Material* material) { return reinterpret_cast<FakeMaterial*>(material); }

} // namespace test
