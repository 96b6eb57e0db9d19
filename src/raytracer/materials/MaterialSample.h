#pragma once
// The record of one ray hit on a material: where the hit is (object, patch, surface parameter),
// how the ray's neighbours moved across the patch, and which side was hit. Positions and
// normals are computed on demand from the patch, so the record stays small. Where an eye
// ray's neighbours meet the patch is worked out only when a map asks for its footprint.
#include "foundation/Ray.h"
#include "foundation/Sample.h"
#include "foundation/SampleCounters.h"
#include "foundation/ShadingContext.h"

#include <cstdint>

namespace Orvex {

class Intersectable;
class Material;
class Primitive;
class TraceContext;

class MaterialSample : public WorldSpaceSample {
public:
    enum Flags : std::uint8_t {
        Spawned = 0x01,
        BackSide = 0x02,
        Inside = 0x04,
        BoundsVolume = 0x08,
        // Made for a shadow ray that passes the surface (a ShadowMaterial::Sample).
        ShadowSample = 0x10,
    };

    // From the context's current ray, which has just hit.
    explicit MaterialSample(const TraceContext& context);

    bool IsMaterialSample() const override { return true; }
    void CountInto(SampleCountRecord& record) const override { record.Add(MaterialSampleKind); }
    float GetDistanceTo(const Point& point) const override { return Length(point - GetPosition()); }

    // The world position of the hit, taken once at the hit.
    const Point& GetPosition() const { return position_; }
    // The unit world geometric normal, taken once at the hit.
    const Normal& GetGeometricNormal() const { return geometricNormal_; }
    // The geometric normal turned to the side that was hit.
    Normal GetFacingNormal() const { return GetFacingNormal(GetGeometricNormal()); }
    // The same from the geometric normal, for a caller that has it already.
    Normal GetFacingNormal(const Normal& geometric) const;
    Normal GetWorldShadingNormal() const;
    Normal GetShadingNormal() const;

    // The material of the side that was hit, taken once at the hit.
    Material* GetHitMaterial() const { return hitMaterial_; }
    RayHit GetSurface() const { return {hitObject_, hitPrimitive_}; }
    const Vector2& GetSurfaceParameter() const { return surfaceParameter_; }
    const Vector2& GetOffsetU() const
    {
        ResolveOffsets();
        return offsetU_;
    }
    const Vector2& GetOffsetV() const
    {
        ResolveOffsets();
        return offsetV_;
    }

    bool Has(Flags flag) const { return (flags_ & flag) != 0; }
    void Set(Flags flag) { flags_ = static_cast<std::uint8_t>(flags_ | flag); }
    // Set now; false when it was set already.
    bool MarkSpawned();

    // The context this sample hands its children and reads its material from: a child of the
    // parent with this sample, its position and, when the parent gives none, the hit material.
    SampleContext MakeChildContext(const SampleContext& parent) const;

private:
    Point ToWorld(const Vector2& uv) const;
    void ResolveOffsets() const;

    Vector2 surfaceParameter_;
    Intersectable* hitObject_;
    Primitive* hitPrimitive_;
    // The eye ray's neighbours, until the offsets are resolved from them.
    RayNeighbours neighbours_;
    mutable Vector2 offsetU_;
    mutable Vector2 offsetV_;
    Normal geometricNormal_;
    Point position_;
    Material* hitMaterial_ = nullptr;
    std::uint8_t flags_ = 0;
    mutable bool offsetsPending_ = false;
};

// Makes the hit material the context's current material until the scope ends.
class ScopedHitMaterial {
public:
    ScopedHitMaterial(TraceContext& context, const MaterialSample& sample);
    ~ScopedHitMaterial();
    ScopedHitMaterial(const ScopedHitMaterial&) = delete;
    ScopedHitMaterial& operator=(const ScopedHitMaterial&) = delete;

private:
    TraceContext& context_;
    Material* previous_;
    std::uint64_t previousCompanion_;
};

// Maps evaluated at a point of a surface.
class MaterialShadingContext final : public ShadingContext {
public:
    explicit MaterialShadingContext(const MaterialSample& sample);
    MaterialShadingContext(const Intersectable& object, const Primitive& primitive, const Vector2& uv,
                           const Vector2& offsetU = {}, const Vector2& offsetV = {});

    TextureCoordinate GetTextureCoordinate(std::int32_t channel) const override;
    TextureCoordinate GetPositionCoordinate() const override;
    TextureCoordinate GetProjectedTextureCoordinate(std::int32_t channel) const override;
    bool IsEnvironment() const override { return false; }
    bool IsMirrored(std::int32_t channel) const override;
    Point GetObjectPosition() const override;
    Point GetWorldPosition() const override;

private:
    TextureCoordinate WithFootprint(const Vector3& uvw, std::int32_t channel) const;

    const Intersectable* object_;
    const Primitive* primitive_;
    Vector2 uv_;
    Vector2 offsetU_;
    Vector2 offsetV_;
};

} // namespace Orvex
