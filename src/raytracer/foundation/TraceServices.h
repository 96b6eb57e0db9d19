#pragma once
// The operations of the scene, geometry, materials, maps, lights and
// framebuffer that ray tracing calls. Those layers are built on the foundation,
// so the foundation reaches them only through the one implementation that the
// renderer installs with SetTraceServices before it traces.
#include "foundation/Colour.h"
#include "foundation/Ray.h"
#include "foundation/SceneChangeInvalidation.h"
#include "foundation/Vector.h"

#include <boost/signals2/connection.hpp>
#include <functional>
#include <memory>

namespace Orvex {

class Background;
class ColourMap2D;
class FrameBufferSample;
class Intersectable;
class Material;
class MaterialSample;
class PrimaryEyeRay;
class Primitive;
class SampleAllocator;
class ShadingContext;
struct RayPacket4;

class TraceServices {
public:
    // The scene: every ray query starts here.
    virtual bool Intersect(Ray& ray) = 0;
    // Bit i set for each element of the packet that hit.
    virtual unsigned IntersectPacket(RayPacket4& packet) = 0;
    virtual const Background& GetBackground() = 0;

    // The hit object's world transform: its forward linear part, its normal
    // matrix (the transpose of the inverse's linear part) and the ray moved into
    // object space through the inverse.
    virtual Vector3 ToWorldDirection(const Intersectable& object, const Vector3& v) = 0;
    virtual Normal ToWorldNormal(const Intersectable& object, const Normal& n) = 0;
    virtual BasicRay ToObjectSpace(const Intersectable& object, const BasicRay& ray) = 0;
    // The material of one side of a primitive, or null.
    virtual Material* GetMaterial(const Intersectable& object, const Primitive& primitive, bool front) = 0;

    // The hit primitive, in object space.
    virtual Normal GetGeometricNormal(const Primitive& primitive) = 0;
    // index 0: dP/du, index 1: dP/dv (the primitive's position differences).
    virtual Vector3 GetPositionDerivative(const Primitive& primitive, int index) = 0;
    // dN/du and dN/dv (the primitive's normal differences).
    virtual Normal GetNormalDerivativeU(const Primitive& primitive) = 0;
    virtual Normal GetNormalDerivativeV(const Primitive& primitive) = 0;
    // Where an object-space ray meets the primitive's plane, without bounds test
    // (the primitive's plane parameter).
    virtual Vector2 IntersectRay(const Primitive& primitive, const BasicRay& objectRay) = 0;
    // IntersectRay for two object-space rays at once; geometricNormal is GetGeometricNormal's
    // answer for the primitive.
    virtual std::pair<Vector2, Vector2> IntersectRays(const Primitive& primitive, const Normal& /*geometricNormal*/,
                                                      const BasicRay& first, const BasicRay& second)
    {
        return {IntersectRay(primitive, first), IntersectRay(primitive, second)};
    }

    // Materials: a new material, shadow or photon sample from the context's
    // current allocator (or null), opacity and transparency for a hit object.
    virtual Sample* CreateSample(Material& material, TraceContext& context) = 0;
    virtual bool IsOpaque(const Material& material, const Intersectable& object) = 0;
    virtual float GetTransparency(const Material& material, const Intersectable& object) = 0;

    // Sample classes of the layers above: the occlusion total of an occluded
    // material sample (null for any other sample), the occluded mark of a light
    // sample, the material-sample view of a sample (null unless it is one) and
    // the allocator a framebuffer sample holds.
    virtual float* GetOcclusionTotal(Sample& owner) = 0;
    virtual void SetOccluded(Sample& lightSample) = 0;
    virtual MaterialSample* AsMaterialSample(Sample& sample) = 0;
    virtual SampleAllocator* GetAllocator(FrameBufferSample& receiver) = 0;

    // Maps: a colour for a shading context; a strong node reference to a map,
    // held for as long as the pointer lives; a slot on the map's change signal.
    virtual Colour GetMapColour(const ColourMap2D& map, const ShadingContext& context) = 0;
    virtual std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& map) = 0;
    virtual boost::signals2::connection ConnectChangeSlot(ColourMap2D& map,
                                                          std::function<SceneChangeInvalidation(std::int32_t)> slot) = 0;

    // The active camera's primary ray at a normalised image position; false
    // (ray untouched) without an active camera.
    virtual bool GeneratePrimaryRay(PrimaryEyeRay& ray, const Vector2& imagePosition) = 0;
    // 1 / image width and 1 / image height, as the region renderer publishes them.
    virtual Vector2 GetPixelStep() = 0;
    // The display exposure of the render settings.
    virtual float GetDisplayExposure() = 0;

protected:
    ~TraceServices() = default;
};

// Installs the implementation (none: null); not owned.
void SetTraceServices(TraceServices* services);
// Throws std::logic_error when none is installed.
TraceServices& GetTraceServices();

} // namespace Orvex
