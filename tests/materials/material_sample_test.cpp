// What a material sample records of its hit: the side, the facing normal, the neighbour
// offsets by ray kind, the inside state, and the texture footprint of a surface point.
#include "MaterialWorld.h"

#include "geometry/PolygonMesh.h"
#include "materials/MatteMaterial.h"

namespace mt {
namespace {

class MaterialSampleTest : public MaterialWorld {
protected:
    MaterialSampleTest()
    {
        AddMatte(100, C(1, 1, 1));
        AddMesh(10, Quad(1, 0), 100u);
        Apply(At<I::SetDoubleSided, bool>(10, true));
    }
};

// MaterialSample is abstract only in its visits; a bare record is enough here.
class Record final : public MaterialSample {
public:
    using MaterialSample::MaterialSample;
    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    void* GetBlock() override { return this; }
};

TEST_F(MaterialSampleTest, TheSideHitTurnsTheFacingNormalTowardsTheRay)
{
    for (const auto& [from, direction, back] : {std::tuple{Point{0.3f, -0.2f, 5}, Vector3{0, 0, -1}, false},
                                               std::tuple{Point{0.3f, -0.2f, -5}, Vector3{0, 0, 1}, true}}) {
        EyeRay ray(from, direction, {});
        GetGlobalScene().Intersect(ray);
        const ScopedCurrentRay current(context, &ray);
        const Record sample(context);
        EXPECT_EQ(sample.Has(MaterialSample::BackSide), back);
        EXPECT_LT(Dot(sample.GetFacingNormal(), direction), 0.0f);
        EXPECT_EQ(sample.GetGeometricNormal().z, 1.0f);
        EXPECT_EQ(sample.GetShadingNormal().z, back ? -1.0f : 1.0f);
        EXPECT_NEAR(sample.GetPosition().x, 0.3f, 1e-6f);
    }
}

TEST_F(MaterialSampleTest, ProbeAndPhotonRaysCarryNoNeighbourOffsets)
{
    EyeRay eye({0.3f, -0.2f, 5}, {0, 0, -1}, {});
    eye.neighbours.rayX = {{0.31f, -0.2f, 5}, {0, 0, -1}};
    eye.neighbours.rayY = {{0.3f, -0.19f, 5}, {0, 0, -1}};
    GetGlobalScene().Intersect(eye);
    {
        eye.ForgetNeighbourParameters();
        const ScopedCurrentRay current(context, &eye);
        const Record sample(context);
        // Worked out from the neighbours it kept, the same as the ray's own.
        EXPECT_FALSE(sample.GetOffsetU() == Vector2{});
        EXPECT_EQ(sample.GetOffsetU(), eye.GetSurfaceStepX());
        EXPECT_EQ(sample.GetOffsetV(), eye.GetSurfaceStepY());
    }
    ShadowRay shadow({0.3f, -0.2f, -5}, {0, 0, 1}, 10.0f, {});
    GetGlobalScene().Intersect(shadow);
    {
        const ScopedCurrentRay current(context, &shadow);
        const Record sample(context);
        EXPECT_TRUE(sample.GetOffsetU() == Vector2{});
        EXPECT_TRUE(sample.GetOffsetV() == Vector2{});
    }
}

TEST_F(MaterialSampleTest, TheHitSideDecidesInsideWhenTheTraceOptionsSaySo)
{
    for (const bool fromSide : {true, false}) {
        I::TraceOptions options;
        options.facingDecidesInside = fromSide;
        GetRenderSettings().SetTraceOptions(options);
        EyeRay ray({0.3f, -0.2f, -5}, {0, 0, 1}, {});
        GetGlobalScene().Intersect(ray);
        const ScopedCurrentRay current(context, &ray);
        const Record sample(context);
        // Without the option a path that never entered a volume stays outside.
        EXPECT_EQ(sample.Has(MaterialSample::Inside), fromSide);
    }
    GetRenderSettings().SetTraceOptions(I::TraceOptions{});
}

TEST_F(MaterialSampleTest, ATextureChannelWithoutExtentIsDegenerate)
{
    EyeRay ray({0.3f, -0.2f, 5}, {0, 0, -1}, {});
    GetGlobalScene().Intersect(ray);
    const ScopedCurrentRay current(context, &ray);
    const Record sample(context);
    const MaterialShadingContext shading(sample);
    EXPECT_TRUE(shading.GetTextureCoordinate(0).degenerate);
    const TextureCoordinate position = shading.GetPositionCoordinate();
    EXPECT_NEAR(position.u, 0.3f, 1e-6f);
    EXPECT_EQ(position.footprintU, 0.01f);
    EXPECT_FALSE(shading.IsEnvironment());
}

} // namespace
} // namespace mt
