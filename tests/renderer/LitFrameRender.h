/*
 * Runs complete renders for tests that inspect the finished frame. The constructor prepares the
 * process-wide state and connects listeners; a test then starts the thread, sends LitScene and
 * waits on a counter with Await. The listeners raise the counters while the test polls them, which
 * is why they are atomic. The destructor joins the thread before it clears the globals the render
 * used.
 */
#pragma once
// The real region renderer behind a started render thread, over a small lit scene that the
// guided stages refine: a matte floor, a matte square above it and a point light.
#include "RegionRendererSetup.h"
#include "RenderThreadHarness.h"

#include "foundation/SeedOption.h"
#include "geometry/GeometryNodeMakers.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"
#include "lights/LightNodeMakers.h"
#include "materials/InstallMaterials.h"
#include "platform/ScratchFolder.h"

#include <atomic>

namespace RenderTest {

// The thread is left unstarted, so a test can fetch the region renderer and connect its own
// listeners before the first pass runs.
class LitFrameRenderTest : public ::testing::Test {
protected:
    LitFrameRenderTest()
    {
        test::SetUpRegionRendering();
        Orvex::InstallGeometryNodeMakers();
        Orvex::InstallLightNodeMakers();
        Orvex::InstallMaterials();
        Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
        Orvex::ClearPendingImageSave();
        Orvex::ResetRenderSide();
        errorConnection = FailOnLoopError(thread);
        finishedConnection = thread.ConnectRenderFinished([this] { ++finished; });
        statusConnection = thread.ConnectStatusText([this](const std::wstring& text) {
            // Searching from position 0 backwards matches only at the start, so a status that
            // merely contains the phrase is not counted.
            if (text.rfind(L"Saved image to file: ", 0) == 0)
                ++saved;
        });
    }
    ~LitFrameRenderTest() override
    {
        thread.RequestExit();
        EXPECT_TRUE(thread.Join());
        // A test may have set a seed, which would otherwise carry over into the next one.
        Orvex::SetSeedOption(std::nullopt);
        ResetRenderGlobals();
    }

    void Send(const Messages& messages) { SubmitMessages(thread, messages); }

    // True once the counter has reached `count`, waiting at most a minute.
    static bool Await(const std::atomic<int>& counter, int count)
    {
        // 6000 waits of 10 ms make up the minute. The counter is never reset, so a test waits for
        // its running total: 1 for the first render, 2 for the second.
        for (int i = 0; i < 6000 && counter < count; ++i)
            std::this_thread::sleep_for(10ms);
        return counter >= count;
    }

    // Centred on the z axis and split along a diagonal into two triangles, with the corners
    // counter-clockwise seen from above. A side of 4 puts them at -2 and 2.
    static std::shared_ptr<I::PolygonMesh> Square(std::int32_t address, float side, float z)
    {
        auto mesh = At<I::PolygonMesh>(address);
        const float h = side / 2.0f;
        mesh->points = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
        mesh->faces = {{0, 1, 2}, {0, 2, 3}};
        mesh->textureChannels.clear();
        mesh->textureFaces.clear();
        return mesh;
    }

    // A matte floor with a smaller matte square above it, lit by a point light: shadow edges
    // give the guided stages pixels to refine.
    static Messages LitScene()
    {
        auto image = std::make_shared<I::ImageOptions>();
        image->width = kWidth;
        image->height = kHeight;
        auto trace = std::make_shared<I::TraceOptions>();
        trace->tiled = false;
        trace->minSamples = 1.0f;
        trace->maxSamples = 6.0f;
        auto matte = At<I::Materials::Matte>(11);
        matte->colour = {0.8f, 0.8f, 0.8f, 1.0f};
        auto floorMaterial = At<I::SetMaterial>(10);
        floorMaterial->value = 11u;
        auto blockerMaterial = At<I::SetMaterial>(12);
        blockerMaterial->value = 11u;
        auto light = At<I::PointLight>(30);
        light->colour = {20.0f, 20.0f, 20.0f, 1.0f};
        auto place = std::make_shared<I::SetTransform>();
        place->address = 30;
        place->transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, 0.2f, 2.0f}}};
        auto camera = At<I::Camera>(20);
        camera->position = {0.0f, -3.0f, 2.2f};
        // Of unit length, as 0.64 + 0.36 = 1. From height 2.2 the view line meets the floor after
        // about 3.67 units, at y near -0.07, so the scene's centre is in view.
        camera->direction = {0.0f, 0.8f, -0.6f};
        // Tests reach into this list by position, the image options at index 1 and the trace
        // options at index 2, to change them before sending. New messages belong after those.
        return {Make<I::ClearScene>(), image, trace, matte, Square(10, 4.0f, 0.0f), floorMaterial, Parent(0, 10),
                Square(12, 1.0f, 0.6f), blockerMaterial, Parent(0, 12), light, place, Parent(0, 30), camera,
                Parent(0, 20), At<I::SetActiveCamera>(20), Make<I::Commit>()};
    }

public:
    static constexpr std::uint16_t kWidth = 40, kHeight = 30;

protected:
    testing_support::LogCapture log;
    testing_support::ScratchFolder folder;
    RenderThread thread;
    // Destroyed before the thread, which is declared earlier, so the join in the destructor is
    // what keeps listeners from touching them too late.
    std::atomic<int> finished{0}, saved{0};
    boost::signals2::scoped_connection errorConnection, finishedConnection, statusConnection;
};

} // namespace RenderTest
