#pragma once
// A window opening through which the scene's sky light reaches an interior. It emits nothing
// of its own: its samples carry the sky's radiance, tinted and scaled, half aimed at points of
// the opening and half drawn from the sky and kept when they pass through it. The opening is
// also an object rays hit, with a material that lets rays through and cancels sky samples that
// pass it, so that the light through a window is counted once, by the portal.
#include "foundation/Colour.h"
#include "geometry/Intersectable.h"
#include "geometry/MeshSurfaceSampling.h"
#include "geometry/PolygonMesh.h"
#include "interface/commands/LightMessages.h"
#include "lights/AreaLight.h"
#include "lights/WeightedDistributionSet.h"

#include <optional>

namespace Orvex {

class Material;
class SkyLight;

class PortalLight final : public AreaLight, public Intersectable {
public:
    class PhotonSample;

    explicit PortalLight(const Interface::PortalLight& message);
    ~PortalLight() override;

    bool EmitsPhotons() const override { return true; }
    bool GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const override;
    // From outside the scene towards a random point of the opening, along a sky direction.
    std::optional<PhotonRay> GetRandomPhotonRay() const override;

    // Another portal: the area-light settings, intensity, colour and opening direction are
    // taken over where they differ. Any other node takes this one's place.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    // The opening is geometry: the scene's tree goes when the portal joins or leaves a parent.
    bool AffectsGeometry() const override { return true; }

    // The opening's own answers; without an opening nothing is hit.
    bool Intersect(Ray& ray) override;
    Mask4 IntersectPacket(RayPacket4& packet) override;
    Material* GetMaterial(const Primitive& primitive, bool front) const override;
    bool CastsShadows() const override { return false; }
    ObjectBounds GetWorldBounds() const override;
    BoxPair SplitBounds(const BoundingBox& box, int axis, float position) const override;
    void Prepare() override;
    const TransformPair& GetTransform() const override;
    SceneNode& GetSceneNode() override { return *this; }

    // The solid-angle density with which aiming at random points of the opening gives the
    // world direction d from the world point p; 0 when the ray misses the opening.
    float DirectionPdf(const Point& p, const Vector3& d) const;
    // The same for an aimed point at squared distance d2 along the unit direction w, on a
    // triangle with the object-space geometric normal m.
    float AreaDensity(float d2, const Vector3& w, const Normal& m) const;
    // A point of the opening, uniform over its world area, in the portal's local space.
    SurfacePoint RandomOpeningPoint() const;

    // The scene's sky light, or null.
    static const SkyLight* GetSceneSky();

    const Colour& GetColour() const { return colour_; }
    float GetIntensity() const { return intensity_; }
    // World area of the opening; 0 without one.
    float GetOpeningArea() const { return area_; }
    const Vector3& GetEmissionDirection() const { return emissionDirection_; }
    const PolygonMesh* GetOpening() const { return geometry_.Get(); }

protected:
    // Rebuilds the opening when the portal was out of date.
    bool UpdateNode(bool changed) override;

private:
    Colour colour_;
    float intensity_;
    updateable_ptr<PolygonMesh, SceneNode> geometry_;
    Vector3 emissionDirection_;
    // The opening's triangles by world area.
    WeightedDistributionSet<MeshTriangle> triangles_;
    float area_ = 0.0f;
};

// The photon of a portal: the sky's radiance from its direction, weighted by how it was drawn.
class PortalLight::PhotonSample final : public LightPhotonSample {
public:
    PhotonSample(const PortalLight& light, const Vector3& toSky, float weight)
        : LightPhotonSample(&light), toSky_(toSky), weight_(weight)
    {
    }

    Colour GetColour(const SampleContext& context) const override;

    const Vector3& GetDirection() const { return toSky_; }
    float GetWeight() const { return weight_; }

private:
    Vector3 toSky_;
    float weight_;
};

// The material of every portal's opening. The materials layer installs it at start-up; until
// then openings keep no material of their own.
void InstallPortalLightMaterial(Material* material);
Material* GetPortalLightMaterial();

} // namespace Orvex
