/*
 * Lets the sky shine through a polygon opening. UpdateNode builds the opening's mesh, its
 * area-weighted triangle set and its world area, and the light and photon methods read these; a
 * null mesh or an area of 0 means no light. For direct light, GenerateLocalLightSamples hands a
 * container to the receiver and lets it draw, and the container calls back for opening points and
 * densities. For photons, GetRandomPhotonRay starts a ray outside the scene and stores a weight,
 * which PhotonSample::GetColour later multiplies with the sky's radiance. As an object that rays
 * hit, the portal forwards to the mesh.
 */
#include "lights/PortalLight.h"

#include "foundation/SampleMappings.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/VectorChecks.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/PortalLightSampleContainer.h"
#include "lights/SampleConstruction.h"
#include "lights/SkyLight.h"
#include "scene/MaterialLayer.h"
#include "scene/MessageColour.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

// Stored and loaded atomically, so one thread may install the material while others read it;
// nothing here deletes it.
std::atomic<Material*> portalMaterial{nullptr};

// Keeps the one draw it is given.
class OneDrawReceiver final : public EnvironmentMapSampler::SampleReceiver {
public:
    void Receive(const EnvironmentMapSampler::Sample& sample) override { draw = sample; }

    // Stays empty when the sampler delivers nothing, which the photon code takes as no photon.
    std::optional<EnvironmentMapSampler::Sample> draw;
};

} // namespace

void InstallPortalLightMaterial(Material* material) { portalMaterial.store(material); }

Material* GetPortalLightMaterial() { return portalMaterial.load(); }

// The area-light base is built first, so its shape can already be asked for the direction, which
// is kept in local space.
PortalLight::PortalLight(const Interface::PortalLight& message)
    : AreaLight(message.lightFlags, message.shape, message.shadowSettings),
      colour_(ToColour(message.colour)),
      intensity_(message.intensity),
      emissionDirection_(GetShape().GetEmissionDirection())
{
}

PortalLight::~PortalLight() = default;

// The cast gives null both without a sky light and for one of another class, so callers need a
// single test.
const SkyLight* PortalLight::GetSceneSky() { return dynamic_cast<const SkyLight*>(GetGlobalScene().GetSkyLight()); }

bool PortalLight::UpdateNode(bool changed)
{
    if (!AreaLight::UpdateNode(changed))
        return false;
    // Cleared before the new opening is made, so that the early return below leaves a consistent
    // state without light. The triangle set points into the mesh, so the two must be replaced
    // together.
    geometry_ = updateable_ptr<PolygonMesh, SceneNode>();
    triangles_ = {};
    area_ = 0.0f;
    std::unique_ptr<PolygonMesh> opening = CreateEmitterGeometry();
    if (opening == nullptr)
        return true;
    geometry_ = updateable_ptr<PolygonMesh, SceneNode>(opening.release());
    // Rays meet the opening from the room and from the sky alike.
    geometry_->SetDoubleSided(true);
    geometry_->SetParentReference(this);
    // A material installed later reaches the mesh itself only at the next rebuild.
    if (Material* const material = GetPortalLightMaterial())
        GetMaterialLayer().SetMaterial(*geometry_, material);
    geometry_->Update();
    // Sampled by world area, so that the density of an aimed point is 1 / area anywhere.
    const Matrix3x4& toWorld = GetWorldTransform().forward;
    // Two triangles of world area 1 and 3 are chosen with chances 1/4 and 3/4, and a uniform point
    // on either then has density 1/4. Invalid triangles stay out of the set and can't be chosen.
    for (const MeshTriangle& triangle : geometry_->GetMeshData().triangles)
        if (triangle.IsValid())
            triangles_.Add(&triangle, TransformedTriangleArea(triangle, toWorld));
    triangles_.Normalise();
    // An opening too large to measure gives no finite light.
    area_ = IsFiniteComponent(triangles_.GetTotal()) ? triangles_.GetTotal() : 0.0f;
    return true;
}

SceneChangeInvalidation PortalLight::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<PortalLight*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    // Compared before the exchange, after which this portal may already hold the incoming shape.
    const bool shapeChanged = !SameAreaShape(GetShape(), other->GetShape());
    SceneChangeInvalidation bits = ExchangeAreaLight(*other);
    if (intensity_ != other->intensity_) {
        std::swap(intensity_, other->intensity_);
        bits |= SceneChangeInvalidation::LightingChanged;
    }
    if (colour_ != other->colour_) {
        std::swap(colour_, other->colour_);
        bits |= SceneChangeInvalidation::LightingChanged;
    }
    // The direction is cached from the shape, so it is read again once the exchange is done.
    const Vector3 direction = GetShape().GetEmissionDirection();
    if (direction != emissionDirection_) {
        emissionDirection_ = direction;
        bits |= SceneChangeInvalidation::LightingChanged;
    }
    // The next update builds the new opening.
    if (shapeChanged)
        MarkChanged();
    return bits;
}

SurfacePoint PortalLight::RandomOpeningPoint() const
{
    // The chosen item is dereferenced unchecked, so the set must not be empty; the light and
    // photon paths test for a positive area first.
    const MeshTriangle& triangle = *triangles_.Choose(GetWorkerMersenne().NextFloat()).item;
    return RandomSurfacePoint(triangle);
}

// Turns the area density 1 / area into a solid-angle density by the factor squared distance over
// cosine. With area 2, d2 = 4 and a cosine of 0.5 the result is 4 / 2 / 0.5 = 4. A triangle seen
// edge-on has cosine 0 and gives infinity, which the samples treat as no light.
float PortalLight::AreaDensity(float d2, const Vector3& w, const Normal& m) const
{
    // Either face of the opening may look into the room.
    const Vector3 normal = Normalise(TransformByTranspose(GetWorldTransform().inverse, m));
    return d2 / area_ / std::fabs(Dot(w, normal));
}

float PortalLight::DirectionPdf(const Point& p, const Vector3& d) const
{
    if (!geometry_ || !(area_ > 0.0f))
        return 0.0f;
    ShadowRay ray(p, d, kFloatMax, RayHit{});
    // Only where it meets the opening matters, not what the opening's sides let through.
    ray.ignoreOpacity = true;
    if (!geometry_->Intersect(ray) || !ray.HasHit())
        return 0.0f;
    // The distance is measured in world space, and the hit triangle's normal goes through the same
    // AreaDensity as an aimed point, so both sampling strategies agree on the density of a
    // direction.
    const Vector3 g = ray.GetPoint(ray.hitDistance) - p;
    const float d2 = Dot(g, g);
    return AreaDensity(d2, g / std::sqrt(d2), ray.hitPrimitive->GetGeometricNormal());
}

bool PortalLight::GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const
{
    const SkyLight* const sky = GetSceneSky();
    if (sky == nullptr || !geometry_ || !(area_ > 0.0f))
        return false;
    // Only points on the room side of the opening's plane see light through it.
    const Point& corner = geometry_->GetMeshData().points.front();
    // Tested in local space. The negated comparison also turns away points in the plane itself,
    // and all points when the emission direction is zero.
    if (!(Dot(receiver.GetPosition() - corner, emissionDirection_) > 0.0f))
        return false;
    TraceContext& context = receiver.GetTraceContext();
    const std::uint32_t n = AreaLightSampleCount(GetSampleCount(), context);
    if (n == 0)
        return false;
    auto* const container = ConstructSample<PortalLightSampleContainer>(
        CurrentSampleAllocator(context), static_cast<std::uint16_t>(n), *this, *sky);
    // Handed over before it is filled, so the receiver already has the container if Generate
    // throws. The result tells whether any shadow ray was queued.
    receiver.Receive(container, nullptr, this);
    return container->Generate(context, receiver.GetShadingSample());
}

std::optional<PhotonRay> PortalLight::GetRandomPhotonRay() const
{
    // A mesh opening without normals has no room side to shine into.
    if (!geometry_ || !(area_ > 0.0f) || !(Dot(emissionDirection_, emissionDirection_) > 0.0f))
        return std::nullopt;
    const TransformPair& transform = GetWorldTransform();
    const SkyLight* const sky = GetSceneSky();
    // Holding the shared pointer keeps the sampler alive throughout the draw.
    const std::shared_ptr<const EnvironmentMapSampler> sampler = sky != nullptr ? sky->GetSampler() : nullptr;
    Vector3 toSky;
    Vector3 local;
    float weight = 1.0f;
    if (sampler) {
        OneDrawReceiver receiver;
        sampler->GenerateSamples(1, receiver);
        if (!receiver.draw)
            return std::nullopt;
        toSky = Normalise(receiver.draw->direction);
        const float p = receiver.draw->pdf;
        const Vector3 intoRoom = Normalise(TransformDirection(transform.forward, emissionDirection_));
        local = TransformDirection(transform.inverse, -toSky);
        // The weight is cosine / (p * pi), so p = 0.5 and a cosine of 0.8 give about 0.51. A
        // cosine-distributed draw has p = cosine / pi, which cancels to 1, and so the other branch
        // leaves the weight alone. Sky directions on the room side of the opening get 0.
        weight = p > 0.0f ? std::max(-Dot(toSky, intoRoom), 0.0f) / (p * kPi) : 0.0f;
    } else {
        local = SampleCosineDirection(GetWorkerMersenne(), Normalise(emissionDirection_));
        toSky = Normalise(TransformDirection(transform.forward, -local));
    }
    weight *= area_;

    // From outside the scene: hits before the opening are what stands outside the window.
    const BoundingBox& bounds = GetGlobalScene().GetBounds();
    const float diagonal = Length(bounds.max - bounds.min);
    const SurfacePoint q = RandomOpeningPoint();
    // toSky has unit length in the world and isn't normalised again in local space, so the step is
    // one world diagonal whatever the portal's scale.
    const Point origin = q.position + diagonal * TransformDirection(transform.inverse, toSky);
    // A placement without an inverse, or a scene too large to measure, has no way in.
    if (!IsFiniteVector(origin) || !IsFiniteVector(local) || !IsFiniteComponent(weight))
        return std::nullopt;
    // Allocated only after the last early return, so that no rejected photon leaves a block
    // behind.
    auto* const photon = ConstructSample<PhotonSample>(GetPhotonSampleAllocator(), *this, toSky, weight);
    const RayHit start{geometry_.Get(), const_cast<MeshTriangle*>(q.triangle)};
    return PhotonRay(origin, local, photon, 1.0f, start, 0, diagonal);
}

Colour PortalLight::PhotonSample::GetColour(const SampleContext&) const
{
    const SkyLight* const sky = GetSceneSky();
    const std::uint32_t count = GetLight()->GetPhotonCount();
    if (sky == nullptr || count == 0)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const Colour l = sky->GetRadiance(toSky_);
    const auto& portal = static_cast<const PortalLight&>(*GetLight());
    // The photons share the light: radiance 6, 3 photons, intensity 2 and weight 0.5 give 6 / 3 *
    // 1 = 2. A count of 0 has returned above, before the division.
    const float k = portal.GetIntensity() * weight_;
    const float c = static_cast<float>(count);
    return {std::max(l.r / c, 0.0f) * k, std::max(l.g / c, 0.0f) * k, std::max(l.b / c, 0.0f) * k, l.a};
}

bool PortalLight::Intersect(Ray& ray) { return geometry_ && geometry_->Intersect(ray); }

Mask4 PortalLight::IntersectPacket(RayPacket4& packet)
{
    return geometry_ ? geometry_->IntersectPacket(packet) : Mask4{};
}

// Read afresh on each call, so a material installed after the opening was built is returned too;
// null before that.
Material* PortalLight::GetMaterial(const Primitive&, bool) const { return GetPortalLightMaterial(); }

ObjectBounds PortalLight::GetWorldBounds() const
{
    // Without an opening the box is empty, but the portal's own transform still goes with it.
    if (!geometry_)
        return {BoundingBox::Empty(), GetWorldTransform()};
    return geometry_->GetWorldBounds();
}

BoxPair PortalLight::SplitBounds(const BoundingBox& box, int axis, float position) const
{
    if (!geometry_)
        return Intersectable::SplitBounds(box, axis, position);
    return geometry_->SplitBounds(box, axis, position);
}

void PortalLight::Prepare()
{
    if (geometry_)
        geometry_->Prepare();
}

const TransformPair& PortalLight::GetTransform() const
{
    // The mesh's transform when there is one, otherwise the portal's, so the reference returned is
    // valid in both cases.
    return geometry_ ? geometry_->GetTransform() : GetWorldTransform();
}

} // namespace Orvex
