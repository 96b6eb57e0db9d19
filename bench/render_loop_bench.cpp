// One full non-tiled pass of the region renderer (region entry to finish, the scene tree already
// built) over a large matte mesh lit by one point light, against the same primary rays in
// 4-ray packets and one shadow ray per hit through the scene tree in a plain parallel loop.
#include "SceneMessageMakers.h"
#include "TimingReporter.h"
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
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

// The render thread. Each pass gets the whole scene again, so that each is a first pass over
// a new scene; loading it and building its tree come before the region entry.
class Renderer {
public:
    Renderer()
        : entry_(thread_.ConnectStatusText([this](const std::wstring& text) {
              if (text == L"Clearing framebuffer...") {
                  const std::lock_guard lock(mutex_);
                  regionEntry_ = Clock::now();
              }
          })),
          end_(thread_.ConnectRenderFinished([this] {
              const std::lock_guard lock(mutex_);
              finished_ = Clock::now();
              done_ = true;
              changed_.notify_all();
          }))
    {
        thread_.Start();
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The seconds from region entry to finish, none when the pass does not finish in time.
    std::optional<double> RenderPass()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = false;
        }
        SendScene(thread_);
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::minutes(5), [this] { return done_; }))
            return std::nullopt;
        rendered_ = true;
        return std::chrono::duration<double>(finished_ - regionEntry_).count();
    }
    bool HasRendered() const { return rendered_; }

    // True when the thread has ended; otherwise it must be left alive.
    bool Exit()
    {
        thread_.RequestExit();
        return thread_.Join();
    }

private:
    RenderThread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point regionEntry_, finished_;
    bool done_ = false;
    bool rendered_ = false;
    boost::signals2::scoped_connection entry_, end_;
};

std::unique_ptr<Renderer> renderer;
bool failed = false;
std::uint64_t litHits = 0;

Renderer& GetRenderer()
{
    if (!renderer)
        renderer = std::make_unique<Renderer>();
    return *renderer;
}

void region_renderer_pass(benchmark::State& state)
{
    Renderer& thread = GetRenderer();
    for (auto _ : state) {
        const std::optional<double> seconds = failed ? std::nullopt : thread.RenderPass();
        if (!seconds) {
            failed = true;
            state.SkipWithError("the pass did not finish within 5 minutes");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// The same primary rays through the pixel centres, four at a time, and one shadow ray per hit.
void bare_rays(benchmark::State& state)
{
    Renderer& thread = GetRenderer();
    if (failed || (!thread.HasRendered() && !thread.RenderPass())) {
        failed = true;
        state.SkipWithError("the scene did not render within 5 minutes");
        return;
    }
    const Camera& camera = *GetActiveCamera();
    Scene& scene = GetGlobalScene();
    for (auto _ : state) {
        std::atomic<std::uint64_t> hits{0};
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
        litHits = hits.load();
    }
}

// On a shared machine the fastest repetition is the measure.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(region_renderer_pass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(bare_rays)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ComputeStatistics("min", Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    InitialiseEngine();
    InstallMaterials();
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (renderer && !renderer->Exit()) {
        // A thread that did not end keeps its object.
        static_cast<void>(renderer.release());
        return 1;
    }
    renderer.reset();

    // The cases report milliseconds.
    const auto& seconds = reporter.Seconds();
    if (const auto pass = seconds.find("region_renderer_pass"); pass != seconds.end())
        std::printf("region renderer pass: %.3f s\n", pass->second / 1000.0);
    if (const auto bare = seconds.find("bare_rays"); bare != seconds.end())
        std::printf("bare rays: %.3f s, %llu lit hits\n", bare->second / 1000.0, static_cast<unsigned long long>(litHits));
    reporter.PrintRatio("render_loop", "bare_rays", "region_renderer_pass", "bare_rays");
    return failed ? 1 : 0;
}
