// Render and server threads in one process, a client on the socket: from a camera move flushed
// on the socket while the view traces to the new view's first display update, median of 20,
// against one frame at 30 Hz.
#include "SceneMessageMakers.h"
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

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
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

using bench::At;
using bench::Parent;
using bench::Torus;


void SendScene(NamedPipeIO& connection)
{
    auto image = std::make_shared<I::ImageOptions>();
    image->width = 720;
    image->height = 405;
    auto matte = At<I::Materials::Matte>(11);
    matte->colour = {0.8f, 0.8f, 0.8f, 1.0f};
    auto material = At<I::SetMaterial>(10);
    material->value = 11u;
    auto light = At<I::PointLight>(12);
    light->colour = {50.0f, 50.0f, 50.0f, 1.0f};
    auto place = std::make_shared<I::SetTransform>();
    place->address = 12;
    place->transform.rows[3] = {0.0f, -1.5f, 3.0f};
    auto camera = At<I::Camera>(20);
    camera->position = {0.0f, -4.5f, 1.5f};
    camera->direction = {0.0f, 0.95f, -0.31f};
    camera->imagePlaneWidth = 16.0f / 9.0f;
    const std::vector<std::shared_ptr<I::Subclassable>> messages{
        std::make_shared<I::ClearScene>(), image, Torus(250, 200), matte, material, Parent(0, 10), light, place,
        Parent(0, 12), camera, Parent(0, 20), At<I::SetActiveCamera>(20), std::make_shared<I::Commit>()};
    for (const auto& message : messages)
        connection.WriteMessage(message);
    connection.Flush();
}

// The camera turned about the scene's z axis.
std::shared_ptr<I::SetTransform> CameraTurn(float angle)
{
    auto turn = std::make_shared<I::SetTransform>();
    turn->address = 20;
    turn->transform.rows[0] = {std::cos(angle), std::sin(angle), 0.0f};
    turn->transform.rows[1] = {-std::sin(angle), std::cos(angle), 0.0f};
    return turn;
}

} // namespace

int main()
{
    InitialiseEngine();
    InstallMaterials();
    const std::wstring instance = L"camera-move-bench-" + std::to_wstring(::getpid());
    RenderThread thread;
    ViewWatch watch;
    auto status = thread.ConnectStatusText([&](const std::wstring& text) { watch.OnStatus(text); });
    auto display = thread.ConnectDisplayUpdate([&] { watch.OnDisplayUpdate(); });
    QuietHost host;
    ToRenderThread changes(thread);
    StatusReporter reporter;
    ServerThread server(host, changes, reporter, instance, false);
    thread.Start();
    server.Start();

    std::vector<double> milliseconds;
    {
        NamedPipeIO connection(NamedPipeIO::Role::Client, nullptr, instance);
        SendScene(connection);
        watch.AwaitUpdates(3);
        for (int move = 0; move < 20; ++move) {
            // The view is tracing: a few passes of the current view.
            const int before = watch.Updates();
            watch.AwaitUpdates(before + 2);
            watch.Arm();
            const Clock::time_point sent = Clock::now();
            connection.WriteMessage(CameraTurn(0.01f * static_cast<float>(move + 1)));
            connection.Flush();
            const std::optional<Clock::time_point> shown = watch.AwaitShown();
            if (!shown) {
                std::printf("camera move %d: no display update within 10 s\n", move);
                break;
            }
            milliseconds.push_back(std::chrono::duration<double, std::milli>(*shown - sent).count());
        }
    }
    server.Stop();
    SignalRenderSide();
    thread.RequestExit();
    const bool ended = thread.Join() && server.Join(std::chrono::seconds(10));
    if (milliseconds.empty() || !ended)
        return 1;
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("camera move latency: median %.2f ms over %zu moves (fastest %.2f, slowest %.2f)\n", median,
                milliseconds.size(), milliseconds.front(), milliseconds.back());
    std::printf("camera_move ratio_vs_frame_30hz=%.3f\n", median / (1000.0 / 30.0));
    return 0;
}
