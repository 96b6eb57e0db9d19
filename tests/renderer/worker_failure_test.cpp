// A light that fails on the workers in the middle of a tracing pass, behind the real region
// renderer: the failure reaches the render thread's error listeners and ends its loop, in every
// run, without tracing on from a worker's half-way state.
#include "RenderThreadHarness.h"

#include "RegionRendererSetup.h"
#include "geometry/GeometryNodeMakers.h"
#include "lights/LightNode.h"
#include "lights/LightNodeMakers.h"
#include "materials/InstallMaterials.h"
#include "scene-client/SampleScene.h"
#include "scene/NodeMakers.h"

#include <stdexcept>

namespace RenderTest {
namespace {

// Sampling the light is the one member that throws. It declares no photon emission and returns no
// photon ray, so those two members give the pass no other way to fail.
class FailingLight final : public Orvex::LightNode {
public:
    FailingLight() : LightNode(true, true) {}
    bool EmitsPhotons() const override { return false; }
    bool GenerateLocalLightSamples(Orvex::TransformedLightSampleReceiver&) const override
    {
        throw std::runtime_error("the light failed on a worker");
    }
    std::optional<Orvex::PhotonRay> GetRandomPhotonRay() const override { return std::nullopt; }
};

// Ignores both the message and the node table, so a point light message yields a failing light
// whatever its values are.
Orvex::updateable_ptr<Orvex::SceneNode, Orvex::SceneNode> MakeFailingLight(const I::PointLight&,
                                                                           const Orvex::NodeTable&)
{
    return Orvex::MakeNode<FailingLight>();
}

// The scene client's lit quad, its point light failing at every shading point.
class WorkerFailure : public ::testing::Test {
protected:
    WorkerFailure()
    {
        test::SetUpRegionRendering();
        Orvex::InstallGeometryNodeMakers();
        Orvex::InstallMaterials();
        // The maker registry is process-wide, so this replacement lasts until the destructor
        // installs the light makers again.
        Orvex::InstallNodeMaker<I::PointLight>(&MakeFailingLight);
        Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
        Orvex::ClearPendingImageSave();
        Orvex::GetInvalidationAccumulator()->TakeAll();
    }
    ~WorkerFailure() override
    {
        Orvex::InstallLightNodeMakers();
        Orvex::GetGlobalScene().Clear();
        Orvex::ClearActiveCamera();
        Orvex::SetSceneCommitted(false);
        Orvex::SetSkipWait(false);
        Orvex::ClearPendingImageSave();
    }

    static void AddScene(Orvex::ChangeList& list)
    {
        scene_client::SampleSceneOptions options;
        options.width = 64;
        options.height = 48;
        // Leaves out the image save and the end-of-data message, so a loop that ends cannot owe
        // its end to either.
        for (const auto& message : scene_client::SampleSceneMessages(options))
            if (!dynamic_cast<const I::SaveImageAs*>(message.get()) && !dynamic_cast<const I::EndOfData*>(message.get()))
                list.Add(message);
    }

    testing_support::LogCapture log;
};

TEST_F(WorkerFailure, ReachesTheErrorListenersAndEndsTheLoopInEveryRun)
{
    for (int run = 0; run < 5; ++run) {
        // Declared before the thread and the connection, so it is destroyed after both and the
        // listener's reference stays valid.
        std::vector<std::string> errors;
        RenderThread thread;
        // Connected before Start, so that even an early failure finds its listener.
        const boost::signals2::scoped_connection connection =
            thread.ConnectError([&errors](std::exception_ptr error) {
                // An exception_ptr cannot be read directly; rethrowing it is the way to reach the
                // message text.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    errors.emplace_back(e.what());
                }
            });
        thread.Start();
        Orvex::ChangeList changes;
        AddScene(changes);
        thread.SubmitChanges(changes);
        // Joining first means the list of errors is complete when it is compared below. A timeout
        // leaves the test here, and the fixture's destructor then does the clean-up.
        ASSERT_TRUE(thread.Join(60s)) << "run " << run;
        // Comparing the whole vector demands exactly one report, however many shading points
        // threw.
        EXPECT_EQ(errors, (std::vector<std::string>{"the light failed on a worker"})) << "run " << run;
        // The log belongs to the fixture and spans the runs, so a completed pass in an earlier run
        // would show here too.
        EXPECT_EQ(log.Text().find("Ray tracing... done"), std::string::npos) << "run " << run;
        Orvex::GetGlobalScene().Clear();
        Orvex::ClearActiveCamera();
        Orvex::SetSceneCommitted(false);
    }
}

} // namespace
} // namespace RenderTest
