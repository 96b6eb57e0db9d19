// Matte and chalk shading through the real tracer: opacity and what lies behind, cut-outs,
// shadow filtering and continuation depth, ambient occlusion, the normal a back-lit point is
// lit with, and the furnace.
#include "IndirectLightDoubles.h"
#include "MaterialWorld.h"

#include "foundation/BackgroundSample.h"
#include "materials/ChalkMaterial.h"
#include "materials/CutoutSamples.h"
#include "materials/MatteMaterial.h"

#include <numbers>

namespace mt {
namespace {

// Off-centre on purpose: x and y differ in size, so a vertical ray through this spot meets neither
// diagonal of a square centred on the z axis, where two triangles share an edge.
const Point kAbove{0.3f, -0.2f, 5.0f};
const Point kBelow{0.3f, -0.2f, -5.0f};
const Vector3 kDown{0, 0, -1};
const Vector3 kUp{0, 0, 1};

// Twelve triangles of the box [-2, 2] x [-2, 2] x [-1, 2].
MeshSpec Box()
{
    // The three low bits of the index pick the corner: bit 0 chooses x, bit 1 y and bit 2 z.
    // Corner 5 (binary 101) is therefore (2, -2, 2). The quads below rely on this numbering.
    MeshSpec spec;
    for (int i = 0; i < 8; ++i)
        spec.points.push_back({i & 1 ? 2.0f : -2.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 2.0f : -1.0f});
    // Corners run around each face so that, by the right-hand rule, the normals point into the
    // box. Face {0, 1, 3, 2} lies at z = -1 and faces up.
    const std::uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        // The quad is split along the diagonal from its first to its third corner, and both halves
        // keep its winding.
        spec.faces.push_back({q[0], q[1], q[2]});
        spec.faces.push_back({q[0], q[2], q[3]});
    }
    return spec;
}

class Shading : public MaterialWorld {
protected:
    // White ambient light makes an unlit, unoccluded surface show its own colour, so expected
    // values can be read off the material. Tests that measure direct or indirect light set it to
    // black first.
    Shading() { options.Ambient({1, 1, 1, 1}); }

    // Traces one eye ray and hands the resulting sample to the caller, who must Release it.
    Sample* ShootEye(const Point& from, const Vector3& direction)
    {
        EyeRay ray(from, direction, {});
        return Shoot(ray);
    }

    ScopedOptions options;
};

TEST_F(Shading, HalfOpaqueMatteShowsHalfItsColourAndWhatLiesBehind)
{
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMatte(101, C(0.2f, 0.2f, 0.2f));
    AddMesh(10, Quad(1, 0), 100u);
    SetOpacity(10, 0.5f);

    // Nothing lies behind yet: 0.5 x (0.8, 0.6, 0.4) gives the colour, and the alpha stays at the
    // opacity of 0.5.
    Sample* const overBackground = ShootEye(kAbove, kDown);
    ASSERT_NE(dynamic_cast<MatteMaterialSample*>(overBackground), nullptr);
    EXPECT_TRUE(Near(ColourOf(*overBackground), {0.4f, 0.3f, 0.2f, 0.5f}));
    Release(overBackground);

    // An opaque grey surface below fills the open half: 0.4 + 0.5 x 0.2 = 0.5 in red, and the
    // alpha rises to 1.
    AddMesh(11, Quad(1, -1), 101u);
    Sample* const overSurface = ShootEye(kAbove, kDown);
    EXPECT_TRUE(Near(ColourOf(*overSurface), {0.5f, 0.4f, 0.3f, 1.0f}));
    Release(overSurface);
}

TEST_F(Shading, ZeroOpacityCutsTheSurfaceOutForEveryRay)
{
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMesh(10, Quad(1, 0), 100u);
    SetOpacity(10, 0.0f);

    Sample* const eye = ShootEye(kAbove, kDown);
    const auto* const cutout = dynamic_cast<CutoutSample*>(eye);
    ASSERT_NE(cutout, nullptr);
    // With no other surface in the scene the continuation ends in the background, and the cut-out
    // reports itself as background too.
    EXPECT_TRUE(cutout->IsBackground());
    EXPECT_NE(dynamic_cast<const BackgroundSample*>(cutout->GetContinuation()), nullptr);
    Release(eye);

    ShadowRay shadow(kBelow, kUp, 10.0f, {});
    Sample* const shadowSample = Shoot(shadow);
    ASSERT_NE(dynamic_cast<CutoutShadowSample*>(shadowSample), nullptr);
    // White means the full light gets through: a surface with zero opacity takes nothing from a
    // shadow ray, whatever its material colour.
    EXPECT_TRUE(Near(ColourOf(*shadowSample), {1, 1, 1, 1}));
    Release(shadowSample);
}

TEST_F(Shading, ACutOutSpawnedTwiceContinuesOnce)
{
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMesh(10, Quad(1, 0), 100u);
    AddMesh(11, Quad(1, -1), 100u);
    SetOpacity(10, 0.0f);
    EyeRay ray(kAbove, kDown, {});
    // The tracer's steps are done by hand here, hit first and sample second, so that Spawn can be
    // called twice on one sample.
    GetGlobalScene().Intersect(ray);
    // Sample creation and Spawn are given the context, not the ray, so the hit ray has to stay
    // current for both Spawn calls.
    const ScopedCurrentRay current(context, &ray);
    auto* const cutout = static_cast<CutoutSample*>(CreateMaterialSample(*MaterialAt(100), context));
    cutout->Spawn(context);
    const Sample* const first = cutout->GetContinuation();
    // The second quad is opaque, so the continuation is a real matte sample whose address can be
    // compared after the next Spawn.
    ASSERT_NE(dynamic_cast<const MatteMaterialSample*>(first), nullptr);
    cutout->Spawn(context);
    EXPECT_EQ(cutout->GetContinuation(), first);
    Release(cutout);
}

TEST_F(Shading, PhotonsLeaveNoSampleOnMatte)
{
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMesh(10, Quad(1, 0), 100u);
    PhotonRay photon(kAbove, kDown, nullptr, 1.0f, {}, 0, 0.0f);
    EXPECT_EQ(Shoot(photon), nullptr);
    // The hit tells a photon that reached the surface without making a sample from one that
    // missed.
    EXPECT_TRUE(photon.HasHit());
}

TEST_F(Shading, AQuarterOpaqueSurfacePassesThreeQuartersOfAShadow)
{
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMesh(10, Quad(1, 0), 100u);
    SetOpacity(10, 0.25f);
    ShadowRay shadow(kBelow, kUp, 10.0f, {});
    Sample* const sample = Shoot(shadow);
    ASSERT_NE(dynamic_cast<MatteMaterialShadowSample*>(sample), nullptr);
    // The light passed is 1 - 0.25 = 0.75 in each colour channel. The material colour does not
    // tint it, and the alpha stays 1.
    EXPECT_TRUE(Near(ColourOf(*sample), {0.75f, 0.75f, 0.75f, 1.0f}));
    Release(sample);
}

TEST_F(Shading, ShadowContinuationsStopAtSixteenTimesTheTraceDepthLessOne)
{
    // The limit is 16 x 4 - 1 = 63: a shadow ray at depth 62 may still continue to the second
    // quad, one at 63 may not.
    options.TraceDepth(4);
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMesh(10, Quad(1, 0), 100u);
    AddMesh(11, Quad(1, 1), 100u);
    SetOpacity(10, 0.5f);
    SetOpacity(11, 0.5f);
    for (const auto& [depth, continues] : {std::pair{62, true}, std::pair{63, false}}) {
        ShadowRay shadow(kBelow, kUp, 10.0f, {});
        // The depth is set directly, which tests the limit with two surfaces instead of a stack of
        // more than sixty.
        shadow.SetDepth(static_cast<std::uint8_t>(depth));
        Sample* const sample = Shoot(shadow);
        const auto* const matte = dynamic_cast<MatteMaterialShadowSample*>(sample);
        ASSERT_NE(matte, nullptr);
        EXPECT_EQ(matte->GetSampleBehind() != nullptr, continues) << "depth " << depth;
        Release(sample);
    }
}

TEST_F(Shading, AmbientOcclusionDarkensMatteAndChalk)
{
    // Matte takes its occlusion from these options, while chalk carries its own settings in the
    // material.
    options.Occlusion(16, 10.0f, 1.0f);
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    Apply(Chalk(101, C(0.8f, 0.6f, 0.4f), 16, 10.0f, 0.5f));
    AddMatte(102, C(1, 1, 1));
    AddMesh(10, Quad(1, 0), 100u);

    Sample* const open = ShootEye(kAbove, kDown);
    EXPECT_TRUE(Near(ColourOf(*open), {0.8f, 0.6f, 0.4f, 1.0f}));
    Release(open);

    // The box encloses the quad, so occlusion rays leaving it meet a wall. The eye moves to z =
    // 1.5, below the lid at z = 2; from its old place at z = 5 it would see the lid instead.
    AddMesh(11, Box(), 102u);
    Apply(At<I::SetDoubleSided, bool>(11, true));
    // Fully enclosed, the matte loses all its ambient light, while the chalk, set to 0.5, keeps
    // half: 0.5 x 0.8 = 0.4 in red.
    for (const auto& [material, expected] :
         {std::pair{100u, Colour{0, 0, 0, 1}}, std::pair{101u, Colour{0.4f, 0.3f, 0.2f, 1.0f}}}) {
        SetMaterial(10, material);
        Sample* const closed = ShootEye({0.3f, -0.2f, 1.5f}, kDown);
        EXPECT_TRUE(Near(ColourOf(*closed), expected)) << material;
        Release(closed);
    }
}

TEST_F(Shading, OcclusionRaysFollowThePathWeight)
{
    options.Occlusion(16, 10.0f, 1.0f);
    AddMatte(100, C(0.8f, 0.6f, 0.4f));
    AddMesh(10, Quad(1, 0), 100u);
    // The count is the weight times 16 with the fraction dropped: 0.1 gives 1.6 and so 1 ray, 0.05
    // gives 0.8 and so none.
    for (const auto& [weight, rays] : {std::pair{1.0f, 16u}, std::pair{0.1f, 1u}, std::pair{0.05f, 0u}}) {
        context.pathWeight = weight;
        Sample* const sample = ShootEye(kAbove, kDown);
        EXPECT_EQ(dynamic_cast<MatteMaterialSample&>(*sample).GetRayCount(), rays) << weight;
        // Shading must leave the context's weight as it found it, or later samples would get the
        // wrong number of rays.
        EXPECT_EQ(context.pathWeight, weight);
        Release(sample);
    }
}

TEST_F(Shading, AnOcclusionRayEscapingThroughHalfTransparencyAddsHalf)
{
    // A ray count of zero keeps the chalk from sending occlusion rays itself, so the total holds
    // just what the ray traced by hand adds.
    Apply(Chalk(101, C(1, 1, 1), 0, 10.0f, 1.0f));
    AddMatte(100, C(1, 1, 1));
    AddMesh(10, Quad(1, 0), 101u);
    AddMesh(11, Quad(1, 1), 100u);
    Apply(At<I::SetDoubleSided, bool>(11, true));
    SetOpacity(11, 0.5f);
    // Starts at z = 0.5, between the two quads, so the eye ray reaches the chalk without crossing
    // the half-transparent one.
    Sample* const sample = ShootEye(kAbove + Vector3{0, 0, -4.5f}, kDown);
    auto& chalk = dynamic_cast<ChalkMaterialSample&>(*sample);
    OcclusionRay ray(chalk.GetPosition(), kUp, 10.0f, chalk.GetSurface(), 1.0f);
    Sample* slot = nullptr;
    // The owner ties the ray to the chalk sample, whose total it adds to. It crosses one surface
    // of opacity 0.5 and then escapes, adding 0.5 instead of 1.
    ray.SetOwner(&chalk, &slot);
    context.Trace(ray);
    EXPECT_FLOAT_EQ(*chalk.GetOccludedTotal(), 0.5f);
    Release(sample);
}

TEST_F(Shading, ABackLitPointIsLitThroughItsBackAlsoAfterGlobalIllumination)
{
    options.Ambient({0, 0, 0, 1});
    AddMatte(100, C(1, 1, 1));
    AddMesh(10, Quad(1, 0), 100u);
    Apply(At<I::SetDoubleSided, bool>(10, true));
    OneCutCache cache;
    for (const bool gi : {false, true}) {
        SetIndirectLightSource(gi ? &cache : nullptr);
        // The vector points towards the light. The eye looks up from below, so a light from below
        // (kDown) reaches the visible side: pi x 1/pi x white = 1. One from above shines on the
        // far side and gives 0.
        for (const auto& [from, expected] : {std::pair{kDown, 1.0f}, std::pair{kUp, 0.0f}}) {
            Apply(I::ClearScene{});
            AddMatte(100, C(1, 1, 1));
            AddMesh(10, Quad(1, 0), 100u);
            Apply(At<I::SetDoubleSided, bool>(10, true));
            AddDirectionalLight(50, from, std::numbers::pi_v<float>);
            Sample* const sample = ShootEye(kBelow, kUp);
            const auto& matte = dynamic_cast<MatteMaterialSample&>(*sample);
            EXPECT_TRUE(matte.IsBackLit());
            EXPECT_EQ(matte.GetGIResult() != nullptr, gi);
            EXPECT_NEAR(ColourOf(*sample).r, expected, 1e-5f) << "gi " << gi << " light from z " << from.z;
            Release(sample);
        }
    }
    // The cache is a local object, so the global pointer to it has to be cleared before the test
    // returns.
    SetIndirectLightSource(nullptr);
    // One request for each of the two light directions shot with the cache published, none for the
    // other two.
    EXPECT_EQ(cache.calls, 2);
}

TEST_F(Shading, MatteAddsACollapsedIndirectResultTimesItsColourOverPi)
{
    options.Ambient({0, 0, 0, 1});
    const float inversePi = 0.31830987f;
    struct Case {
        std::optional<Colour> result;
        float opacity;
        Colour expected;
    };
    // With black ambient and no lights, the indirect result is all that shows. Red is 1 x 0.5 / pi
    // and blue 3 x 0.2 / pi; opacity 0.5 halves these and the alpha. An absent result adds
    // nothing.
    const Case cases[] = {
        {Colour{1, 2, 3, 1}, 1.0f, {0.5f * inversePi, 0.5f * inversePi, 3.0f * 0.2f * inversePi, 1.0f}},
        {Colour{1, 2, 3, 1}, 0.5f, {0.25f * inversePi, 0.25f * inversePi, 0.3f * inversePi, 0.5f}},
        {std::nullopt, 1.0f, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Apply(I::ClearScene{});
        AddMatte(100, C(0.5f, 0.25f, 0.2f));
        AddMesh(10, Quad(1, 0), 100u);
        SetOpacity(10, c.opacity);
        OneCutCache cache(c.result);
        // Declared after the cache, so it is destroyed first and the cache outlives its
        // publication.
        const ScopedIndirectLight published(&cache);
        Sample* const sample = ShootEye(kAbove, kDown);
        EXPECT_EQ(cache.calls, 1);
        EXPECT_TRUE(Near(ColourOf(*sample), c.expected)) << "opacity " << c.opacity;
        Release(sample);
    }
}

// 256 directions evenly spread over the sphere (a spherical Fibonacci lattice).
std::vector<Vector3> EvenDirections()
{
    std::vector<Vector3> directions;
    // The golden angle, about 2.4 radians, turns each direction away from the last so that no
    // columns line up.
    const float golden = std::numbers::pi_v<float> * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < 256; ++i) {
        // Heights are the middles of 256 equal slices, from 0.996 down to -0.996. Slices of equal
        // height have equal area on a sphere, so each direction stands for the same solid angle, 4
        // pi / 256.
        const float z = 1.0f - (2.0f * static_cast<float>(i) + 1.0f) / 256.0f;
        const float r = std::sqrt(1.0f - z * z);
        const float phi = golden * static_cast<float>(i);
        directions.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    return directions;
}

MeshSpec Sphere(int slices, int stacks)
{
    // Rows run from pole to pole. The first and last row hold one point per slice, all in the same
    // place at the pole.
    MeshSpec spec;
    for (int j = 0; j <= stacks; ++j) {
        const float theta = std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(stacks);
        for (int i = 0; i < slices; ++i) {
            const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(slices);
            spec.points.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    }
    // The modulo joins the last slice to the first, so the seam needs no doubled points.
    const auto at = [slices](int i, int j) { return static_cast<std::uint32_t>(j * slices + (i % slices)); };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            // Next to a pole one triangle of each cell has two corners in the same place; this
            // test and the next leave it out.
            if (j > 0)
                spec.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j)});
            if (j + 1 < stacks)
                spec.faces.push_back({at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    return spec;
}

TEST_F(Shading, FurnaceWhiteMatteUnderEvenlySpreadLightsShadesToOne)
{
    options.Ambient({0, 0, 0, 1});
    AddMatte(100, C(1, 1, 1));
    AddMesh(10, Quad(1, 0), 100u);
    // Each light stands for 4 pi / 256 of a uniform surrounding of brightness 1. About 128 lights
    // lie above the surface with a mean cosine of 0.5: 128 x 0.5 x 0.0491 = pi, and the matte's 1
    // / pi brings that to 1.
    const float colour = 4.0f * std::numbers::pi_v<float> / 256.0f;
    std::int32_t address = 1000;
    for (const Vector3& d : EvenDirections())
        AddDirectionalLight(address++, d, colour);
    ASSERT_EQ(GetGlobalScene().GetLights().size(), 256u);
    Sample* const quad = ShootEye(kAbove, kDown);
    EXPECT_NEAR(ColourOf(*quad).r, 1.0f, 0.005f);
    Release(quad);

    Apply(At<I::DeleteNode>(10));
    I::PolygonMesh sphere;
    const MeshSpec spec = Sphere(96, 48);
    sphere.address = 11;
    for (const Point& p : spec.points) {
        sphere.points.push_back({p.x, p.y, p.z});
        // On a unit sphere around the origin a point is also its own normal, so one face list
        // serves both points and normals.
        sphere.normals.push_back({p.x, p.y, p.z});
    }
    sphere.faces = spec.faces;
    sphere.normalFaces = spec.faces;
    sphere.textureChannels.clear();
    sphere.textureFaces.clear();
    // The sphere goes in as a raw instruction, so the test itself parents it, gives it a material,
    // updates the scene and prepares the objects before tracing.
    Apply(sphere);
    Parent(0, 11);
    SetMaterial(11, 100u);
    GetGlobalScene().Update();
    for (Intersectable* object : GetGlobalScene().GetIntersectables())
        object->Prepare();
    // Points inside facets: a ray starting on an edge meets the neighbouring facet at once.
    for (Vector3 towards : {Vector3{0.05f, 0.03f, -1}, Vector3{0.6f, 0.13f, -0.8f}, Vector3{-0.48f, 0.61f, 0.6f},
                            Vector3{0.07f, -1.0f, 0.11f}}) {
        towards = Normalise(towards);
        // Starts five units from the centre and aims through it, so the ray hits near -towards, on
        // the side facing the eye. The four directions test differently tilted normals.
        Sample* const point = ShootEye(Point{0, 0, 0} - 5.0f * towards, towards);
        ASSERT_NE(point, nullptr);
        EXPECT_NEAR(ColourOf(*point).r, 1.0f, 0.01f) << towards.x << " " << towards.y << " " << towards.z;
        Release(point);
    }
}

} // namespace
} // namespace mt
