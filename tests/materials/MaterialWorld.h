/*
 * Drives the real scene with messages and shoots rays at it from inside a test. The MaterialWorld
 * fixture installs the node makers, clears the scene and gives its TraceContext an allocator; its
 * helpers then build messages and hand them to ApplyMessage. During a trace, calls for geometry
 * and materials come back through the installed SceneTraceServices. A sample from Shoot is given
 * back through Release. The scene, product layer, change-kind word and render settings outlive a
 * single test, so destructors reset them.
 */
#pragma once
// A scene that material tests build with messages and trace through: the real scene, geometry
// and materials behind trace services that answer from them, a worker allocator, and helpers
// that shoot a ray and shade its hit as the tracer does.
#include "foundation/Background.h"
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "geometry/GeometryNodeMakers.h"
#include "geometry/Intersectable.h"
#include "geometry/Primitive.h"
#include "geometry/SpaceTransforms.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "lights/LightNodeMakers.h"
#include "lights/LightSample.h"
#include "materials/InstallMaterials.h"
#include "materials/Material.h"
#include "materials/MaterialSample.h"
#include "materials/MaterialTraceHooks.h"
#include "materials/ProductMaterialLayer.h"
#include "scene/ApplyMessage.h"
#include "scene/NodeTable.h"
#include "scene/RenderSettings.h"
#include "scene/RendererInterface.h"
#include "scene/Scene.h"
#include "scene/SceneChangeApplier.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mt {

using namespace Orvex;
namespace I = Orvex::Interface;

// Installed as the current trace services from construction. Queries on geometry and materials are
// forwarded, while maps, primary rays and pixel steps get empty answers: a map reads as a default
// Colour, and no primary ray is generated.
class SceneTraceServices : public TraceServices {
public:
    // A derived class is installed before its own constructor has run, so calls made in that time
    // reach the versions here.
    SceneTraceServices() { SetTraceServices(this); }
    // Uninstalls itself only while it is the one installed.
    virtual ~SceneTraceServices()
    {
        // The lookup can throw logic_error, and an exception that leaves a destructor ends the
        // program.
        try {
            if (&GetTraceServices() == this)
                SetTraceServices(nullptr);
        } catch (const std::logic_error&) {
        }
    }
    SceneTraceServices(const SceneTraceServices&) = delete;
    SceneTraceServices& operator=(const SceneTraceServices&) = delete;

    bool Intersect(Ray& ray) override { return GetGlobalScene().Intersect(ray); }
    unsigned IntersectPacket(RayPacket4& packet) override { return GetGlobalScene().IntersectPacket(packet); }
    const Background& GetBackground() override { return GetGlobalScene().GetBackground(); }
    Vector3 ToWorldDirection(const Intersectable& o, const Vector3& v) override
    {
        return TransformDirection(o.GetTransform().forward, v);
    }
    // Normals take the transposed inverse to stay perpendicular under uneven scaling. With x
    // scaled by 2, normal (1, 1, 0) becomes (0.5, 1, 0) and the surface direction (1, -1, 0)
    // becomes (2, -1, 0): their dot product is still 0.
    Normal ToWorldNormal(const Intersectable& o, const Normal& n) override
    {
        return TransformByTranspose(o.GetTransform().inverse, n);
    }
    BasicRay ToObjectSpace(const Intersectable& o, const BasicRay& r) override
    {
        BasicRay out = r;
        TransformRayToObject(out, o.GetTransform());
        return out;
    }
    Material* GetMaterial(const Intersectable& o, const Primitive& p, bool front) override
    {
        return o.GetMaterial(p, front);
    }
    Normal GetGeometricNormal(const Primitive& p) override { return p.GetGeometricNormal(); }
    Vector3 GetPositionDerivative(const Primitive& p, int i) override
    {
        return i == 0 ? p.GetPositionDifferenceU() : p.GetPositionDifferenceV();
    }
    Normal GetNormalDerivativeU(const Primitive& p) override { return p.GetNormalDifferenceU(); }
    Normal GetNormalDerivativeV(const Primitive& p) override { return p.GetNormalDifferenceV(); }
    Vector2 IntersectRay(const Primitive& p, const BasicRay& r) override { return p.GetPlaneParameter(r); }
    Sample* CreateSample(Material& m, TraceContext& c) override { return CreateMaterialSample(m, c); }
    bool IsOpaque(const Material& m, const Intersectable& o) override { return IsMaterialOpaque(m, o); }
    float GetTransparency(const Material& m, const Intersectable& o) override
    {
        return GetMaterialTransparency(m, o);
    }
    float* GetOcclusionTotal(Sample& owner) override { return Orvex::GetOcclusionTotal(owner); }
    // The reference cast throws std::bad_cast for a sample that is not a light sample.
    void SetOccluded(Sample& sample) override { dynamic_cast<Light::SampleBase&>(sample).SetBlocked(); }
    MaterialSample* AsMaterialSample(Sample& s) override { return Orvex::AsMaterialSample(s); }
    SampleAllocator* GetAllocator(FrameBufferSample&) override { return nullptr; }
    Colour GetMapColour(const ColourMap2D&, const ShadingContext&) override { return {}; }
    std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D&) override { return nullptr; }
    boost::signals2::connection ConnectChangeSlot(ColourMap2D&,
                                                  std::function<SceneChangeInvalidation(std::int32_t)>) override
    {
        return {};
    }
    bool GeneratePrimaryRay(PrimaryEyeRay&, const Vector2&) override { return false; }
    Vector2 GetPixelStep() override { return {}; }
    float GetDisplayExposure() override { return 1.0f; }
};

// Gives the applier a renderer to call without rendering: requests are ignored, and SetExposure
// reports no change bits.
class QuietRenderer final : public RendererInterface {
public:
    boost::signals2::connection ConnectRenderFinished(const Listener&) override { return {}; }
    SceneChangeInvalidation SetExposure(const I::ExposureControl&) override { return {}; }
    void SetFilter(std::shared_ptr<const Filter>) override {}
    void CancelRender() override {}
};

template <class Message>
Message At(std::int32_t address)
{
    Message message;
    message.address = address;
    return message;
}

template <class Message, class Value>
Message At(std::int32_t address, Value value)
{
    Message message;
    message.address = address;
    message.value = value;
    return message;
}

inline I::Colour C(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

inline I::Materials::Matte Matte(std::int32_t address, I::Colour colour)
{
    I::Materials::Matte m;
    m.address = address;
    m.colour = colour;
    return m;
}

inline I::Materials::Chalk Chalk(std::int32_t address, I::Colour colour, std::uint16_t samples, float distance,
                                 float strength)
{
    I::Materials::Chalk m;
    m.address = address;
    m.colour = colour;
    m.aoSamples = samples;
    m.aoMaxDistance = distance;
    m.aoFactor = strength;
    return m;
}

inline I::Materials::MultiSub MultiSub(std::int32_t address, std::vector<std::uint32_t> entries)
{
    I::Materials::MultiSub m;
    m.address = address;
    m.subMaterials = std::move(entries);
    return m;
}

inline I::Materials::DoubleSided DoubleSided(std::int32_t address, std::uint32_t front, std::uint32_t back)
{
    I::Materials::DoubleSided m;
    m.address = address;
    m.frontMaterial = front;
    m.backMaterial = back;
    return m;
}

// Triangles over points, in the plane z = height unless given, front facing +z (counter-clockwise).
struct MeshSpec {
    std::vector<Point> points;
    std::vector<I::IndexTriple> faces;
    std::vector<std::int64_t> subMaterialIndices; // one per face; empty: none
};

// A square of side 2 x half, centred on the z axis. Both triangles share the diagonal from corner
// 0 to corner 2, so a ray straight down the axis meets their common edge rather than the inside of
// one.
inline MeshSpec Quad(float half, float z)
{
    return {{{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}}, {{0, 1, 2}, {0, 2, 3}}, {}};
}

class MaterialWorld : public ::testing::Test {
protected:
    MaterialWorld()
    {
        InstallGeometryNodeMakers();
        InstallLightNodeMakers();
        InstallMaterials();
        // Apply passes the applier on, so both pointers are set before the first message. That
        // message clears whatever an earlier test left in the global scene.
        applier.nodeTable = &table;
        applier.renderer = &renderer;
        Apply(I::ClearScene{});
        allocator = std::make_unique<PassThroughAllocator>();
        context.PushAllocator(allocator.get());
    }

    ~MaterialWorld() override
    {
        // The body runs before the members are destroyed, so the table, applier and services are
        // still there for this last message. The product layer and the change-kind word live
        // outside the fixture and need their own reset.
        Apply(I::ClearScene{});
        GetProductMaterialLayer().Clear();
        ResetChangeKindWord();
    }

    void Apply(const I::Subclassable& message) { ApplyMessage(message, applier); }

    // The bits the message set.
    std::int32_t ApplyBits(const I::Subclassable& message)
    {
        // The word lives on between messages, so it is emptied first; otherwise the result could
        // include bits from earlier set-up.
        ResetChangeKindWord();
        Apply(message);
        return GetChangeKindWord().GetBits();
    }

    SceneNode* Node(std::int32_t address) const { return table.Find(address); }
    Material* MaterialAt(std::int32_t address) const { return dynamic_cast<Material*>(Node(address)); }

    void Parent(std::int32_t parent, std::int32_t child)
    {
        I::SetParent message;
        message.parent = parent;
        message.child = child;
        Apply(message);
    }

    // An empty material is sent on as an empty value, unlike in AddMesh, which then sends no
    // material message.
    void SetMaterial(std::int32_t node, std::optional<std::uint32_t> material)
    {
        I::SetMaterial message;
        message.address = node;
        message.value = material;
        Apply(message);
    }

    // The mesh is created first, because the parent and material messages refer to it by address.
    // Parent 0, the default, is also the one the lights get.
    void AddMesh(std::int32_t address, const MeshSpec& spec, std::optional<std::uint32_t> material,
                 std::int32_t parent = 0)
    {
        I::PolygonMesh message;
        message.address = address;
        for (const Point& p : spec.points)
            message.points.push_back({p.x, p.y, p.z});
        message.faces = spec.faces;
        message.textureChannels.clear();
        message.textureFaces.clear();
        // Makes one sub-mesh per listed face, with the sub-material index as its channel: {2, 0}
        // puts face 0 in channel 2 and face 1 in channel 0. Two faces with the same index get two
        // sub-meshes.
        for (std::size_t f = 0; f < spec.subMaterialIndices.size(); ++f) {
            I::PolygonMesh::SubMesh sub;
            sub.address = address;
            sub.channel = static_cast<I::SizeType>(spec.subMaterialIndices[f]);
            sub.faceIndices = {static_cast<I::SizeType>(f)};
            message.subMeshes.push_back(sub);
        }
        Apply(message);
        Parent(parent, address);
        if (material)
            SetMaterial(address, material);
        // Brings the scene up to date before its objects are listed, then prepares them, including
        // those of earlier calls. The other helpers send their messages without these two steps.
        GetGlobalScene().Update();
        for (Intersectable* object : GetGlobalScene().GetIntersectables())
            object->Prepare();
    }

    void AddMatte(std::int32_t address, I::Colour colour) { Apply(Matte(address, colour)); }

    void SetOpacity(std::int32_t node, float opacity) { Apply(At<I::SetOpacity, float>(node, opacity)); }

    // A directional light of the colour whose light arrives from `from` (a unit vector towards
    // the light), with a beam wide enough to cover the scene.
    void AddDirectionalLight(std::int32_t address, const Vector3& from, float colour)
    {
        I::DirectionalLight light;
        light.address = address;
        light.colour = C(colour, colour, colour);
        light.cone.innerCone = 1e5f;
        light.cone.outerCone = 1e5f;
        Apply(light);
        // The light shines along its local -z: its local z axis is `from`.
        const Vector3 helper = std::fabs(from.z) < 0.9f ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
        // The helper axis must not be parallel to from, or the cross product would be near zero
        // and have no direction to normalise. For from = (0, 0, 1) the helper is (1, 0, 0), which
        // gives x = (0, -1, 0) and y = (1, 0, 0); x cross y is from again, a right-handed frame.
        const Vector3 x = Normalise(Cross(helper, from));
        const Vector3 y = Cross(from, x);
        I::SetTransform transform;
        transform.address = address;
        // Row n is the image of local axis n, and the last row is the translation, zero here.
        transform.transform.rows = {{{x.x, x.y, x.z}, {y.x, y.y, y.z}, {from.x, from.y, from.z}, {0, 0, 0}}};
        Apply(transform);
        Parent(0, address);
    }

    void SetOverride(std::int32_t material, bool all)
    {
        I::MaterialOverride message;
        message.material = material;
        message.overrideAll = all;
        Apply(message);
    }

    // The material of the hit of a ray from origin along direction (null: none or no hit).
    Material* HitMaterial(const Point& origin, const Vector3& direction)
    {
        // Asks the scene directly, without the context, so no sample comes back that would need a
        // Release.
        EyeRay ray(origin, direction, {});
        if (!GetGlobalScene().Intersect(ray))
            return nullptr;
        return EvaluateHitFacing(ray.GetHit(), ray.direction);
    }

    // Traces the ray as the tracer does (material sample made and spawned); null without one.
    Sample* Shoot(Ray& ray) { return context.Trace(ray); }

    Colour ColourOf(const Sample& sample, int element = 0) const
    {
        SampleContext root;
        return sample.GetElementColour(root, element);
    }

    // Accepts null, so the result of a Shoot that made no sample can be passed straight in.
    void Release(Sample* sample)
    {
        if (sample != nullptr)
            sample->ReleaseTo(*allocator);
    }

    // The order of these members matters. They are destroyed from last to first, so the context
    // goes before the allocator it was given, the applier before the table and renderer it points
    // to, and the services stay installed until the end.
    SceneTraceServices services;
    QuietRenderer renderer;
    NodeTable table;
    SceneChangeApplier applier;
    std::unique_ptr<PassThroughAllocator> allocator;
    TraceContext context;
};

// Applies one option message to the render settings for the life of the object, then the defaults.
class ScopedOptions {
public:
    // Earlier values are not saved: when two of these objects are nested, the end of the inner one
    // also wipes what the outer one set.
    ScopedOptions() = default;
    ~ScopedOptions()
    {
        GetRenderSettings().SetOcclusionOptions(I::OcclusionOptions{}, {});
        GetRenderSettings().SetTraceOptions(I::TraceOptions{});
        GetRenderSettings().SetAmbientColour({0.0f, 0.0f, 0.0f, 1.0f});
    }
    ScopedOptions(const ScopedOptions&) = delete;
    ScopedOptions& operator=(const ScopedOptions&) = delete;

    void Occlusion(std::uint16_t samples, float distance, float strength)
    {
        // Starts from a default message, so options not given here return to their defaults on
        // each call.
        I::OcclusionOptions o;
        o.samples = samples;
        o.maxDistance = distance;
        o.factor = strength;
        GetRenderSettings().SetOcclusionOptions(o, {});
    }
    void TraceDepth(std::int32_t depth)
    {
        I::TraceOptions t;
        t.rayDepth = depth;
        GetRenderSettings().SetTraceOptions(t);
    }
    void Ambient(const Colour& colour) { GetRenderSettings().SetAmbientColour(colour); }
};

inline ::testing::AssertionResult Near(const Colour& c, const Colour& expected, float tolerance = 1e-5f)
{
    // A NaN channel fails, since comparisons with NaN are false. A difference equal to the
    // tolerance still passes.
    if (std::fabs(c.r - expected.r) <= tolerance && std::fabs(c.g - expected.g) <= tolerance &&
        std::fabs(c.b - expected.b) <= tolerance && std::fabs(c.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ") vs ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ", "
                                         << expected.a << ")";
}

} // namespace mt
