// Render and server threads in one process, a client on the socket: from a camera move flushed
// on the socket while the view traces to the new view's first display update, median of 20,
// against one frame at 30 Hz.
#include "CameraMoveScene.h"
#include "RenderBenchMain.h"
#include "RenderSession.h"
#include "TimingReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;
using Clock = std::chrono::steady_clock;

// What the render thread reports, with the time of the new view's first display update.
class ViewWatch {
public:
    void OnStatus(const std::wstring& text)
    {
        const std::lock_guard lock(mutex_);
        if (text == L"Clearing framebuffer...done")
            restarted_ = true;
    }
    void OnDisplayUpdate()
    {
        const std::lock_guard lock(mutex_);
        updates.Add();
        if (restarted_ && !shown_) {
            shown_ = Clock::now();
        }
        changed_.notify_all();
    }
    void Arm()
    {
        const std::lock_guard lock(mutex_);
        restarted_ = false;
        shown_.reset();
    }
    // The first display update of the new view, waiting at most ten seconds.
    std::optional<Clock::time_point> AwaitShown()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return shown_.has_value(); });
        return shown_;
    }
    bench::UpdateCount updates;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool restarted_ = false;
    std::optional<Clock::time_point> shown_;
};

using bench::CameraTurn;

// A session whose client has sent the scene and seen it trace.
class Session {
public:
    Session()
        : session_(L"camera-move-bench", {[this](const std::wstring& text) { watch_.OnStatus(text); },
                                          [this] { watch_.OnDisplayUpdate(); }})
    {
        session_.Send(bench::SceneMessages({}));
        watch_.updates.Await(3);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The next move's milliseconds from the flush to the new view's first display update, none
    // when that update does not come within 10 s.
    std::optional<double> Move()
    {
        // The view is tracing: a few passes of the current view.
        watch_.updates.Await(watch_.updates.Value() + 2);
        watch_.Arm();
        const Clock::time_point sent = Clock::now();
        session_.Send({CameraTurn(0.01f * static_cast<float>(++moves_))});
        const std::optional<Clock::time_point> shown = watch_.AwaitShown();
        if (!shown)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(*shown - sent).count();
    }
    int Moves() const { return moves_; }

    // True when both threads have ended; otherwise they must be left alive.
    bool End() { return session_.End(); }

private:
    ViewWatch watch_;
    bench::RenderSession session_;
    int moves_ = 0;
};

std::unique_ptr<Session> session;
std::vector<double> milliseconds;
bool failed = false;

// One repetition is one move.
void camera_move(benchmark::State& state)
{
    if (!session)
        session = std::make_unique<Session>();
    for (auto _ : state) {
        const std::optional<double> latency = failed ? std::nullopt : session->Move();
        if (!latency) {
            failed = true;
            const std::string message =
                "camera move " + std::to_string(session->Moves() - 1) + ": no display update within 10 s";
            state.SkipWithError(message.c_str());
            break;
        }
        milliseconds.push_back(*latency);
        state.SetIterationTime(*latency / 1000.0);
    }
}

BENCHMARK(camera_move)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    bench::TimingReporter reporter;
    bench::RunRenderBenchmarks(argc, argv, reporter);
    if (!bench::EndRenderThreads(session))
        return 1;
    if (milliseconds.empty())
        return 1;
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("camera move latency: median %.2f ms over %zu moves (fastest %.2f, slowest %.2f)\n", median,
                milliseconds.size(), milliseconds.front(), milliseconds.back());
    std::printf("camera_move ratio_vs_frame_30hz=%.3f\n", median / (1000.0 / 30.0));
    return failed ? 1 : 0;
}
