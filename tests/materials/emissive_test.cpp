// Meshes as lights: which triangles emit, when the mesh is in the light list, how many samples
// a shading point takes, where they lie, and what they bring.
#include "MaterialWorld.h"

#include "geometry/PolygonMesh.h"
#include "materials/EmissiveMeshLight.h"
#include "materials/MatteMaterial.h"

#include <algorithm>

namespace mt {
namespace {

// Stands for a light-emitting layered material.
class EmittingMaterial final : public Material {
public:
    // The flag alone decides whether this material counts as light-emitting; GetEmission gives
    // white either way. CreateSample gives no sample, so a test must not shade a hit on this
    // material: the eye ray below starts at z = 1 and runs down to the floor.
    explicit EmittingMaterial(bool emits) : emits_(emits) {}

    Sample* CreateSample(TraceContext&) const override { return nullptr; }
    bool IsOpaque(const Intersectable&) const override { return true; }
    float GetTransparency(const Intersectable&) const override { return 0.0f; }
    Colour GetEmission(const ShadingContext&) const override { return {1, 1, 1, 1}; }
    bool IsLightEmitting() const override { return emits_; }
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override { return HandOverTo(incoming); }

private:
    bool emits_;
};

class Emissive : public MaterialWorld {
protected:
    ScopedOptions options;
    Emissive()
    {
        table[300] = MakeNode<EmittingMaterial>(true);
        table[301] = MakeNode<EmittingMaterial>(false);
    }
    // The emissive meshes and the scene are global, so lights left here would still stand when the
    // next test starts. This body runs before the base class is destroyed, while the world's
    // members still exist.
    ~Emissive() override { GetEmissiveMeshes().Clear(GetGlobalScene()); }

    // Counts entries rather than asking whether there is one, so a double listing shows up as 2. A
    // result of 0 can mean that the mesh has no light object or that its light is not listed;
    // tests that must tell these apart call Find themselves.
    std::size_t Listings(std::int32_t mesh) const
    {
        const EmissiveMeshLight* const light = GetEmissiveMeshes().Find(dynamic_cast<PolygonMesh&>(*Node(mesh)));
        const auto& lights = GetGlobalScene().GetLights();
        return light == nullptr ? 0 : static_cast<std::size_t>(std::count(lights.begin(), lights.end(), light));
    }
};

TEST(EmissiveSampleCount, FollowsThePathWeight)
{
    // The expected counts fit 256 times the weight, cut to a whole number and held between 1 and
    // 64: 0.1 gives 25.6 and so 25, 0.25 gives exactly 64, 1.0 stops at 64, and a weight of 0
    // still takes one sample.
    for (const auto& [weight, count] : {std::pair{0.25f, 64}, std::pair{1.0f, 64}, std::pair{0.1f, 25},
                                        std::pair{0.004f, 1}, std::pair{0.0f, 1}})
        EXPECT_EQ(Orvex::EmissiveSampleCount(weight), count) << weight;
}

TEST_F(Emissive, AMaterialSwapTakesTheMeshOutOfTheListAndBackOnce)
{
    AddMesh(10, Quad(1, 3), 300u);
    EXPECT_EQ(Listings(10), 1u);
    SetMaterial(10, 301u);
    EXPECT_EQ(Listings(10), 0u);
    SetMaterial(10, 300u);
    SetMaterial(10, 300u);
    EXPECT_EQ(Listings(10), 1u);
}

TEST_F(Emissive, ReplacingAnEmittingPartOfANestingMaterialRefreshesTheMesh)
{
    Apply(MultiSub(110, {301, 300}));
    // The emitting material now sits two levels down: 120 holds 110, which holds 300. The later
    // change at 300 names neither 120 nor the mesh, so it has to travel up through both.
    Apply(DoubleSided(120, 110, 301));
    AddMesh(10, Quad(1, 3), 120u);
    EXPECT_TRUE(MaterialAt(120)->IsLightEmitting());
    EXPECT_EQ(Listings(10), 1u);
    AddMatte(300, C(1, 1, 1)); // the emitting material's address now holds a matte one
    EXPECT_FALSE(MaterialAt(120)->IsLightEmitting());
    EXPECT_EQ(Listings(10), 0u);
}

TEST_F(Emissive, AMeshIsListedExactlyWhileItHasARealParentAndArea)
{
    AddMesh(10, Quad(1, 3), 300u);
    // The test puts no node at address 1, so the mesh loses its place in the scene while its faces
    // and material stay as they were.
    Parent(1, 10);
    EXPECT_EQ(Listings(10), 0u);
    Parent(0, 10);
    EXPECT_EQ(Listings(10), 1u);

    // Flattened by its transform: the emitters stay, equally likely, but give no area.
    I::SetTransform flat;
    flat.address = 10;
    flat.transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    // A zero first row takes away the x extent, so the quad shrinks to a line and both triangles
    // have area 0.
    flat.transform.rows[0] = {0, 0, 0};
    Apply(flat);
    GetGlobalScene().Update();
    const EmissiveMeshLight* const light = GetEmissiveMeshes().Find(dynamic_cast<PolygonMesh&>(*Node(10)));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetTotalArea(), 0.0f);
    EXPECT_EQ(light->GetEmitterCount(), 2u);
    // With no area to weigh by, each of the two emitters gets the probability 1 / 2.
    EXPECT_FLOAT_EQ(light->PickEmitter(0.25f).second, 0.5f);
    EXPECT_EQ(Listings(10), 0u);
}

// Runs of emitting and dark sub-materials, and a degenerate face inside an emitting run:
// exactly the sound faces of the emitting runs emit, whatever run came before.
TEST_F(Emissive, TheFacesOfEmittingSubMaterialsEmitRunAfterRun)
{
    Apply(MultiSub(110, {300, 301}));
    MeshSpec strip;
    for (const float y : {0.0f, 1.0f})
        for (const float x : {0.0f, 1.0f, 2.0f, 3.0f})
            strip.points.push_back({x, y, 3.0f});
    strip.faces = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {0, 1, 2}, {2, 3, 7}, {2, 7, 6}, {3, 7, 6}};
    // Sub-material 0 emits and 1 is dark. Faces 0, 1, 5 and 6 are the sound emitting ones, each of
    // area 0.5, which makes 4 emitters and a total of 2. Face 4 joins the collinear points 0, 1
    // and 2, so it drops out although its run emits.
    strip.subMaterialIndices = {0, 0, 1, 1, 0, 0, 0, 1};
    AddMesh(10, strip, 110u);
    const EmissiveMeshLight* const light = GetEmissiveMeshes().Find(dynamic_cast<PolygonMesh&>(*Node(10)));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetEmitterCount(), 4u);
    EXPECT_FLOAT_EQ(light->GetTotalArea(), 2.0f);
    EXPECT_EQ(Listings(10), 1u);

    // With all faces dark the light object itself is gone, unlike the flattened mesh above, which
    // keeps its light and only loses the listing.
    strip.subMaterialIndices.assign(strip.faces.size(), 1);
    AddMesh(10, strip, 110u);
    EXPECT_EQ(GetEmissiveMeshes().Find(dynamic_cast<PolygonMesh&>(*Node(10))), nullptr);
    EXPECT_EQ(Listings(10), 0u);
}

TEST_F(Emissive, ADeletedMeshTakesItsLightAlong)
{
    AddMesh(10, Quad(1, 3), 300u);
    ASSERT_EQ(GetGlobalScene().GetLights().size(), 1u);
    I::DeleteNode remove;
    remove.address = 10;
    Apply(remove);
    EXPECT_TRUE(GetGlobalScene().GetLights().empty());
}

TEST_F(Emissive, SamplesLieOneRecordApartAndLightAMattePointBelow)
{
    options.Ambient({0, 0, 0, 1});
    AddMatte(100, C(1, 1, 1));
    AddMesh(20, Quad(5, 0), 100u);
    // The emitter faces down onto the floor.
    MeshSpec lamp = Quad(0.5f, 2);
    for (auto& face : lamp.faces)
        std::swap(face.b, face.c);
    AddMesh(10, lamp, 300u);
    const EmissiveMeshLight* const light = GetEmissiveMeshes().Find(dynamic_cast<PolygonMesh&>(*Node(10)));
    ASSERT_NE(light, nullptr);
    char block[4 * sizeof(PolygonMeshLightSample)];
    for (std::uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<void*>(light->GetAreaSample(block, i)),
                  static_cast<void*>(block + i * sizeof(PolygonMeshLightSample)));

    EyeRay ray({0.3f, -0.2f, 1.0f}, {0, 0, -1}, {});
    Sample* const sample = Shoot(ray);
    const auto& matte = dynamic_cast<MatteMaterialSample&>(*sample);
    // The light counts once here however many samples it takes; the visit below then sees 64, the
    // ceiling from the sample count test.
    ASSERT_EQ(matte.GetLightSampleCount(), 1u);
    int samples = 0;
    SampleContext root;
    const SampleContext child = matte.MakeChildContext(root);
    matte.ForEachLightSample(child, [&](const Light::SampleBase&, const SampleContext&) { ++samples; });
    EXPECT_EQ(samples, 64);
    EXPECT_GT(ColourOf(*sample).r, 0.0f);
    Release(sample);
}

TEST_F(Emissive, AnEmittingSideWithoutMaterialEmitsNothingRatherThanFailing)
{
    options.Ambient({0, 0, 0, 1});
    AddMatte(100, C(1, 1, 1));
    AddMesh(20, Quad(5, 0), 100u);
    I::EmissivePolygonMesh lamp;
    lamp.address = 10;
    lamp.points = {{-0.5f, -0.5f, 2}, {0.5f, -0.5f, 2}, {0.5f, 0.5f, 2}, {-0.5f, 0.5f, 2}};
    lamp.faces = {{0, 2, 1}, {0, 3, 2}};
    lamp.textureChannels.clear();
    lamp.textureFaces.clear();
    Apply(lamp);
    Parent(0, 10);
    // This mesh comes from its own message instead of AddMesh, so the test itself places it,
    // updates the scene and refreshes the lights before it looks at the list.
    GetGlobalScene().Update();
    GetEmissiveMeshes().UpdateAll(GetGlobalScene());
    EXPECT_EQ(Listings(10), 1u);
    EyeRay ray({0.3f, -0.2f, 1.0f}, {0, 0, -1}, {});
    Sample* const sample = Shoot(ray);
    EXPECT_TRUE(Near(ColourOf(*sample), {0, 0, 0, 1}));
    Release(sample);
    const EmissiveMeshLight* const light = GetEmissiveMeshes().Find(dynamic_cast<PolygonMesh&>(*Node(10)));
    EXPECT_TRUE(Near(light->GetEmission(dynamic_cast<PolygonMesh&>(*Node(10)).GetMeshData().triangles[0], nullptr,
                                        {0.2f, 0.2f}),
                     {0, 0, 0, 1}));
}

} // namespace
} // namespace mt
