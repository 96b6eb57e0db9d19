// Render and server threads in one process, a client on the socket: from a camera move flushed
// on the socket while the view traces to the new view's first display update, median of 20,
// against one frame at 30 Hz.
#include "CameraMoveScene.h"
#include "TimingReporter.h"
#include "corvane/EngineStartup.h"
#include "corvane/ServerThread.h"
#include "corvane/StatusReporter.h"
#include "interface/NamedPipeIO.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "materials/InstallMaterials.h"
#include "renderer/RenderThread.h"
#include "scene/ChangeList.h"
#include "scene/LocalInterfaceClient.h"
#include "scene/RenderSideHandshake.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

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

class QuietHost final : public ServerHost {
public:
    void PostServerStatus() override {}
    void ShowWrongVersion() override {}
    void OnExitRequest() override {}
};

class ToRenderThread final : public LocalInterfaceClient {
public:
    explicit ToRenderThread(RenderThread& thread) : thread_(thread) {}
    void SubmitChanges(std::unique_ptr<ChangeList> changes) override { thread_.SubmitChanges(*changes); }

private:
    RenderThread& thread_;
};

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
        ++updates_;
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
    void AwaitUpdates(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return updates_ >= count; });
    }
    int Updates()
    {
        const std::lock_guard lock(mutex_);
        return updates_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool restarted_ = false;
    std::optional<Clock::time_point> shown_;
    int updates_ = 0;
};

using bench::CameraTurn;
using bench::SendScene;

// Render and server threads in one process, and a client that has sent the scene and seen it
// trace.
class Session {
public:
    Session()
        : status_(thread_.ConnectStatusText([this](const std::wstring& text) { watch_.OnStatus(text); })),
          display_(thread_.ConnectDisplayUpdate([this] { watch_.OnDisplayUpdate(); })),
          server_(host_, changes_, reporter_, instance_, false)
    {
        thread_.Start();
        server_.Start();
        connection_.emplace(NamedPipeIO::Role::Client, nullptr, instance_);
        SendScene(*connection_);
        watch_.AwaitUpdates(3);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The next move's milliseconds from the flush to the new view's first display update, none
    // when that update does not come within 10 s.
    std::optional<double> Move()
    {
        // The view is tracing: a few passes of the current view.
        const int before = watch_.Updates();
        watch_.AwaitUpdates(before + 2);
        watch_.Arm();
        const Clock::time_point sent = Clock::now();
        connection_->WriteMessage(CameraTurn(0.01f * static_cast<float>(++moves_)));
        connection_->Flush();
        const std::optional<Clock::time_point> shown = watch_.AwaitShown();
        if (!shown)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(*shown - sent).count();
    }
    int Moves() const { return moves_; }

    // True when both threads have ended; otherwise they must be left alive.
    bool End()
    {
        connection_.reset();
        server_.Stop();
        SignalRenderSide();
        thread_.RequestExit();
        return thread_.Join() && server_.Join(std::chrono::seconds(10));
    }

private:
    const std::wstring instance_ = L"camera-move-bench-" + std::to_wstring(::getpid());
    RenderThread thread_;
    ViewWatch watch_;
    boost::signals2::scoped_connection status_, display_;
    QuietHost host_;
    ToRenderThread changes_{thread_};
    StatusReporter reporter_;
    ServerThread server_;
    std::optional<NamedPipeIO> connection_;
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
    benchmark::Initialize(&argc, argv);
    InitialiseEngine();
    InstallMaterials();
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (session && !session->End()) {
        // Threads that did not end keep their objects.
        static_cast<void>(session.release());
        return 1;
    }
    session.reset();
    if (milliseconds.empty())
        return 1;
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("camera move latency: median %.2f ms over %zu moves (fastest %.2f, slowest %.2f)\n", median,
                milliseconds.size(), milliseconds.front(), milliseconds.back());
    std::printf("camera_move ratio_vs_frame_30hz=%.3f\n", median / (1000.0 / 30.0));
    return failed ? 1 : 0;
}
