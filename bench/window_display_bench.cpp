// The program with its window under the test display: a running 720 x 405 render in the main
// canvas, and a camera move sent over the socket; from the flush to the end of the first paint
// of the main view that shows the moved view, median of 20, against one frame at 30 Hz.
// Also: from the flush to the moved image's push into the canvas, and from the push to the end
// of that paint, to see where the time goes.
#include "CameraMoveScene.h"
#include "TimingReporter.h"
#include "corvane/EngineStartup.h"
#include "corvane/RenderThreadControl.h"
#include "corvane/ServerApp.h"
#include "corvane/gui/CViewSelector.h"
#include "corvane/gui/MainRenderView.h"
#include "corvane/gui/ThreadMessagePoster.h"
#include "corvane/gui/WindowShell.h"
#include "interface/Serialize.h"
#include "materials/InstallMaterials.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/init.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Orvex;
using Clock = std::chrono::steady_clock;

// What one move went through, stamped on the render thread (the push) and the GUI thread (the
// paint).
class MoveWatch {
public:
    void Arm(Clock::time_point sent)
    {
        const std::lock_guard lock(mutex_);
        sent_ = sent;
        restarted_ = false;
        pushed_.reset();
        shown_.reset();
        ++move_;
    }
    // Render thread, as each thread message is posted.
    void OnPosted(AppThreadMessage message, const std::wstring& progress)
    {
        const std::lock_guard lock(mutex_);
        if (message == AppThreadMessage::ProgressText && progress.find(L"Clearing framebuffer...done") != std::wstring::npos)
            restarted_ = true;
        // The region renderer pushes the image into the canvas before it signals the update.
        if (message == AppThreadMessage::DisplayUpdate && restarted_ && !pushed_) {
            pushed_ = Clock::now();
            pushedMove_ = move_;
        }
        if (message == AppThreadMessage::DisplayUpdate)
            updates.Add();
        changed_.notify_all();
    }
    // GUI thread: a paint that started after the push of the current move's image shows it.
    int PushedBeforePaint() const { return pushedMove_; }
    void OnShown(int pushedMove)
    {
        const std::lock_guard lock(mutex_);
        if (pushedMove == move_ && !shown_)
            shown_ = Clock::now();
        changed_.notify_all();
    }
    struct Times {
        double toScreen, toPush, pushToScreen;
    };
    std::optional<Times> AwaitShown()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return shown_.has_value(); })) {
            return std::nullopt;
        }
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        return Times{ms(*shown_ - sent_), ms(*pushed_ - sent_), ms(*shown_ - *pushed_)};
    }
    bench::UpdateCount updates;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point sent_;
    bool restarted_ = false;
    std::optional<Clock::time_point> pushed_, shown_;
    int move_ = 0;
    std::atomic<int> pushedMove_{0};
};

MoveWatch watch;
std::vector<MoveWatch::Times> times;
std::optional<NamedPipeIO> client;
int moves = 0;
bool failed = false;

// One repetition is one move, once the current view has traced a few passes.
void camera_move_to_screen(benchmark::State& state)
{
    for (auto _ : state) {
        std::optional<MoveWatch::Times> measured;
        if (!failed) {
            watch.updates.Await(watch.updates.Value() + 2);
            const Clock::time_point sent = Clock::now();
            watch.Arm(sent);
            client->WriteMessage(bench::CameraTurn(0.01f * static_cast<float>(++moves)));
            client->Flush();
            measured = watch.AwaitShown();
        }
        if (!measured) {
            failed = true;
            state.SkipWithError("no paint of the moved view within 10 s");
            break;
        }
        times.push_back(*measured);
        state.SetIterationTime(measured->toScreen / 1000.0);
    }
}

BENCHMARK(camera_move_to_screen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(20)
    ->ReportAggregatesOnly(true);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The user's folders and the socket in a scratch folder, so that nothing of a real session is
// touched or met.
std::filesystem::path ScratchFolders()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "window-display-bench-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const std::filesystem::path folder = root / name;
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path scratch = ScratchFolders();
    InitialiseEngine();
    InstallMaterials();
    // A GUI application object makes the library open the display; it owns itself from here.
    wxApp::SetInstance(std::make_unique<wxApp>().release());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "window_display_bench: cannot open the display (run it under xvfb-run)\n");
        return 1;
    }
    int exitCode = 0;
    {
        COrvexServerApp app{[] { return false; }};
        ThreadMessagePoster poster{app};
        // As the poster does, with a stamp of the pushes on the render thread.
        app.SetMessageSink([&app, &poster](AppThreadMessage message) {
            watch.OnPosted(message, message == AppThreadMessage::ProgressText ? app.ProgressText() : std::wstring());
            wxQueueEvent(&poster, new wxThreadEvent(wxEVT_THREAD, static_cast<int>(message)));
        });
        WindowShell shell{app};
        shell.endLoop = [](int) {};
        CommandLineOptions options;
        options.commandLineText = "window_display_bench\n";
        if (!app.InitInstance(options, [] { return std::make_unique<RenderThreadControl>(); },
                              [&] { return shell.Start(options); }))
            return 1;
        MainRenderView& view = shell.GetFrame()->GetViewSelector().GetMainRenderView();
        // The view's own paint, stamped at its end when it began after the moved image's push.
        view.Bind(wxEVT_PAINT, [&view](wxPaintEvent&) {
            const int pushed = watch.PushedBeforePaint();
            wxPaintDC dc(&view);
            view.PaintTo(dc);
            watch.OnShown(pushed);
        });

        const auto cancel = std::make_shared<NamedPipeIO::CancelSignal>();
        client.emplace(NamedPipeIO::Role::Client, cancel, L"");
        bench::SendScene(*client);
        // The renderer writes its status texts to the client, which must read them, as the
        // extension does, or the render thread waits on a full socket.
        std::thread reader([] {
            try {
                for (;;) {
                    std::shared_ptr<Interface::Subclassable> message;
                    Interface::SerializeMessage(message, client->Input());
                }
            } catch (const std::exception&) {
                // Cancelled at the end, or the renderer went away.
            }
        });
        bench::TimingReporter reporter;
        std::thread runner([&reporter] {
            watch.updates.Await(3);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
        });
        wxTheApp->OnRun();
        runner.join();
        benchmark::Shutdown();
        (*cancel)();
        reader.join();
        client.reset();
        shell.BeginShutdown();
        exitCode = app.ExitInstance();
        app.SetMessageSink({});
        shell.DestroyWindows();
    }
    wxEntryCleanup();
    std::filesystem::remove_all(scratch);
    if (times.empty())
        return 1;
    std::vector<double> toScreen, toPush, pushToScreen;
    for (const MoveWatch::Times& t : times) {
        toScreen.push_back(t.toScreen);
        toPush.push_back(t.toPush);
        pushToScreen.push_back(t.pushToScreen);
    }
    const double median = Median(toScreen);
    std::printf("camera move to screen: median %.2f ms over %zu moves (to the canvas push %.2f, push to painted %.2f)\n",
                median, times.size(), Median(toPush), Median(pushToScreen));
    std::printf("camera_move_to_screen ratio_vs_frame_30hz=%.3f\n", median / (1000.0 / 30.0));
    return failed || exitCode != 0 ? 1 : 0;
}
