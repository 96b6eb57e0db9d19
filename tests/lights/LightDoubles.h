/*
 * Sets up a shading point at which a light can be asked for samples without a real scene.
 * LightingPoint registers the trace services, fills in the lit sample, pushes an allocator on the
 * context and then builds the receiver that stores what the light delivers. The services forward
 * nearly everything to FakeTraceServices, but count single-ray queries and pass an occlusion mark
 * on to the light sample. The registration is global, so one set of services should be alive at a
 * time, and it must outlast the work that uses it.
 */
#pragma once
// Doubles for the light tests: trace services whose occlusion mark reaches light samples,
// a lit sample at a chosen point, a receiver that keeps what it is given, and a light
// sample that records its direction.
#include "foundation/TraceDoubles.h"
#include "lights/LightSample.h"
#include "lights/LightSampleReceiver.h"

#include <vector>

namespace test {

using namespace Orvex;

// The planes of FakeTraceServices, with blocked shadow rays marking their light samples.
class LightTraceServices final : public TraceServices {
public:
    // The members are built before this body runs, so fake is ready to answer by the time the
    // object is registered.
    LightTraceServices() { SetTraceServices(this); }
    // Runs before fake is destroyed, so the registration is gone while the object behind it still
    // exists.
    ~LightTraceServices() { SetTraceServices(nullptr); }
    // A copy would not be the registered object, yet its destructor would clear the registration
    // of the first.
    LightTraceServices(const LightTraceServices&) = delete;
    LightTraceServices& operator=(const LightTraceServices&) = delete;

    bool Intersect(Ray& ray) override
    {
        // Counts rays traced one at a time; packets go through IntersectPacket and leave the
        // number alone.
        ++singleCalls;
        return fake.Intersect(ray);
    }
    unsigned IntersectPacket(RayPacket4& packet) override { return fake.IntersectPacket(packet); }
    const Background& GetBackground() override { return fake.GetBackground(); }
    Vector3 ToWorldDirection(const Intersectable& o, const Vector3& v) override { return fake.ToWorldDirection(o, v); }
    Normal ToWorldNormal(const Intersectable& o, const Normal& n) override { return fake.ToWorldNormal(o, n); }
    BasicRay ToObjectSpace(const Intersectable& o, const BasicRay& r) override { return fake.ToObjectSpace(o, r); }
    Material* GetMaterial(const Intersectable& o, const Primitive& p, bool front) override
    {
        return fake.GetMaterial(o, p, front);
    }
    Normal GetGeometricNormal(const Primitive& p) override { return fake.GetGeometricNormal(p); }
    Vector3 GetPositionDerivative(const Primitive& p, int i) override { return fake.GetPositionDerivative(p, i); }
    Normal GetNormalDerivativeU(const Primitive& p) override { return fake.GetNormalDerivativeU(p); }
    Normal GetNormalDerivativeV(const Primitive& p) override { return fake.GetNormalDerivativeV(p); }
    Vector2 IntersectRay(const Primitive& p, const BasicRay& r) override { return fake.IntersectRay(p, r); }
    Sample* CreateSample(Material& m, TraceContext& c) override { return fake.CreateSample(m, c); }
    bool IsOpaque(const Material& m, const Intersectable& o) override { return fake.IsOpaque(m, o); }
    float GetTransparency(const Material& m, const Intersectable& o) override { return fake.GetTransparency(m, o); }
    float* GetOcclusionTotal(Sample& owner) override { return fake.GetOcclusionTotal(owner); }
    // A dynamic_cast to a reference throws std::bad_cast when the sample is not a light sample, so
    // a wrong one cannot pass unnoticed.
    void SetOccluded(Sample& sample) override { dynamic_cast<Light::SampleBase&>(sample).SetBlocked(); }
    MaterialSample* AsMaterialSample(Sample& s) override { return fake.AsMaterialSample(s); }
    SampleAllocator* GetAllocator(FrameBufferSample& r) override { return fake.GetAllocator(r); }
    Colour GetMapColour(const ColourMap2D& m, const ShadingContext& c) override { return fake.GetMapColour(m, c); }
    std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& m) override { return fake.ReferenceMap(m); }
    boost::signals2::connection ConnectChangeSlot(ColourMap2D& m,
                                                  std::function<SceneChangeInvalidation(std::int32_t)> s) override
    {
        return fake.ConnectChangeSlot(m, std::move(s));
    }
    bool GeneratePrimaryRay(PrimaryEyeRay& r, const Vector2& p) override { return fake.GeneratePrimaryRay(r, p); }
    Vector2 GetPixelStep() override { return fake.GetPixelStep(); }
    float GetDisplayExposure() override { return fake.GetDisplayExposure(); }

    FakeTraceServices fake;
    int singleCalls = 0;
};

// The getters read public fields, so a test can move the point or turn its normals directly. The
// surface is an empty hit.
class FakeLitSample final : public ILitSample {
public:
    Point GetPosition() const override { return position; }
    Normal GetLightingNormal() const override { return normal; }
    Normal GetFacingNormal() const override { return facingNormal; }
    RayHit GetSurface() const override { return {}; }

    Point position;
    Normal normal{0.0f, 0.0f, 1.0f};
    Normal facingNormal{0.0f, 0.0f, 1.0f};
};

// Keeps every sample and ray it is given (rays by copy).
class KeepingReceiver final : public LightSampleReceiver {
public:
    // The base receives the position and normals here, so lit has to be filled in before the
    // receiver is built.
    KeepingReceiver(const FakeLitSample& lit, TraceContext& context)
        : LightSampleReceiver(lit, lit.position, lit.normal, lit.facingNormal, context)
    {
    }

    void AddSample(Light::SampleBase* sample, ShadowRay* ray) override
    {
        samples.push_back(sample);
        // A sample may come without a ray and is still kept, so rays can be shorter than samples
        // and equal indexes need not belong together.
        if (ray != nullptr)
            rays.push_back(*ray);
    }

    // Plain pointers that own nothing: the samples have to stay alive for as long as a test looks
    // at them.
    std::vector<Light::SampleBase*> samples;
    std::vector<ShadowRay> rays;
};

// A light with nothing to give.
class IdleLight final : public Light {
public:
    IdleLight() : Light(true, true) {}
    bool GenerateLightSamples(ILightSampleReceiver&) const override { return false; }
    std::optional<PhotonRay> GetPhotonRay() const override { return std::nullopt; }
    bool EmitsPhotons() const override { return false; }
};

// A light sample that answers the direction its shadow ray had.
class DirectionSample final : public LightSample {
public:
    // Ignores the context and returns what SetDirection stored last, so a test can read back the
    // direction it was given.
    Vector3 GetDirection(const SampleContext&) const override { return direction; }
    void SetDirection(const Vector3& d) override { direction = d; }
    LightIllumination GetIllumination(const SampleContext&) const override { return {}; }
    Colour GetColour(const SampleContext&) const override { return {}; }

    Vector3 direction;
};

} // namespace test

namespace test {

// A shading point for a light: the services, an allocator on the context, the lit sample and
// its receiver.
struct LightingPoint {
    explicit LightingPoint(const Point& position, const Normal& normal = {0.0f, 0.0f, 1.0f})
    {
        lit.position = position;
        lit.normal = normal;
        lit.facingNormal = normal;
        context.PushAllocator(&allocator);
        // The receiver is optional so that it can be built here, after lit has its values and the
        // context has its allocator.
        receiver.emplace(lit, context);
    }

    SampleContext Context() const
    {
        // Sets the position and leaves the other fields as SampleContext initialises them.
        SampleContext c;
        c.position = lit.position;
        return c;
    }

    // Declared first, so the services are registered before the other members are built and
    // withdrawn after those are gone. They cannot be copied, so neither can a LightingPoint, and
    // the context's pointer to the allocator stays good.
    LightTraceServices services;
    RecordingAllocator allocator;
    TraceContext context;
    FakeLitSample lit;
    std::optional<KeepingReceiver> receiver;
};

} // namespace test
