// Whole frames as a peer sees them: a bumpy torus of a million triangles on a ground square,
// matte 0.8, one point light, 1280 x 720, not tiled, sent over the socket to the render thread.
// frame_<n>spp times one frame of n samples per pixel from region entry to its finish, the scene
// tree built beforehand; first_image times a whole transfer from its first byte to the saved
// 1-spp image. The yardstick traces as many camera rays in 2 x 2-pixel packets, plus one shadow
// ray per hit towards the light, through the same scene tree on the same workers.
// pass_order_rays_<n>spp traces as many rays the same way, bare, but in the order of a frame's
// passes.
#include "BareRays.h"
#include "PassOrderRays.h"
#include "RenderSession.h"
#include "SceneMessageMakers.h"
#include "StoredSampleBytes.h"
#include "corvane/MemoryLow.h"
#include "RenderBenchMain.h"
#include "TimingReporter.h"
#include "renderer/RegionRenderer.h"
#include "scene/SceneGlobals.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;
using Clock = std::chrono::steady_clock;
using Messages = std::vector<std::shared_ptr<I::Subclassable>>;

constexpr std::uint16_t kWidth = 1280, kHeight = 720;

// A line of /proc/self/status in kB, 0 when absent.
std::uint64_t StatusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':')
            return std::stoull(line.substr(key.size() + 1));
    return 0;
}

// Lets the peak resident size start again from the current one.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

bench::SceneSetup FrameScene(std::uint16_t width, std::uint16_t height, float samples)
{
    return {width, height, 1000, 500, true, true, *bench::Untiled(samples)};
}

// What the render thread reports: region entry, finish and saves.
class FrameWatch {
public:
    void OnStatus(const std::wstring& text)
    {
        const std::lock_guard lock(mutex_);
        if (text == L"Clearing framebuffer...") {
            entry_ = Clock::now();
            if (measureMemory_) {
                measureMemory_ = false;
                residentAtEntry_ = StatusKilobytes("VmRSS");
                ResetPeakResident();
            }
        }
        if (text.rfind(L"Saved image to file: ", 0) == 0) {
            saved_ = Clock::now();
            changed_.notify_all();
        }
    }
    void OnFinished()
    {
        const std::lock_guard lock(mutex_);
        finished_ = Clock::now();
        changed_.notify_all();
    }
    // The next region entry records the resident size and starts the peak from it.
    void Arm(bool measureMemory)
    {
        const std::lock_guard lock(mutex_);
        entry_.reset();
        finished_.reset();
        saved_.reset();
        measureMemory_ = measureMemory;
    }
    // Seconds from region entry to finish, none when the frame takes over 10 minutes.
    std::optional<double> AwaitFrame()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::minutes(10), [this] { return finished_ && entry_; }))
            return std::nullopt;
        return std::chrono::duration<double>(*finished_ - *entry_).count();
    }
    std::optional<Clock::time_point> AwaitSaved()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::minutes(10), [this] { return saved_.has_value(); });
        return saved_;
    }
    std::uint64_t ResidentAtEntry()
    {
        const std::lock_guard lock(mutex_);
        return residentAtEntry_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> entry_, finished_, saved_;
    bool measureMemory_ = false;
    std::uint64_t residentAtEntry_ = 0;
};

class Frames {
public:
    // The scene loaded and its tree built with a tiny image, so that the first frame's memory
    // is what the frame adds to the loaded scene.
    Frames()
        : session_(L"frame-bench", {[this](const std::wstring& t) { watch_.OnStatus(t); }, [] {},
                                    [this] { watch_.OnFinished(); }},
                   [] { return IsMemoryLow(); })
    {
        watch_.Arm(false);
        session_.Send(bench::SceneMessages(FrameScene(64, 36, 1.0f)));
        loaded_ = watch_.AwaitFrame().has_value();
    }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    bool Loaded() const { return loaded_; }

    // One frame over the loaded scene. The ray depth alternates, which changes nothing a matte
    // scene without GI shows but makes every frame a new render.
    std::optional<double> Frame(float samples, bool measureMemory)
    {
        auto image = std::make_shared<I::ImageOptions>();
        image->width = kWidth;
        image->height = kHeight;
        auto trace = bench::Untiled(samples);
        trace->rayDepth = 10 + (++frames_ % 2);
        watch_.Arm(measureMemory);
        session_.Send({image, trace, std::make_shared<I::Commit>()});
        return watch_.AwaitFrame();
    }

    // The peak the last measured frame added, in MB.
    std::uint64_t PeakMegabytes()
    {
        const std::uint64_t peak = StatusKilobytes("VmHWM"), entry = watch_.ResidentAtEntry();
        return peak > entry ? (peak - entry) / 1024 : 0;
    }

    std::uint64_t BytesPerSample()
    {
        auto& renderer = dynamic_cast<RegionRenderer&>(session_.GetThread().GetRegionRenderer());
        return renderer.ReadPixels([&] { return bench::StoredSampleBytes(renderer.GetFrameBuffer().GetPixels()); });
    }

    // Seconds from the first byte of a whole 1-spp transfer to its saved image.
    std::optional<double> FirstImage(const std::wstring& path)
    {
        Messages messages = bench::SceneMessages(FrameScene(kWidth, kHeight, 1.0f));
        auto save = std::make_shared<I::SaveImageAs>();
        save->path = path;
        messages.push_back(save);
        watch_.Arm(false);
        const Clock::time_point start = Clock::now();
        session_.Send(messages);
        const std::optional<Clock::time_point> saved = watch_.AwaitSaved();
        if (!saved)
            return std::nullopt;
        return std::chrono::duration<double>(*saved - start).count();
    }

    bool End() { return session_.End(); }

private:
    FrameWatch watch_;
    bench::RenderSession session_;
    bool loaded_ = false;
    int frames_ = 0;
};

std::unique_ptr<Frames> frames;
bool failed = false;
std::uint64_t peakMegabytes = 0, bytesPerSample = 0, litHits = 0;

Frames* GetFrames(benchmark::State& state)
{
    if (!frames)
        frames = std::make_unique<Frames>();
    if (failed || !frames->Loaded()) {
        failed = true;
        state.SkipWithError("the scene did not render within 10 minutes");
        return nullptr;
    }
    return frames.get();
}

void Frame(benchmark::State& state, float samples)
{
    Frames* const f = GetFrames(state);
    if (f == nullptr)
        return;
    for (auto _ : state) {
        // The first 16-spp frame follows the tiny one, so its peak is the frame's own.
        const bool measure = samples == 16.0f && peakMegabytes == 0;
        const std::optional<double> seconds = f->Frame(samples, measure);
        if (!seconds) {
            failed = true;
            state.SkipWithError("the frame did not finish within 10 minutes");
            return;
        }
        if (measure)
            peakMegabytes = f->PeakMegabytes();
        state.SetIterationTime(*seconds);
    }
    if (samples == 16.0f)
        bytesPerSample = f->BytesPerSample();
}

void frame_16spp(benchmark::State& state) { Frame(state, 16.0f); }
void frame_1spp(benchmark::State& state) { Frame(state, 1.0f); }

void BareRays(benchmark::State& state, std::uint32_t samples)
{
    if (GetFrames(state) == nullptr)
        return;
    for (auto _ : state)
        litHits = bench::TraceBareRays(*GetActiveCamera(), GetGlobalScene(), kWidth, kHeight, samples,
                                       bench::PacketShape::Square, bench::kSceneLight);
}

void bare_rays_16spp(benchmark::State& state) { BareRays(state, 16); }
void bare_rays_1spp(benchmark::State& state) { BareRays(state, 1); }

void PassOrderRays(benchmark::State& state, std::uint32_t samples)
{
    if (GetFrames(state) == nullptr)
        return;
    const bench::PositionPasses passes = bench::FramePassPositions(kWidth, kHeight, samples);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::TracePasses(*GetActiveCamera(), GetGlobalScene(), passes, bench::kSceneLight));
}

void pass_order_rays_16spp(benchmark::State& state) { PassOrderRays(state, 16); }
void pass_order_rays_1spp(benchmark::State& state) { PassOrderRays(state, 1); }

void first_image(benchmark::State& state)
{
    Frames* const f = GetFrames(state);
    if (f == nullptr)
        return;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("frame-bench-" + std::to_string(::getpid()) + ".png");
    for (auto _ : state) {
        const std::optional<double> seconds = f->FirstImage(path.wstring());
        if (!seconds) {
            failed = true;
            state.SkipWithError("no saved image within 10 minutes");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    std::filesystem::remove(path);
}

BENCHMARK(frame_16spp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(frame_1spp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(6)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(bare_rays_16spp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(bare_rays_1spp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(6)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(pass_order_rays_16spp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(pass_order_rays_1spp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(6)
    ->ComputeStatistics("min", bench::Fastest);
BENCHMARK(first_image)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", bench::Fastest);

} // namespace

int main(int argc, char** argv)
{
    bench::TimingReporter reporter;
    bench::RunRenderBenchmarks(argc, argv, reporter);
    if (!bench::EndRenderThreads(frames))
        return 1;

    std::printf("bare rays: %llu lit hits at 16 spp or 1 spp, whichever ran last\n",
                static_cast<unsigned long long>(litHits));
    reporter.PrintRatio("frame_16spp", "bare_rays", "frame_16spp", "bare_rays_16spp");
    reporter.PrintRatio("frame_1spp", "bare_rays", "frame_1spp", "bare_rays_1spp");
    reporter.PrintRatio("first_image", "bare_rays", "first_image", "bare_rays_1spp");
    for (const char* const samples : {"16spp", "1spp"}) {
        const std::string passOrder = std::string("pass_order_rays_") + samples;
        reporter.PrintRatio(passOrder, "bare_rays", passOrder, std::string("bare_rays_") + samples);
        reporter.PrintRatio(std::string("frame_") + samples, "pass_order_rays", std::string("frame_") + samples, passOrder);
    }
    if (peakMegabytes != 0)
        std::printf("frame_16spp peak_mb=%llu\n", static_cast<unsigned long long>(peakMegabytes));
    if (bytesPerSample != 0)
        std::printf("frame_16spp bytes_per_sample=%llu\n", static_cast<unsigned long long>(bytesPerSample));
    return failed ? 1 : 0;
}
