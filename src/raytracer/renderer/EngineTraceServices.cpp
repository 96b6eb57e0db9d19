/*
 * Implements the TraceServices interface by forwarding to the global scene, the active camera, the
 * render settings and the objects passed in. InstallEngineTraceServices registers the one
 * instance, after which callers reach the engine through the interface. The class has no data of
 * its own: scene, camera and settings are looked up again on each call.
 */
#include "renderer/EngineTraceServices.h"

#include "foundation/Background.h"
#include "foundation/TraceServices.h"
#include "framebuffer/FrameBufferSample.h"
#include "geometry/Intersectable.h"
#include "geometry/Primitive.h"
#include "geometry/SpaceTransforms.h"
#include "lights/LightSample.h"
#include "maps/MapTraceHooks.h"
#include "materials/MaterialTraceHooks.h"
#include "scene/Camera.h"
#include "scene/RenderSettings.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

namespace {

// Callers hold only the interface, so a new service needs an override here as well as its
// declaration in TraceServices.
class EngineTraceServices final : public TraceServices {
public:
    bool Intersect(Ray& ray) override { return GetGlobalScene().Intersect(ray); }
    unsigned IntersectPacket(RayPacket4& packet) override { return GetGlobalScene().IntersectPacket(packet); }
    const Background& GetBackground() override { return GetGlobalScene().GetBackground(); }

    // Directions use the forward matrix, normals the inverse. Under a scale of 2 along x, tangent
    // (1, -1, 0) becomes (2, -1, 0), and normal (1, 1, 0) must become (0.5, 1, 0) to stay
    // perpendicular; the forward matrix would give (2, 1, 0).
    Vector3 ToWorldDirection(const Intersectable& object, const Vector3& v) override
    {
        return TransformDirection(object.GetTransform().forward, v);
    }
    Normal ToWorldNormal(const Intersectable& object, const Normal& n) override
    {
        return TransformByTranspose(object.GetTransform().inverse, n);
    }
    BasicRay ToObjectSpace(const Intersectable& object, const BasicRay& ray) override
    {
        // TransformRayToObject changes its argument in place, so it works on a copy and the
        // caller's ray keeps its values.
        BasicRay moved = ray;
        TransformRayToObject(moved, object.GetTransform());
        return moved;
    }
    Material* GetMaterial(const Intersectable& object, const Primitive& primitive, bool front) override
    {
        return object.GetMaterial(primitive, front);
    }

    Normal GetGeometricNormal(const Primitive& primitive) override { return primitive.GetGeometricNormal(); }
    // Index 0 selects the U derivative, and any other value selects V; the range is not checked.
    Vector3 GetPositionDerivative(const Primitive& primitive, int index) override
    {
        return index == 0 ? primitive.GetPositionDifferenceU() : primitive.GetPositionDifferenceV();
    }
    Normal GetNormalDerivativeU(const Primitive& primitive) override { return primitive.GetNormalDifferenceU(); }
    Normal GetNormalDerivativeV(const Primitive& primitive) override { return primitive.GetNormalDifferenceV(); }
    Vector2 IntersectRay(const Primitive& primitive, const BasicRay& objectRay) override
    {
        return primitive.GetPlaneParameter(objectRay);
    }
    // Takes the geometric normal from the caller and handles two rays in one call, where
    // IntersectRay passes only the ray.
    std::pair<Vector2, Vector2> IntersectRays(const Primitive& primitive, const Normal& geometricNormal,
                                              const BasicRay& first, const BasicRay& second) override
    {
        return primitive.GetPlaneParameters(geometricNormal, first, second);
    }

    Sample* CreateSample(Material& material, TraceContext& context) override
    {
        return CreateMaterialSample(material, context);
    }
    bool IsOpaque(const Material& material, const Intersectable& object) override
    {
        return IsMaterialOpaque(material, object);
    }
    float GetTransparency(const Material& material, const Intersectable& object) override
    {
        return GetMaterialTransparency(material, object);
    }

    // The Orvex:: prefix is needed: inside the class the plain name finds this member first, and
    // the call would recurse without end. The same holds for AsMaterialSample, GetMapColour and
    // ReferenceMap.
    float* GetOcclusionTotal(Sample& owner) override { return Orvex::GetOcclusionTotal(owner); }
    // The cast is unchecked, so the sample must really be a Light::SampleBase; passing another
    // kind is undefined behaviour.
    void SetOccluded(Sample& lightSample) override { static_cast<Light::SampleBase&>(lightSample).SetBlocked(); }
    MaterialSample* AsMaterialSample(Sample& sample) override { return Orvex::AsMaterialSample(sample); }
    SampleAllocator* GetAllocator(FrameBufferSample& receiver) override { return receiver.GetAllocator(); }

    Colour GetMapColour(const ColourMap2D& map, const ShadingContext& context) override
    {
        return Orvex::GetMapColour(map, context);
    }
    std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& map) override { return Orvex::ReferenceMap(map); }
    // The slot is taken by value and moved on. The returned connection does not disconnect when it
    // is destroyed, so a caller that wants to end the notifications must keep it or wrap it in a
    // scoped connection.
    boost::signals2::connection ConnectChangeSlot(ColourMap2D& map,
                                                  std::function<SceneChangeInvalidation(std::int32_t)> slot) override
    {
        return ConnectMapChangeSlot(map, std::move(slot));
    }

    // Without an active camera it returns false and leaves the ray untouched, so the caller must
    // check the result before tracing.
    bool GeneratePrimaryRay(PrimaryEyeRay& ray, const Vector2& imagePosition) override
    {
        const Camera* const camera = GetActiveCamera();
        if (camera == nullptr)
            return false;
        camera->GeneratePrimaryRay(ray, imagePosition.x, imagePosition.y);
        return true;
    }
    Vector2 GetPixelStep() override { return GetGlobalPixelStep(); }
    float GetDisplayExposure() override { return GetRenderSettings().GetDisplayExposure(); }
};

} // namespace

// The static instance is built on the first call and lives until program exit, which keeps the
// registered pointer valid while rendering runs. Calling again registers the same object.
void InstallEngineTraceServices()
{
    static EngineTraceServices services;
    SetTraceServices(&services);
}

} // namespace Orvex
