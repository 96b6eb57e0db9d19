// One full non-tiled pass of the region renderer (region entry to finish, the scene tree already
// built) over a large matte mesh lit by one point light, against the same primary rays in
// 4-ray packets and one shadow ray per hit through the scene tree in a plain parallel loop.
#include "SceneMessageMakers.h"
#include "corvane/EngineStartup.h"
#include "foundation/ParallelFor.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "materials/InstallMaterials.h"
#include "renderer/RenderThread.h"
#include "scene/Camera.h"
#include "scene/ChangeList.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kWidth = 1280, kHeight = 720;
const Point kLight{0.0f, -1.5f, 3.0f};

using bench::At;
using bench::Parent;
using bench::Torus;

void SendScene(RenderThread& thread)
{
    ChangeList list;
    list.Add(std::make_shared<I::ClearScene>());
    auto image = std::make_shared<I::ImageOptions>();
    image->width = kWidth;
    image->height = kHeight;
    list.Add(image);
    auto trace = std::make_shared<I::TraceOptions>();
    trace->tiled = false;
    trace->minSamples = 1.0f;
    trace->maxSamples = 1.0f;
    list.Add(trace);
    list.Add(Torus(1000, 500));
    auto matte = At<I::Materials::Matte>(11);
    matte->colour = {0.8f, 0.8f, 0.8f, 1.0f};
    list.Add(matte);
    auto material = At<I::SetMaterial>(10);
    material->value = 11u;
    list.Add(material);
    list.Add(Parent(0, 10));
    auto light = At<I::PointLight>(12);
    light->colour = {50.0f, 50.0f, 50.0f, 1.0f};
    list.Add(light);
    auto place = std::make_shared<I::SetTransform>();
    place->address = 12;
    place->transform.rows[3] = {kLight.x, kLight.y, kLight.z};
    list.Add(place);
    list.Add(Parent(0, 12));
    auto camera = At<I::Camera>(20);
    camera->position = {0.0f, -4.5f, 1.5f};
    camera->direction = {0.0f, 0.95f, -0.31f};
    camera->imagePlaneWidth = 16.0f / 9.0f;
    list.Add(camera);
    list.Add(Parent(0, 20));
    list.Add(At<I::SetActiveCamera>(20));
    list.Add(std::make_shared<I::Commit>());
    thread.SubmitChanges(list);
}

// The same primary rays through the pixel centres, four at a time, and one shadow ray per hit.
double BareRaysSeconds()
{
    const Camera& camera = *GetActiveCamera();
    Scene& scene = GetGlobalScene();
    std::atomic<std::uint64_t> hits{0};
    const auto start = Clock::now();
    ParallelForDynamic(kHeight, [&](std::uint64_t y) {
        std::uint64_t rowHits = 0;
        for (std::uint32_t x = 0; x < kWidth; x += 4) {
            const PrimaryEyeRay blank(Point{}, Vector3{});
            PrimaryEyeRay rays[4] = {blank, blank, blank, blank};
            Ray* pointers[4];
            for (int k = 0; k < 4; ++k) {
                camera.GeneratePrimaryRay(rays[k], (static_cast<float>(x + k) + 0.5f) / kWidth,
                                          1.0f - (static_cast<float>(y) + 0.5f) / kHeight);
                pointers[k] = &rays[k];
            }
            RayPacket4 packet(pointers, false);
            packet.Load();
            const unsigned hit = scene.IntersectPacket(packet);
            packet.Store();
            for (int k = 0; k < 4; ++k) {
                if ((hit & (1u << k)) == 0)
                    continue;
                const Point p = rays[k].GetPoint(rays[k].hitDistance);
                const Vector3 toLight = kLight - p;
                ShadowRay shadow(p, toLight, 1.0f, {rays[k].hitObject, rays[k].hitPrimitive});
                rowHits += scene.Intersect(shadow) ? 0 : 1;
            }
        }
        hits += rowHits;
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bare rays: %.3f s, %llu lit hits\n", seconds, static_cast<unsigned long long>(hits.load()));
    return seconds;
}

} // namespace

int main()
{
    InitialiseEngine();
    InstallMaterials();
    RenderThread thread;
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point regionEntry, finished;
    bool done = false;
    auto entry = thread.ConnectStatusText([&](const std::wstring& text) {
        if (text == L"Clearing framebuffer...")
            regionEntry = Clock::now();
    });
    auto end = thread.ConnectRenderFinished([&] {
        finished = Clock::now();
        const std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    thread.Start();
    SendScene(thread);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
    }
    const double pass = std::chrono::duration<double>(finished - regionEntry).count();
    std::printf("region renderer pass: %.3f s\n", pass);
    const double bare = BareRaysSeconds();
    thread.RequestExit();
    thread.Join();
    std::printf("render_loop ratio_vs_bare_rays=%.3f\n", pass / bare);
    return 0;
}
