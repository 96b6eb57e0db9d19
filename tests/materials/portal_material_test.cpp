// The portal's opening as rays meet it, with the sky light and the portal built by their
// messages.
#include "MaterialWorld.h"
#include "lights/LightDoubles.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/PortalLight.h"
#include "lights/PortalLightSampleContainer.h"
#include "lights/SkyLight.h"
#include "lights/SkyLightSampleContainer.h"
#include "materials/CutoutSamples.h"
#include "materials/PortalLightMaterial.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace mt;

// A white sky that casts shadows (node 5) and a portal window in the plane z = 0 (node 6), both
// made by messages and parented to 0. Matte 20 waits for the roof that some tests add above the
// window. Points below the window, at z = -1, play the room.
class PortalOpening : public MaterialWorld {
protected:
    PortalOpening()
    {
        I::SkyLight sky;
        sky.address = 5;
        sky.sky.skyScale = 1.0f;
        sky.sky.skyKind = 1;
        sky.sky.skyColour = C(1.0f, 1.0f, 1.0f);
        sky.sky.skyCastShadows = 1;
        sky.sky.skySamples = 64;
        Apply(sky);
        Parent(0, 5);
        I::PortalLight portal;
        portal.address = 6;
        portal.shape.value = I::RectangleSize{2.0f, 2.0f, 0.0f};
        portal.shape.samples = 16;
        Apply(portal);
        Parent(0, 6);
        AddMatte(20, C(0.5f, 0.5f, 0.5f));
        Refresh();
    }
    // One test installs an allocator that lives on its own stack. Clearing the pointer here, even
    // after a failed assertion, keeps later tests from reaching a dead object.
    ~PortalOpening() override { SetPhotonSampleAllocator(nullptr); }

    // Brings the scene up to date before preparing its intersectables, so that preparation works
    // on the current nodes. Tests call it again after changing an opacity or a parent.
    void Refresh()
    {
        GetGlobalScene().Update();
        for (Intersectable* object : GetGlobalScene().GetIntersectables())
            object->Prepare();
    }
    // An opaque roof over the window, at z = 3, facing down into the room.
    void AddRoof()
    {
        MeshSpec roof = Quad(10.0f, 3.0f);
        // The corners run 0, 2, 1 and 0, 3, 2 because the winding decides which way the roof
        // faces.
        roof.faces = {{0, 2, 1}, {0, 3, 2}};
        AddMesh(30, roof, 20);
    }

    PortalLight& Portal() const { return dynamic_cast<PortalLight&>(*Node(6)); }
    SkyLight& Sky() const { return dynamic_cast<SkyLight&>(*Node(5)); }

    // The light samples a light gives a point below the window, facing up.
    std::vector<Light::SampleBase*> SamplesOf(const Light& light)
    {
        // The receiver only collects: the samples stay alive after it is gone, and the caller has
        // to release each one. The position is stored in the fixture because the test works out
        // directions and illumination from the same point.
        lit.position = {0.3f, 0.2f, -1.0f};
        test::KeepingReceiver receiver(lit, context);
        light.GenerateLightSamples(receiver);
        return receiver.samples;
    }

    test::FakeLitSample lit;
};

TEST_F(PortalOpening, ComesFromItsMessageAndKeepsItsMaterial)
{
    Scene& scene = GetGlobalScene();
    // The sky is held by the scene as its one sky light, while the portal is found among the
    // ordinary lights.
    EXPECT_EQ(scene.GetSkyLight(), dynamic_cast<SceneSkyLight*>(&Sky()));
    const auto& lights = scene.GetLights();
    EXPECT_NE(std::find(lights.begin(), lights.end(), static_cast<Light*>(&Portal())), lights.end());
    Material& opening = GetPortalLightMaterialInstance();
    EXPECT_EQ(HitMaterial({0, 0, -1}, {0, 0, 1}), &opening);
    EXPECT_EQ(Portal().GetMaterial(Portal().GetOpening()->GetMeshData().triangles.front(), true), &opening);
    EXPECT_FALSE(opening.IsOpaque(Portal()));
    EXPECT_EQ(opening.GetTransparency(Portal()), 1.0f);
    // The override leaves the opening alone.
    AddRoof();
    AddMatte(21, C(0.8f, 0.8f, 0.8f));
    // Both modes matter: even an override that replaces all must not cover the window. The ray at
    // (5, 5) misses the window and meets the roof, which shows that the override is really in
    // force.
    for (const bool all : {false, true}) {
        SetOverride(21, all);
        EXPECT_EQ(HitMaterial({0, 0, -1}, {0, 0, 1}), &opening) << all;
        EXPECT_EQ(HitMaterial({5, 5, -1}, {0, 0, 1}), MaterialAt(21)) << all;
    }
}

// The opening is geometry: taking the portal out of the scene takes it out of the scene's tree.
TEST_F(PortalOpening, LeavesTheTreeWithThePortal)
{
    AddRoof();
    GetGlobalScene().BuildKDTree();
    // Without a tree here, the check for its removal further down would pass without proving
    // anything.
    ASSERT_NE(GetGlobalScene().GetKDTree(), nullptr);
    EXPECT_EQ(HitMaterial({0, 0, -1}, {0, 0, 1}), &GetPortalLightMaterialInstance());
    Parent(1, 6);
    // The tree indexes the intersectables as they were: it must not outlive the change.
    EXPECT_EQ(GetGlobalScene().GetKDTree(), nullptr);
    // With the portal gone, the rebuilt tree lets the same ray run on to the roof and its matte
    // 20.
    Refresh();
    GetGlobalScene().BuildKDTree();
    EXPECT_EQ(HitMaterial({0, 0, -1}, {0, 0, 1}), MaterialAt(20));
}

TEST_F(PortalOpening, LetsEveryKindOfRayThroughButSkyPhotons)
{
    AddRoof();
    PassThroughAllocator photons;
    SetPhotonSampleAllocator(&photons);
    Material& opening = GetPortalLightMaterialInstance();
    struct Case {
        const char* what;
        std::unique_ptr<Ray> ray;
        bool cutout, shadowForm;
    };
    // Both photons start at the same point with the same direction; only the flag tells them
    // apart. Flag 0 gets a cutout, flag 1 gets no sample at all.
    auto photon = [](std::uint8_t flag) {
        return std::make_unique<PhotonRay>(Point{0, 0, -1}, Vector3{0, 0, 1}, nullptr, 1.0f, RayHit{}, flag, 0.0f);
    };
    // A shadow form is expected to pass the cast to CutoutSample as well, so the shadow and
    // occlusion rows have both columns true. The occlusion ray's length of 10 is well beyond the
    // window at distance 1.
    Case cases[] = {
        {"camera", std::make_unique<EyeRay>(Point{0, 0, -1}, Vector3{0, 0, 1}, RayHit{}), true, false},
        {"shadow", std::make_unique<ShadowRay>(Point{0, 0, -1}, Vector3{0, 0, 1}, RayHit{}), true, true},
        {"occlusion", std::make_unique<OcclusionRay>(Point{0, 0, -1}, Vector3{0, 0, 1}, 10.0f, RayHit{}, 1.0f),
         true, true},
        {"portal photon", photon(0), true, false},
        {"sky photon", photon(1), false, false},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(GetGlobalScene().Intersect(*c.ray)) << c.what;
        EXPECT_NEAR(c.ray->hitDistance, 1.0f, 1e-5f) << c.what; // the opening, not the roof
        // CreateSample is given only the context, so the ray must be its current ray during the
        // call. The scope ends with each pass of the loop, before the next ray takes its place.
        const ScopedCurrentRay current(context, c.ray.get());
        Sample* const sample = opening.CreateSample(context);
        EXPECT_EQ(dynamic_cast<CutoutSample*>(sample) != nullptr, c.cutout) << c.what;
        EXPECT_EQ(dynamic_cast<CutoutShadowSample*>(sample) != nullptr, c.shadowForm) << c.what;
        // A sample must go back to the allocator it came from: photon samples to the test's own,
        // the others to the fixture's. The sky photon has no sample to return.
        if (sample != nullptr)
            sample->ReleaseTo(c.ray->IsPhoton() ? static_cast<SampleAllocator&>(photons) : *allocator);
    }
    // A camera ray sees what lies behind the opening.
    EyeRay ray({0, 0, -1}, {0, 0, 1}, {});
    auto* const seen = dynamic_cast<CutoutSample*>(Shoot(ray));
    ASSERT_NE(seen, nullptr);
    // The continuation is the sample of what the ray met next. That is the roof, so the cutout
    // does not count as background.
    ASSERT_NE(seen->GetContinuation(), nullptr);
    EXPECT_FALSE(seen->IsBackground());
    Release(seen);
}

// The sky's samples through the window are the portal's to give: cancelled there, while the
// sky's other samples and the portal's own meet the roof as any light's would.
TEST_F(PortalOpening, CancelsSkySamplesThroughItAndShadowsItsOwn)
{
    enum class Roof { None, Opaque, HalfClear };
    // The order counts: nothing takes the roof away again, so the pass without one has to come
    // first. The last pass sends the roof once more and then halves its opacity.
    for (const Roof roof : {Roof::None, Roof::Opaque, Roof::HalfClear}) {
        if (roof != Roof::None)
            AddRoof();
        if (roof == Roof::HalfClear) {
            SetOpacity(30, 0.5f);
            Refresh();
        }
        int cancelled = 0;
        for (Light::SampleBase* const sample : SamplesOf(Sky())) {
            auto& container = dynamic_cast<SkyLightSampleContainer&>(*sample);
            for (std::uint32_t i = 0; i < container.GetGeneratedCount(); ++i) {
                const SkyLightSample& s = container.Entry(i);
                const Vector3& d = s.GetUnpackedDirection();
                // Directions below the horizon can reach neither the window nor the roof, which
                // both lie above the point.
                if (d.z < 0.0f)
                    continue;
                // The portal itself decides what goes through the window: its density is above
                // zero just for directions that meet the opening.
                const bool through = Portal().DirectionPdf(lit.position, d) > 0.0f;
                // A cancelled sample keeps its place in the container but gets an infinite
                // density, and a finite value divided by that comes to zero.
                EXPECT_EQ(std::isinf(s.GetPdf()), through);
                // The point is at z = -1 and the roof at z = 3, so the ray climbs 4. For d = (0.6,
                // 0, 0.8) the factor is 4 / 0.8 = 5 and x becomes 0.3 + 3 = 3.3, inside the roof's
                // 10. Such a sample is shaded unless it goes through the window.
                const Point atRoof = lit.position + (4.0f / d.z) * d;
                const bool shaded = !through && std::fabs(atRoof.x) < 10.0f && std::fabs(atRoof.y) < 10.0f;
                EXPECT_EQ(s.IsBlocked(), roof == Roof::Opaque && shaded);
                // What the half-clear roof left is the sample's, and goes back with the container.
                EXPECT_EQ(s.GetShadowSample() != nullptr, roof == Roof::HalfClear && shaded);
                cancelled += through ? 1 : 0;
            }
            Release(sample);
        }
        // If no direction had met the window, the checks above would never have seen a cancelled
        // sample.
        EXPECT_GT(cancelled, 0);

        SampleContext at;
        at.position = lit.position;
        for (Light::SampleBase* const sample : SamplesOf(Portal())) {
            auto& container = dynamic_cast<PortalLightSampleContainer&>(*sample);
            ASSERT_GT(container.GetAreaCount(), 0u);
            for (std::uint32_t i = 0; i < container.GetAreaCount(); ++i) {
                const LightIllumination l = container.Entry(i).GetIllumination(at);
                EXPECT_GT(l.unshadowed.r, 0.0f);
                if (roof == Roof::None) {
                    // The portal's samples are judged by their light instead of a blocked flag:
                    // all of it without a roof, none under the opaque one, and something strictly
                    // between under the half-clear one.
                    EXPECT_EQ(l.shadowed.r, l.unshadowed.r);
                } else if (roof == Roof::Opaque) {
                    EXPECT_EQ(l.shadowed.r, 0.0f);
                } else {
                    EXPECT_GT(l.shadowed.r, 0.0f);
                    EXPECT_LT(l.shadowed.r, l.unshadowed.r);
                }
            }
            Release(sample);
        }
    }
}

} // namespace
