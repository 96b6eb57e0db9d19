// The layered material traced in a scene: the reflection and transparency layers and their ray
// counts, depth limits, furnaces, roulette, and shadows through transparent surfaces.
#include "IndirectLightDoubles.h"
#include "MaterialWorld.h"

#include "foundation/BackgroundSample.h"
#include "foundation/Blackbody.h"
#include "maps/ConstantMap.h"
#include "materials/CutoutSamples.h"
#include "lights/PhotonSampleAllocator.h"
#include "materials/KivPhotonSample.h"
#include "materials/KivSamples.h"

#include <numbers>

namespace mt {
namespace {

// Both points share x and y, so a ray straight down from one and straight up from the other meet a
// horizontal sheet at the same spot, (0.3, -0.2), from opposite sides.
const Point kAbove{0.3f, -0.2f, 5.0f};
const Point kBelow{0.3f, -0.2f, -5.0f};
const Vector3 kDown{0, 0, -1};
const Vector3 kUp{0, 0, 1};

I::Materials::Kiv Kiv(std::int32_t address)
{
    I::Materials::Kiv m;
    // Only the address is set. What a test leaves alone stays at the material's defaults, so
    // changing a default can move the expected numbers below.
    m.address = address;
    return m;
}

// A perfect reflector: custom reflectivity 1 at every angle, white reflection colour.
I::Materials::Kiv Mirror(std::int32_t address, float glossiness = 1.0f)
{
    I::Materials::Kiv m = Kiv(address);
    // The facing and glancing reflectivities are not set here, so the reflectance of 1 rests on
    // their defaults.
    m.custom_reflectivity = true;
    m.reflection_color = C(1, 1, 1);
    m.reflection_glossiness = glossiness;
    return m;
}

// A clear sheet: no lit base, white absorption applied once.
I::Materials::Kiv ClearWall(std::int32_t address, float ior)
{
    I::Materials::Kiv m = Kiv(address);
    m.transparency = 1.0f;
    m.thin_wall = true;
    // With a range of 0 the absorption is one tint per crossing instead of growing with distance.
    // Its colour is not set, so the default has to be white for the sheet to be clear.
    m.volume_range = 0.0f;
    m.ior = ior;
    m.reflection_color = C(1, 1, 1);
    return m;
}

// Spreads 256 unit vectors evenly over the whole sphere on a golden-angle spiral. Equal steps in z
// cut the sphere into bands of equal area, so each direction stands for 4 pi / 256 of solid angle;
// the furnace test relies on that weight.
std::vector<Vector3> EvenDirections()
{
    std::vector<Vector3> directions;
    const float golden = std::numbers::pi_v<float> * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < 256; ++i) {
        // The half step keeps z off the poles: i = 0 gives 1 - 1/256 = 0.996 and i = 255 gives 1 -
        // 511/256 = -0.996.
        const float z = 1.0f - (2.0f * static_cast<float>(i) + 1.0f) / 256.0f;
        const float r = std::sqrt(1.0f - z * z);
        const float phi = golden * static_cast<float>(i);
        directions.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    return directions;
}

// How deep a chain of reflection children goes.
int ReflectionDepth(const Sample* sample)
{
    // Follows only the first child of each sample. The cast yields null at a background sample or
    // any other type, which ends the count, and a null start gives 0.
    int depth = 0;
    for (const auto* kiv = dynamic_cast<const KivShadingSample*>(sample); kiv != nullptr;
         kiv = dynamic_cast<const KivShadingSample*>(kiv->reflectionChildren.First()))
        ++depth;
    return depth;
}

// Fixture for rays shot at Kiv surfaces. The background is global state, so the constructor
// colours it and the destructor puts black back for whatever test runs next. The three channels
// differ, so that a swapped or lost channel shows up in the colour checks.
class KivShading : public MaterialWorld {
protected:
    KivShading() { GetGlobalScene().GetBackground().colour = {0.2f, 0.5f, 0.7f, 1.0f}; }
    ~KivShading() override { GetGlobalScene().GetBackground().colour = {0.0f, 0.0f, 0.0f, 1.0f}; }

    // Traces one eye ray with the given path weight and depth, and hands the sample to the caller,
    // who must release it. The weight holds only during the trace: children are spawned under it,
    // but a later ColourOf shades at the context's own weight again.
    Sample* ShootEye(const Point& from, const Vector3& direction, float weight = 1.0f, std::uint8_t depth = 0)
    {
        EyeRay ray(from, direction, {});
        ray.SetDepth(depth);
        const ScopedFloatChange scoped(context.pathWeight, weight);
        return Shoot(ray);
    }

    // As ShootEye, but expects a layered material at the hit. A failed expectation does not stop
    // the test, so callers still have to assert that the result is not null.
    KivShadingSample* ShootKiv(const Point& from, const Vector3& direction, float weight = 1.0f,
                               std::uint8_t depth = 0)
    {
        auto* const sample = dynamic_cast<KivShadingSample*>(ShootEye(from, direction, weight, depth));
        EXPECT_NE(sample, nullptr);
        return sample;
    }

    // Alpha is forced to 1 because the colours compared against it are opaque.
    Colour Background()
    {
        const Colour& c = GetGlobalScene().GetBackground().colour;
        return {c.r, c.g, c.b, 1.0f};
    }

    // The test framework builds a new fixture for each test, so trace depths set through this
    // member start afresh every time.
    ScopedOptions options;
};

TEST_F(KivShading, MirrorSpawnsOneRayAndShowsExactlyTheBackground)
{
    I::Materials::Kiv mirror = Mirror(100);
    // Asks for 16 rays on purpose: at glossiness 1 the reflection has a single direction, so the
    // count below must still be 1.
    mirror.glossy_samples = 16;
    Apply(mirror);
    AddMesh(10, Quad(1, 0), 100u);
    // Slightly slanted, the ray lands at x = 0.3 + 5 * 0.05 = 0.55, and its reflection does not
    // run back along itself.
    KivShadingSample* const sample = ShootKiv(kAbove, Normalise(Vector3{0.05f, 0.0f, -1.0f}));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->reflectionChildren.count, 1u);
    EXPECT_TRUE(sample->transmissionChildren.Empty());
    EXPECT_NE(dynamic_cast<const BackgroundSample*>(sample->reflectionChildren.First()), nullptr);
    EXPECT_TRUE(Near(ColourOf(*sample), Background(), 0.0f));
    Release(sample);
}

TEST_F(KivShading, GlossyReflectionScalesItsRaysWithThePathWeight)
{
    I::Materials::Kiv glossy = Mirror(100, 0.6f);
    glossy.glossy_samples = 8;
    Apply(glossy);
    AddMesh(10, Quad(1, 0), 100u);
    const struct {
        float weight;
        // The count is samples times weight, cut to a whole number and at least 1: 8 * 0.25 = 2,
        // while 8 * 0.1 = 0.8 would be 0 and is raised to 1.
        std::uint16_t rays;
    } cases[] = {{1.0f, 8}, {0.25f, 2}, {0.1f, 1}};
    for (const auto& c : cases) {
        KivShadingSample* const sample = ShootKiv(kAbove, kDown, c.weight);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->reflectionChildren.count, c.rays) << c.weight;
        // Every glossy ray leaves the scene: a reflector of reflectance 1 shows the background.
        EXPECT_TRUE(Near(ColourOf(*sample), Background(), 1e-6f)) << c.weight;
        Release(sample);
    }
}

TEST_F(KivShading, GlossyCountClampsToSixteenBits)
{
    const struct {
        std::int32_t samples;
        float weight;
        // The clamp to 65535 comes before the weight: 70000 at 0.001 gives 65.5, cut to 65, where
        // the unclamped number would give 70. Stored in sixteen bits without a clamp, 65536 would
        // wrap to 0. Zero and negative requests end at one ray.
        std::uint16_t count;
    } cases[] = {{65536, 1.0f, 65535}, {70000, 0.001f, 65}, {-5, 1.0f, 1}, {0, 1.0f, 1}};
    for (const auto& c : cases) {
        I::Materials::Kiv glossy = Mirror(100, 0.5f);
        glossy.glossy_samples = c.samples;
        Apply(glossy);
        AddMesh(10, Quad(1, 0), 100u);
        // Keeps the hit from spawning its children, so the test can ask for the count without
        // tracing up to 65535 rays.
        context.spawnImmediately = false;
        KivShadingSample* const sample = ShootKiv(kAbove, kDown);
        context.spawnImmediately = true;
        ASSERT_NE(sample, nullptr);
        // The count is worked out from the weight in the context at the time of the call, so the
        // weight needs to be set only here and not for the shot.
        const ScopedFloatChange weight(context.pathWeight, c.weight);
        EXPECT_EQ(sample->GetGlossySampleCount(context), c.count) << c.samples;
        Release(sample);
        // Frees address 10 so that the next round can add its mesh there.
        Apply(At<I::DeleteNode>(10));
    }
}

TEST_F(KivShading, DepthLimitsGiveBackgroundChildrenAndFollowTheRenderDepth)
{
    // A render depth of 4 allows ray depths 0 to 3, so material limits of 3 and 200 both come out
    // as 3. Render depths 0 and 256 both give 255, and a material limit of 128 does not lower
    // that.
    options.TraceDepth(4);
    EXPECT_EQ(KivDepthLimit(3), 3u);
    EXPECT_EQ(KivDepthLimit(200), 3u);
    options.TraceDepth(0);
    EXPECT_EQ(KivDepthLimit(255), 255u);
    options.TraceDepth(256);
    EXPECT_EQ(KivDepthLimit(128), 255u);

    options.TraceDepth(4);
    I::Materials::Kiv mirror = Mirror(100);
    mirror.reflection_max_raydepth = 200;
    Apply(mirror);
    AddMesh(10, Quad(1, 0), 100u);
    // Above the first, facing it: the reflection of a traced ray hits it.
    AddMesh(11, {{{-4, -4, 2}, {-4, 4, 2}, {4, 4, 2}, {4, -4, 2}}, {{0, 1, 2}, {0, 2, 3}}, {}}, 100u);
    // The ray starts between the sheets at z = 0 and z = 2. At depth 3 it is already at the limit,
    // so its reflection gets a background sample although the upper mirror is in the way; from
    // depth 1 the reflection is traced and hits that mirror.
    KivShadingSample* const deep = ShootKiv({0.3f, -0.2f, 1.0f}, kDown, 1.0f, 3);
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(dynamic_cast<const BackgroundSample*>(deep->reflectionChildren.First()), nullptr);
    Release(deep);
    KivShadingSample* const shallow = ShootKiv({0.3f, -0.2f, 1.0f}, kDown, 1.0f, 1);
    ASSERT_NE(shallow, nullptr);
    EXPECT_NE(dynamic_cast<const KivShadingSample*>(shallow->reflectionChildren.First()), nullptr);
    Release(shallow);
}

TEST_F(KivShading, FacingMirrorsEndAtEveryRenderDepth)
{
    Apply(Mirror(100));
    AddMesh(10, Quad(4, 0), 100u);
    // The corners run clockwise seen from above, so this sheet's normal points down at the lower
    // mirror.
    AddMesh(11, {{{-4, -4, 1}, {-4, 4, 1}, {4, 4, 1}, {4, -4, 1}}, {{0, 1, 2}, {0, 2, 3}}, {}}, 100u);
    for (const std::int32_t depth : {0, 256, 5}) {
        options.TraceDepth(depth);
        Sample* const sample = ShootEye({0.3f, -0.2f, 0.5f}, kDown);
        // Samples at ray depths 0 to the limit, the last one seeing only the background.
        const int expected = depth == 5 ? 5 : 256;
        // Two facing mirrors have no natural end, so only the depth limit stops the chain. 255 is
        // also the last depth eight bits can hold, which makes 0 and 256 the cases where a
        // wrapping counter would show.
        EXPECT_EQ(ReflectionDepth(sample), expected) << depth;
        // With reflectance 1 at each bounce nothing is lost on the way, so even 256 mirrors must
        // return the background unchanged.
        EXPECT_TRUE(Near(ColourOf(*sample), Background(), 1e-6f)) << depth;
        Release(sample);
    }
}

TEST_F(KivShading, ClearThinWallsShowExactlyTheBackground)
{
    for (const float ior : {1.0f, 1.5f}) {
        Apply(ClearWall(100, ior));
        AddMesh(10, Quad(1, 0), 100u);
        const Vector3 slanted = Normalise(Vector3{0.08f, 0.02f, -1.0f});
        KivShadingSample* const sample = ShootKiv(kAbove, slanted);
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->transmissionChildren.count, 1u) << ior;
        // At ior 1 there is no boundary to reflect from. At 1.5, head on, ((1.5 - 1) / (1.5 +
        // 1))^2 = 0.04 is reflected and 0.96 goes through; both parts see the same background, so
        // the sum below is still the whole background.
        EXPECT_EQ(sample->reflectionChildren.Empty(), ior == 1.0f) << ior;
        EXPECT_NEAR(sample->GetSpreadAngle(), 0.0f, 1e-3f) << ior; // unbent
        EXPECT_TRUE(Near(ColourOf(*sample), Background(), 1e-6f)) << ior;
        Release(sample);
        Apply(At<I::DeleteNode>(10));
    }
}

TEST_F(KivShading, SampleWithTransmissionChildrenOnlyAddsNoReflection)
{
    // Spawned at a weight too low for the faint reflection, shaded at full weight.
    I::Materials::Kiv wall = ClearWall(100, 1.0f);
    wall.custom_reflectivity = true;
    wall.facing_reflectivity = 4e-4f;
    wall.glancing_reflectivity = 4e-4f;
    Apply(wall);
    AddMesh(10, Quad(1, 0), 100u);
    // The reflection would carry only 0.02 * 4e-4 = 8e-6 of weight and is dropped, while the
    // transmission keeps nearly all of the 0.02.
    KivShadingSample* const sample = ShootKiv(kAbove, kDown, 0.02f);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->reflectionChildren.Empty());
    EXPECT_EQ(sample->transmissionChildren.count, 1u);
    const Colour b = Background();
    // The share of the dropped reflection stays missing; it is not handed to the transmission. In
    // blue that is 0.7 * 4e-4 = 2.8e-4, far above the tolerance of 1e-6.
    const float through = 1.0f - 4e-4f;
    EXPECT_TRUE(Near(ColourOf(*sample), {b.r * through, b.g * through, b.b * through, 1.0f}, 1e-6f));
    Release(sample);
}

TEST_F(KivShading, ZeroAbsorptionTransmitsFullyToTheBackground)
{
    // A body with volume absorption whose refraction leaves the scene: an infinite way through.
    I::Materials::Kiv body = Kiv(100);
    body.transparency = 1.0f;
    body.volume_range = 100.0f;
    body.volume_color = C(0.0f, 0.0f, 2.0f);
    Apply(body);
    AddMesh(10, Quad(1, 0), 100u);
    KivShadingSample* const sample = ShootKiv(kAbove, kDown);
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(dynamic_cast<const BackgroundSample*>(sample->transmissionChildren.First()), nullptr);
    const Colour b = Background();
    // Red and green have a volume colour of 0 and pass whole however long the way is, while blue
    // is absorbed completely. Zero times infinity is NaN in floating point, which is what the two
    // zero channels probe.
    EXPECT_TRUE(Near(ColourOf(*sample), {b.r, b.g, 0.0f, 1.0f}, 1e-6f));
    Release(sample);
}

TEST_F(KivShading, GlassUsesTheGlossyCountEnteringAndOneRayLeaving)
{
    I::Materials::Kiv glass = Kiv(100);
    glass.transparency = 1.0f;
    glass.ior = 1.5f;
    glass.reflection_glossiness = 0.7f;
    glass.glossy_samples = 4;
    // No reflection layer, so the whole weight goes to the refraction.
    glass.custom_reflectivity = true;
    glass.facing_reflectivity = 0.0f;
    glass.glancing_reflectivity = 0.0f;
    Apply(glass);
    AddMesh(10, Quad(1, 0), 100u);
    KivShadingSample* const entering = ShootKiv(kAbove, kDown);
    ASSERT_NE(entering, nullptr);
    // The shot has full weight, so all 4 requested rays are spawned for the refraction.
    EXPECT_EQ(entering->transmissionChildren.count, 4u);
    Release(entering);
    // The lower sheet faces down: the refracted rays leave the body through its back.
    AddMesh(11, {{{-2, -2, -1}, {-2, 2, -1}, {2, 2, -1}, {2, -2, -1}}, {{0, 1, 2}, {0, 2, 3}}, {}}, 100u);
    // The refracted rays come from above and meet the back of this sheet, so it has to count from
    // both sides.
    Apply(At<I::SetDoubleSided, bool>(11, true));
    KivShadingSample* const outer = ShootKiv(kAbove, kDown);
    ASSERT_NE(outer, nullptr);
    for (std::uint16_t i = 0; i < outer->transmissionChildren.count; ++i) {
        const auto* const inner = dynamic_cast<const KivShadingSample*>(outer->transmissionChildren.entries[i]);
        EXPECT_NE(inner, nullptr);
        // The expectation above only records a failure, so a null still has to be skipped before
        // it is used.
        if (inner == nullptr)
            continue;
        EXPECT_TRUE(inner->Has(MaterialSample::Inside));
        // None is allowed as well: at ior 1.5, light more than about 41.8 degrees off the normal
        // cannot leave the body.
        EXPECT_LE(inner->transmissionChildren.count, 1u);
    }
    Release(outer);
}

TEST_F(KivShading, WhiteDiffuseFurnaceShadesToOne)
{
    I::Materials::Kiv white = Kiv(100);
    white.colour = C(1, 1, 1);
    Apply(white);
    AddMesh(10, Quad(1, 0), 100u);
    // Each light carries the solid angle of its direction, about 0.049. Some 128 lights lie above
    // the sheet with a mean cosine of 0.5, which adds up to 128 * 0.5 * 0.049 = pi; a white
    // diffuse surface reflects 1/pi of that, hence 1.
    const float colour = 4.0f * std::numbers::pi_v<float> / 256.0f;
    std::int32_t address = 1000;
    for (const Vector3& d : EvenDirections())
        AddDirectionalLight(address++, d, colour);
    Sample* const sample = ShootEye(kAbove, kDown);
    EXPECT_NEAR(ColourOf(*sample).r, 1.0f, 0.01f);
    Release(sample);
}

TEST_F(KivShading, LitBaseAddsACollapsedIndirectResultTimesItsDiffuseOverPi)
{
    I::Materials::Kiv plain = Kiv(100);
    plain.colour = C(0.5f, 0.25f, 0.2f);
    plain.diffuse_amount = 0.8f;
    Apply(plain);
    AddMesh(10, Quad(1, 0), 100u);
    // Declared before the scope that publishes its address, so it is destroyed after that scope
    // has ended.
    OneCutCache cache(Colour{1, 2, 3, 1});
    const ScopedIndirectLight published(&cache);
    Sample* const sample = ShootEye(kAbove, kDown);
    // The diffuse amount over pi, about 0.255. The surface colour times the cached light gives 0.5
    // * 1, 0.25 * 2 and 0.2 * 3, the three factors checked below.
    const float k = 0.8f * 0.31830987f;
    EXPECT_TRUE(Near(ColourOf(*sample), {0.5f * k, 0.5f * k, 0.6f * k, 1.0f}));
    EXPECT_EQ(cache.calls, 1);
    Release(sample);
}

TEST_F(KivShading, LowWeightPathsPlayRouletteAndSurvivorsWeighDouble)
{
    Apply(Mirror(100));
    AddMesh(10, Quad(1, 0), 100u);
    int survivors = 0;
    const int shots = 400;
    for (int i = 0; i < shots; ++i) {
        KivShadingSample* const sample = ShootKiv(kAbove, kDown, 0.009f);
        ASSERT_NE(sample, nullptr);
        // The flag is set for both outcomes here, so it is the child list that tells a path that
        // went on from one that ended.
        EXPECT_TRUE(sample->SurvivedRoulette());
        const Colour c = ColourOf(*sample);
        if (sample->reflectionChildren.Empty()) {
            EXPECT_TRUE(Near(c, {0, 0, 0, 1}, 0.0f));
        } else {
            ++survivors;
            const Colour b = Background();
            // Half the paths end black and the other half count double, so the mean over many
            // shots stays at the background.
            EXPECT_TRUE(Near(c, {2 * b.r, 2 * b.g, 2 * b.b, 1}, 1e-6f));
        }
        Release(sample);
    }
    // For 400 even draws the standard deviation is sqrt(400 * 0.25) = 10, so the margin of 50 is
    // five deviations.
    EXPECT_NEAR(survivors, shots / 2, 50);
}

TEST_F(KivShading, ShadowsThroughTransparentSurfacesAreTinted)
{
    I::Materials::Kiv tinted = Kiv(100);
    tinted.transparency = 0.5f;
    tinted.volume_range = 0.0f;
    tinted.volume_color = C(1.0f, 0.5f, 0.25f);
    Apply(tinted);
    AddMesh(10, Quad(1, 0), 100u);
    // Shadow rays run from the lit point below towards a light above.
    ShadowRay once(kBelow, kUp, 10.0f, {});
    Sample* const single = Shoot(once);
    ASSERT_NE(dynamic_cast<KivShadowSample*>(single), nullptr);
    // One crossing multiplies the light by transparency times volume colour: 0.5 * (1, 0.5, 0.25).
    EXPECT_TRUE(Near(ColourOf(*single), {0.5f, 0.25f, 0.125f, 1.0f}));
    Release(single);

    AddMesh(11, Quad(1, -1), 100u);
    ShadowRay twice(kBelow, kUp, 10.0f, {});
    Sample* const pair = Shoot(twice);
    // The second sheet at z = -1 also lies on the ray, which runs from z = -5 to z = 5, so the
    // tint is squared: 0.125 * 0.125 = 0.015625 in blue.
    EXPECT_TRUE(Near(ColourOf(*pair), {0.25f, 0.0625f, 0.015625f, 1.0f}));
    Release(pair);

    I::Materials::Kiv shadowless = Kiv(101);
    shadowless.casts_shadows = false;
    Apply(shadowless);
    SetMaterial(10, 101u);
    Apply(At<I::DeleteNode>(11));
    ShadowRay through(kBelow, kUp, 10.0f, {});
    Sample* const passed = Shoot(through);
    // A material that casts no shadow answers with the cut-out kind of sample instead of a tinted
    // one. Mesh 11 is removed first, as its tint would otherwise still lie on the ray.
    EXPECT_NE(dynamic_cast<CutoutShadowSample*>(passed), nullptr);
    Release(passed);
}

TEST_F(KivShading, ShadowLeavingTheBodyItStartedInIsNotTintedAgain)
{
    I::Materials::Kiv glass = Kiv(100);
    glass.transparency = 0.5f;
    glass.volume_range = 0.0f;
    glass.volume_color = C(1.0f, 0.5f, 0.25f);
    Apply(glass);
    AddMesh(10, Quad(2, 0), 100u);
    AddMesh(11, Quad(2, 1), 100u);
    Apply(At<I::SetDoubleSided, bool>(10, true));
    Apply(At<I::SetDoubleSided, bool>(11, true));
    // Only the hit itself is wanted as a starting point, so no child rays are spawned for it.
    context.spawnImmediately = false;
    Sample* const lit = ShootEye({0.3f, -0.2f, 0.5f}, kDown);
    context.spawnImmediately = true;
    auto* const surface = dynamic_cast<KivShadingSample*>(lit);
    ASSERT_NE(surface, nullptr);
    // Puts the lit surface on the context's stack as the sample being shaded while its shadow rays
    // are traced. It is popped again before its release, so the stack does not keep a dangling
    // pointer.
    context.samples.push_back(surface);
    for (const bool inside : {true, false}) {
        ShadowRay ray(surface->GetPosition(), kUp, 10.0f, surface->GetSurface());
        // Marks the ray as starting inside the body.
        ray.ignoreOpacity = inside;
        Sample* const shadow = Shoot(ray);
        ASSERT_NE(dynamic_cast<KivShadowSample*>(shadow), nullptr);
        // Seen from inside, the upper sheet is where the ray leaves the body, and it adds no tint.
        // Otherwise there is exactly one tint, from the sheet at z = 1; the surface the ray starts
        // on does not count.
        const Colour expected = inside ? Colour{1, 1, 1, 1} : Colour{0.5f, 0.25f, 0.125f, 1.0f};
        EXPECT_TRUE(Near(ColourOf(*shadow), expected)) << inside;
        Release(shadow);
    }
    context.samples.pop_back();
    Release(lit);
}

TEST_F(KivShading, LuminanceShowsToCameraRaysAndToSecondaryRaysOnlyWhenAsked)
{
    for (const bool visible : {false, true}) {
        I::Materials::Kiv lamp = Kiv(100);
        lamp.luminance = 1.0f;
        lamp.visible_in_reflections = visible;
        Apply(lamp);
        AddMesh(10, Quad(1, 0), 100u);
        const Colour glow = BlackbodyColour(4000.0f, 1.17f);
        Sample* const direct = ShootEye(kAbove, kDown);
        EXPECT_TRUE(Near(ColourOf(*direct), glow, 1e-6f)) << visible;
        Release(direct);
        // Depth 1 stands in for a reflected ray, so no second surface is needed.
        Sample* const secondary = ShootEye(kAbove, kDown, 1.0f, 1);
        // A hidden lamp shows black and not the background: the surface is still hit and only its
        // glow is left out.
        EXPECT_TRUE(Near(ColourOf(*secondary), visible ? glow : Colour{0, 0, 0, 1}, 1e-6f)) << visible;
        Release(secondary);
        Apply(At<I::DeleteNode>(10));
    }
}

TEST_F(KivShading, BlackCutOutMapPassesTheRayThrough)
{
    Apply(Kiv(100));
    AddMesh(10, Quad(1, 0), 100u);
    auto* const material = dynamic_cast<KIVShaderMaterial*>(MaterialAt(100));
    ASSERT_NE(material, nullptr);
    for (const float grey : {0.0f, 1.0f}) {
        const auto map = MakeNode<ConstantMap>(Colour(grey));
        material->SetMap(KivSlot::Cutout, {map.Get(), 0.0f});
        Sample* const sample = ShootEye(kAbove, kDown);
        // Black cuts the surface away and yields a cut-out sample; white leaves the ordinary hit.
        EXPECT_EQ(dynamic_cast<CutoutSample*>(sample) != nullptr, grey == 0.0f) << grey;
        Release(sample);
        // Empties the slot while the map is still held by this round's handle.
        material->SetMap(KivSlot::Cutout, {nullptr, 0.0f});
    }
}

} // namespace
} // namespace mt

namespace mt {
namespace {

// Records the virtual lights photons leave.
struct RecordedDeposits final : VirtualLightDeposits {
    // Makes this object the global receiver of deposits for its lifetime. The destructor clears
    // the receiver, so two recorders must not overlap.
    RecordedDeposits() { SetVirtualLightDeposits(this); }
    ~RecordedDeposits() { SetVirtualLightDeposits(nullptr); }
    void Deposit(const Point& position, const Normal& normal, const Colour& power, TraceContext&) override
    {
        entries.push_back({position, normal, power});
    }
    struct Entry {
        Point position;
        Normal normal;
        Colour power;
    };
    std::vector<Entry> entries;
};

// Adds what photon rays need to the fixture: a global sample allocator and a recorder for
// deposits. Both are taken down with the fixture, so later tests do not find stale pointers.
class KivPhotons : public KivShading {
protected:
    KivPhotons() { SetPhotonSampleAllocator(allocator.get()); }
    ~KivPhotons() override { SetPhotonSampleAllocator(nullptr); }

    RecordedDeposits deposits;
};

TEST_F(KivPhotons, WhiteDiffusePhotonSurvivesAtTheCapAndBouncesDiffusely)
{
    I::Materials::Kiv white = Kiv(100);
    white.colour = C(1, 1, 1);
    Apply(white);
    AddMesh(10, Quad(1, 0), 100u);
    // A wide ceiling facing down catches every bounce.
    AddMesh(11, {{{-500, -500, 1}, {-500, 500, 1}, {500, 500, 1}, {500, -500, 1}}, {{0, 1, 2}, {0, 2, 3}}, {}}, 100u);
    int bounced = 0;
    const int shots = 1000;
    for (int i = 0; i < shots; ++i) {
        PhotonRay ray({0.3f, -0.2f, 0.5f}, kDown, nullptr, 1.0f, {}, 0, 0.0f);
        // Entries pile up across shots, so they are cleared to tie each check to its own photon.
        deposits.entries.clear();
        Sample* const sample = Shoot(ray);
        auto* const photon = dynamic_cast<KivPhotonSample*>(sample);
        ASSERT_NE(photon, nullptr);
        // Absorbed or scattered, the photon leaves a light facing where it came from.
        ASSERT_FALSE(deposits.entries.empty());
        // The last entry has to be the floor's: the ceiling faces down, and a light left there
        // would have a negative z.
        EXPECT_GT(deposits.entries.back().normal.z, 0.0f);
        // A white surface is capped at 0.88, and the recorded power is the same whether the photon
        // is absorbed or goes on.
        EXPECT_NEAR(photon->power.r, 0.88f, 1e-6f);
        if (photon->next != nullptr) {
            ++bounced;
            // The ceiling reaches 500 units out at height 1, so a bounce misses it only within
            // about 0.1 degrees of the horizon.
            EXPECT_NE(dynamic_cast<KivPhotonSample*>(photon->next), nullptr);
        }
        photon->ReleaseTo(*allocator);
    }
    // 1000 * 0.88 = 880 with a standard deviation of sqrt(1000 * 0.88 * 0.12), about 10, so the
    // margin is nearly four deviations.
    EXPECT_NEAR(bounced, 880, 40);
}

TEST_F(KivPhotons, ClearSurfacePassesPhotonsOnUnbentWithoutADeposit)
{
    I::Materials::Kiv clear = Kiv(100);
    clear.transparency = 1.0f;
    clear.thin_wall = true;
    clear.volume_range = 0.0f;
    Apply(clear);
    AddMesh(10, Quad(1, 0), 100u);
    int passed = 0;
    for (int i = 0; i < 200; ++i) {
        PhotonRay ray({0.3f, -0.2f, 0.5f}, kDown, nullptr, 1.0f, {}, 0, 0.0f);
        deposits.entries.clear();
        auto* const photon = dynamic_cast<KivPhotonSample*>(Shoot(ray));
        ASSERT_NE(photon, nullptr);
        // A photon that passed through is known by its cleared deposit flag. There is no other
        // mesh in this scene, so the recorder must stay empty.
        if (!photon->deposit) {
            ++passed;
            EXPECT_TRUE(deposits.entries.empty());
            EXPECT_NEAR(photon->power.g, 0.88f / 1.0f, 1e-6f);
        }
        photon->ReleaseTo(*allocator);
    }
    // The same cap applies to transmission: 200 * 0.88 = 176, with a standard deviation of about
    // 4.6.
    EXPECT_NEAR(passed, 176, 25);
}

} // namespace
} // namespace mt
