/*
 * Turns the current ray's hit into a material sample and answers shading and texture questions
 * about it. The constructor works in a fixed order: the normal decides the side, the side picks
 * the material, and the inside state may depend on the side or on the parent sample. Surface
 * offsets are put off until asked for. A shading context takes parameter and offsets from a sample
 * to give texture coordinates with footprints, and a scoped helper swaps the context's current
 * material.
 */
#include "materials/MaterialSample.h"

#include "foundation/TraceContext.h"
#include "geometry/Intersectable.h"
#include "geometry/Primitive.h"
#include "geometry/SpaceTransforms.h"
#include "scene/RenderSettings.h"

#include <cmath>
#include <tuple>

namespace Orvex {

MaterialSample::MaterialSample(const TraceContext& context)
{
    // A current ray with a hit object and primitive must be set, as all three are used without a
    // check.
    const Ray& ray = *context.currentRay;
    surfaceParameter_ = ray.surfaceParameter;
    hitObject_ = ray.hitObject;
    hitPrimitive_ = ray.hitPrimitive;
    const HitFacing* const facing = context.GetHitFacing();
    // Normals go through the transposed inverse, so that they stay perpendicular to the surface
    // under uneven scaling. A recorded facing already carries the world normal.
    geometricNormal_ = NormaliseInDouble(facing != nullptr ? facing->worldNormal
                                                           : TransformByTranspose(hitObject_->GetTransform().inverse,
                                                                                  hitPrimitive_->GetGeometricNormal()));
    // A ray travelling along the normal meets the surface from behind. The flag must be set before
    // the material and the inside state are worked out, as both read it.
    if (Dot(geometricNormal_, ray.direction) > 0.0f)
        Set(BackSide);
    // The facing chose the material of one side; only a product of almost zero decides the
    // other side here.
    hitMaterial_ = facing != nullptr && facing->front == !Has(BackSide)
                       ? facing->material
                       : hitObject_->GetMaterial(*hitPrimitive_, !Has(BackSide));
    position_ = ToWorld(surfaceParameter_);
    // The cast relies on a ray that is neither any-hit nor photon being an EyeRay. For the other
    // kinds the offsets are not pending, so ResolveOffsets does nothing.
    if (!ray.IsAnyHit() && !ray.IsPhoton()) {
        neighbours_ = static_cast<const EyeRay&>(ray).neighbours;
        offsetsPending_ = true;
    }
    bool inside = false;
    if (GetRenderSettings().GetFacingDecidesInside()) {
        // Only the side counts here; the parent is not looked at.
        inside = Has(BackSide);
    } else if (const MaterialSample* const parent = context.NewestMaterialSample()) {
        // The state carries over from the parent and flips when the ray passed through a surface
        // that bounds a volume, that is, when it runs against the parent's facing normal. A ray
        // from outside then becomes inside, and the next crossing turns it back; a reflected ray
        // runs with the normal and changes nothing. Without a parent the sample is outside.
        inside = parent->Has(Inside);
        if (parent->Has(BoundsVolume) && Dot(parent->GetFacingNormal(), ray.direction) < 0.0f)
            inside = !inside;
    }
    if (inside)
        Set(Inside);
}

void MaterialSample::ResolveOffsets() const
{
    if (!offsetsPending_)
        return;
    // Cleared so that the steps are computed once at most, however often the offsets are asked
    // for.
    offsetsPending_ = false;
    std::tie(offsetU_, offsetV_) = GetSurface().SurfaceSteps(neighbours_, surfaceParameter_);
}

bool MaterialSample::MarkSpawned()
{
    // Only the first call gets true, so a caller can use the result to do its work once per
    // sample.
    if (Has(Spawned))
        return false;
    Set(Spawned);
    return true;
}

Point MaterialSample::ToWorld(const Vector2& uv) const
{
    return TransformPoint(hitObject_->GetTransform().forward, hitPrimitive_->GetPosition(uv));
}

Normal MaterialSample::GetFacingNormal(const Normal& geometric) const
{
    return Has(BackSide) ? NormaliseInDouble(-geometric) : geometric;
}

Normal MaterialSample::GetWorldShadingNormal() const
{
    // The geometric normal was mapped and normalised the same way at the hit.
    if (hitPrimitive_->ShadesFlat())
        return geometricNormal_;
    return NormaliseInDouble(
        TransformByTranspose(hitObject_->GetTransform().inverse, hitPrimitive_->GetShadingNormal(surfaceParameter_)));
}

Normal MaterialSample::GetShadingNormal() const
{
    const Normal n = GetWorldShadingNormal();
    // Follows the side the ray hit, unlike the lighting normal, which follows backLit_ and can be
    // forced by the facing mode.
    return Has(BackSide) ? -n : n;
}

SampleContext MaterialSample::MakeChildContext(const SampleContext& parent) const
{
    SampleContext child = SampleContext::ChildOf(parent);
    child.materialSample = this;
    child.position = GetPosition();
    // An inherited material wins over the hit one. When the hit material steps in, the second is
    // cleared so that it cannot be paired with a material from another sample.
    if (child.material == nullptr) {
        child.material = GetHitMaterial();
        child.secondMaterial = nullptr;
    }
    return child;
}

ScopedHitMaterial::ScopedHitMaterial(TraceContext& context, const MaterialSample& sample)
    : context_(context), previous_(context.currentMaterial), previousCompanion_(context.currentMaterialCompanion)
{
    context.currentMaterial = sample.GetHitMaterial();
    context.currentMaterialCompanion = 0;
}

ScopedHitMaterial::~ScopedHitMaterial()
{
    context_.currentMaterial = previous_;
    context_.currentMaterialCompanion = previousCompanion_;
}

MaterialShadingContext::MaterialShadingContext(const MaterialSample& sample)
    : MaterialShadingContext(*sample.GetSurface().object, *sample.GetSurface().primitive,
                             sample.GetSurfaceParameter(), sample.GetOffsetU(), sample.GetOffsetV())
{
}

MaterialShadingContext::MaterialShadingContext(const Intersectable& object, const Primitive& primitive,
                                               const Vector2& uv, const Vector2& offsetU, const Vector2& offsetV)
    : object_(&object), primitive_(&primitive), uv_(uv), offsetU_(offsetU), offsetV_(offsetV)
{
}

TextureCoordinate MaterialShadingContext::WithFootprint(const Vector3& uvw, std::int32_t channel) const
{
    const auto c = static_cast<unsigned>(channel);
    const Vector3 t1 = primitive_->GetTextureDifferenceU(c);
    const Vector3 t2 = primitive_->GetTextureDifferenceV(c);
    const Vector2& d1 = offsetU_;
    const Vector2& d2 = offsetV_;
    // Length of the texture change over the two offset steps. With differences (1, 0, 0) and (0,
    // 1, 0) and offsets (0.01, 0) and (0, 0.01), U gives x = 0.01 and y = 0, so 0.01, and V gives
    // 0.01 likewise.
    const auto footprint = [&](float a, float b) {
        const float x = a * d1.x + b * d1.y;
        const float y = a * d2.x + b * d2.y;
        return std::sqrt(x * x + y * y);
    };
    TextureCoordinate out;
    out.u = uvw.x;
    out.v = uvw.y;
    out.w = uvw.z;
    out.footprintU = footprint(t1.x, t2.x);
    out.footprintV = footprint(t1.y, t2.y);
    const float area = 0.5f * Length(Cross(t1, t2));
    // The negated comparison marks a NaN area as degenerate too, along with triangles that are
    // almost flat in texture space.
    out.degenerate = !(area >= 1e-11f);
    return out;
}

TextureCoordinate MaterialShadingContext::GetTextureCoordinate(std::int32_t channel) const
{
    return WithFootprint(primitive_->GetTextureCoordinate(uv_, static_cast<unsigned>(channel)), channel);
}

TextureCoordinate MaterialShadingContext::GetProjectedTextureCoordinate(std::int32_t channel) const
{
    return WithFootprint(primitive_->GetProjectedTextureCoordinate(uv_, static_cast<unsigned>(channel)), channel);
}

TextureCoordinate MaterialShadingContext::GetPositionCoordinate() const
{
    const Point p = GetWorldPosition();
    TextureCoordinate out;
    out.u = p.x;
    out.v = p.y;
    out.w = p.z;
    // A fixed size on all three axes; the surface offsets play no part here.
    out.footprintU = out.footprintV = out.footprintW = 0.01f;
    return out;
}

bool MaterialShadingContext::IsMirrored(std::int32_t channel) const
{
    const auto c = static_cast<unsigned>(channel);
    // A negative z means the texture runs the other way round: differences (1, 0, 0) and (0, -1,
    // 0) give -1. A zero area counts as not mirrored.
    return Cross(primitive_->GetTextureDifferenceU(c), primitive_->GetTextureDifferenceV(c)).z < 0.0f;
}

Point MaterialShadingContext::GetObjectPosition() const { return primitive_->GetPosition(uv_); }

Point MaterialShadingContext::GetWorldPosition() const
{
    return TransformPoint(object_->GetTransform().forward, GetObjectPosition());
}

} // namespace Orvex
