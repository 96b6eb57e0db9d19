// One full non-tiled pass of the region renderer (region entry to finish, the scene tree already
// built) over a large matte mesh lit by one point light, against the same primary rays in
// 4-ray packets and one shadow ray per hit through the scene tree in a plain parallel loop.
#include "BareRays.h"
#include "SceneMessageMakers.h"
#include "RenderBenchMain.h"
#include "TimingReporter.h"
#include "renderer/RenderThread.h"
#include "scene/ChangeList.h"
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

void SendScene(RenderThread& thread)
{
    ChangeList list;
    for (const auto& message : bench::SceneMessages({kWidth, kHeight, 1000, 500, false, false, *bench::Untiled(1.0f)}))
        list.Add(message);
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
    bool End()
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
    for (auto _ : state)
        litHits = bench::TraceBareRays(camera, scene, kWidth, kHeight, 1, bench::PacketShape::Row, bench::kSceneLight);
}

BENCHMARK(region_renderer_pass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(bare_rays)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ComputeStatistics("min", bench::Fastest);

} // namespace

int main(int argc, char** argv)
{
    bench::TimingReporter reporter;
    bench::RunRenderBenchmarks(argc, argv, reporter);
    if (!bench::EndRenderThreads(renderer))
        return 1;

    // The cases report milliseconds.
    const auto& seconds = reporter.Seconds();
    if (const auto pass = seconds.find("region_renderer_pass"); pass != seconds.end())
        std::printf("region renderer pass: %.3f s\n", pass->second / 1000.0);
    if (const auto bare = seconds.find("bare_rays"); bare != seconds.end())
        std::printf("bare rays: %.3f s, %llu lit hits\n", bare->second / 1000.0, static_cast<unsigned long long>(litHits));
    reporter.PrintRatio("render_loop", "bare_rays", "region_renderer_pass", "bare_rays");
    return failed ? 1 : 0;
}
