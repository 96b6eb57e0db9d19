// The render thread with a real GI buffer over a KIV floor lit by a point light: the status
// texts of its set-up, lighting-only changes that update powers in place, changes that
// regenerate, and GI switched off.
#include "RenderThreadHarness.h"

#include "geometry/GeometryNodeMakers.h"
#include "gi/InstallGlobalIllumination.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"
#include "lights/LightNodeMakers.h"
#include "materials/InstallMaterials.h"
#include "renderer/GlobalIllumination.h"

namespace RenderTest {
namespace {

constexpr std::int32_t kFloor = 10;
constexpr std::int32_t kKiv = 100;
constexpr std::int32_t kLight = 30;

std::shared_ptr<I::GIOptions> GI(bool enabled, std::int32_t paths = 400)
{
    auto options = std::make_shared<I::GIOptions>();
    options->gIEnabled = enabled;
    options->numPhotonPaths = paths;
    options->numPhotons = 50;
    options->giSubsampling = 2;
    return options;
}

std::shared_ptr<I::PointLight> PointLight(float red)
{
    auto light = At<I::PointLight>(kLight);
    light->colour = {red, 1, 1, 1};
    return light;
}

std::shared_ptr<I::SetTransform> Place(std::int32_t address, float x, float y, float z)
{
    auto transform = std::make_shared<I::SetTransform>();
    transform->address = address;
    transform->transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}}};
    return transform;
}

// A 4 x 4 white KIV floor at z = 0 with a point light 1 above it, GI on.
Messages LitFloor()
{
    auto kiv = At<I::Materials::Kiv>(kKiv);
    kiv->colour = {1, 1, 1, 1};
    auto floor = At<I::PolygonMesh>(kFloor);
    floor->points = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    floor->faces = {{0, 1, 2}, {0, 2, 3}};
    floor->textureChannels.clear();
    floor->textureFaces.clear();
    auto material = At<I::SetMaterial>(kFloor);
    material->value = kKiv;
    return {Make<I::ClearScene>(), GI(true), kiv, floor, Parent(0, kFloor), material, PointLight(1.0f),
            Place(kLight, 0, 0, 1), Parent(0, kLight)};
}

class RenderThreadGI : public RenderThreadTest {
protected:
    RenderThreadGI()
    {
        Orvex::InstallGeometryNodeMakers();
        Orvex::InstallLightNodeMakers();
        Orvex::InstallMaterials();
        Orvex::InstallGlobalIllumination();
        thread.SetLogStatistics(true);
    }

    // Sends the list and waits for the render after it to finish.
    void SendAndFinish(const Messages& messages)
    {
        const std::size_t finished = Count("End rendering mark");
        Send(messages);
        ASSERT_TRUE(WaitForCount("End rendering mark", finished + 1));
    }

    std::size_t Created() const { return Count("status: Creating GI Buffer\n"); }
};

TEST_F(RenderThreadGI, GenerationReportsItsStepsAndLightingChangesUpdateThePowersInPlace)
{
    thread.Start();
    SendAndFinish(LitFloor() + Messages{At<I::Camera>(20), Parent(0, 20), At<I::SetActiveCamera>(20), Make<I::Commit>()});
    EXPECT_TRUE(InOrder(Log(), {"status: Creating GI Buffer\n", "status: Changing GI resolution\n",
                                "status: Changing GI resolution... done\n", "status: Generating GI\n",
                                "status: Generating GI... done\n", "End rendering mark"}));
    EXPECT_TRUE(InOrder(LogFrom("status: Generating GI... done"), {"Number of GI samples: ", "RenderTime: "}));
    ASSERT_TRUE(Orvex::HasGICache());
    const Orvex::GIBuffer& buffer = *Orvex::GetGlobalIllumination();
    EXPECT_EQ(buffer.GetResolution(), 2u);
    EXPECT_TRUE(buffer.GetUpdateFlag());
    const std::size_t records = buffer.GetRecords().size();
    ASSERT_GT(records, 0u);
    const float red = buffer.GetRecords().front()->GetPower().r;
    EXPECT_EQ(Created(), 1u);

    // A colour: 0x02, the same photons rescaled.
    SendAndFinish({PointLight(0.25f)});
    EXPECT_EQ(Created(), 1u);
    ASSERT_EQ(Orvex::GetGlobalIllumination(), &buffer);
    ASSERT_EQ(buffer.GetRecords().size(), records);
    EXPECT_FLOAT_EQ(buffer.GetRecords().front()->GetPower().r, red * 0.25f);

    // Moving the light: 0x10 with 0x01, shot anew.
    const std::string marker = "moving the light";
    Orvex::GetLogstream() << marker << std::endl;
    SendAndFinish({Place(kLight, 0.5f, 0, 1)});
    EXPECT_EQ(Created(), 2u);
    EXPECT_TRUE(InOrder(LogFrom(marker), {"status: Creating GI Buffer\n", "status: Generating GI... done\n"}));
    EXPECT_TRUE(Orvex::HasGICache());

    // Another photon budget regenerates; GI off leaves no buffer.
    SendAndFinish({GI(true, 300)});
    EXPECT_EQ(Created(), 3u);
    SendAndFinish({GI(false)});
    EXPECT_EQ(Orvex::GetGlobalIllumination(), nullptr);
    EXPECT_EQ(Created(), 3u);
}

} // namespace
} // namespace RenderTest
