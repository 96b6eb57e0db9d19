#pragma once
// The renderer program's handle on rendering and the owner of the render thread. The
// application constructs it, sets its options, connects its listeners and starts it; at the end
// it asks it to exit and joins it. The server thread hands it change lists; the render thread
// alone applies them to the scene and drives the render machine with events.
#include "renderer/InterruptGate.h"
#include "renderer/ProgressReporter.h"
#include "renderer/RegionRendering.h"
#include "renderer/WakeSignal.h"
#include "scene/ChangeList.h"
#include "scene/NodeTable.h"
#include "scene/RendererInterface.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/statechart/event_base.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Orvex {
class Scene;
namespace Renderer {
class RenderMachine;
}
} // namespace Orvex

class RenderThread final : public Orvex::RendererInterface {
public:
    using EventPtr = boost::intrusive_ptr<const boost::statechart::event_base>;
    // Builds the region renderer that reports through the thread's progress reporter.
    using RegionRendererMaker =
        std::function<std::unique_ptr<Orvex::RegionRendering>(Orvex::ProgressReporter& progress)>;

    // With the engine's region renderer.
    RenderThread();
    explicit RenderThread(const RegionRendererMaker& makeRegionRenderer);
    // Asks a running thread to exit and joins it.
    ~RenderThread() override;
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Options, before Start.
    void SetSampleMemoryLimit(std::optional<std::int32_t> megabytes) { sampleMemory_ = megabytes; }
    void SetLogStatistics(bool on) { logStatistics_ = on; }

    // Listener connections, before Start. Every listener runs on the render thread, in
    // connection order, and must not wait for the render thread.
    boost::signals2::connection ConnectError(const ErrorListener& listener) override;
    boost::signals2::connection ConnectStatusText(const StatusTextListener& listener) override;
    boost::signals2::connection ConnectRenderStarted(const Listener& listener) override;
    boost::signals2::connection ConnectRenderFinished(const Listener& listener) override;
    boost::signals2::connection ConnectLoopEnded(const Listener& listener) override;
    boost::signals2::connection ConnectFullyTraced(const Listener& listener);
    boost::signals2::connection ConnectDisplayUpdate(const Listener& listener);

    void Start();
    // Any thread: the loop ends at its next cycle (a running pass stops taking samples).
    void RequestExit();
    // Waits at most `limit` for the thread to end; true when it has ended (or never ran). When
    // it answers false the object must be left alive.
    bool Join(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Server thread: merges the list (left empty) into the pending list and wakes the thread.
    void SubmitChanges(Orvex::ChangeList& changes);
    // Any thread.
    void PostEvent(EventPtr event);
    // GUI thread: the Element and Diagnostics menus.
    void SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element);
    std::shared_ptr<const Orvex::Filter> GetFilter() const;

    // Render thread (the message handlers).
    void CancelRender() override;
    void SetFilter(std::shared_ptr<const Orvex::Filter> filter) override;
    Orvex::SceneChangeInvalidation SetExposure(const Orvex::Interface::ExposureControl& exposure) override;

    Orvex::RegionRendering& GetRegionRenderer() { return *regionRenderer_; }
    const Orvex::ProgressReporter& GetProgressReporter() const { return progress_; }
    // The current stage's progress: region start + (end - start) x fraction, truncated.
    std::int32_t ProgressPercent() const;
    double GetLastRenderSeconds() const { return lastRenderSeconds_; }
    double GetGIGenerationSeconds() const { return giGenerationSeconds_; }

    // Called by the render machine's reactions, on the render thread.
    void ResetFramebuffer();
    void UpdateDisplay();
    void SetUpGlobalIllumination(Orvex::Scene& scene);
    void DiscardGlobalIllumination();
    void SetGIResolution(std::int32_t resolution);
    void FinishRender();
    double MeasureRenderTime();
    void MarkRenderStart();
    void SetRegionPercent(std::int32_t start, std::int32_t end);
    Orvex::ProgressReporter& GetProgress() { return progress_; }
    bool AreChangesPending() const { return changesPending_; }
    // Sleeps until another thread wakes the render thread, unless an exit, changes or an event
    // already wait.
    void SleepUntilWoken();
    void EmitStatusText(const std::wstring& text) { statusText_(text); }
    void EmitRenderStarted() { renderStarted_(); }
    void EmitFullyTraced() { fullyTraced_(); }
    boost::signals2::signal<void(const std::wstring&)>& GetStatusTextSignal() { return statusText_; }

private:
    void RenderThreadMain();
    void RenderLoop();
    void ApplySceneChanges(Orvex::Renderer::RenderMachine& machine);
    bool HasCancelRequests();
    void ClearChangeLists();
    bool HasWork();
    // Frees a server thread that waits after EndOfData for a render that will not finish.
    void ReleaseRenderSide();
    void SaveImage();
    void LogStatistics();

    std::thread thread_;
    Orvex::NodeTable nodeTable_;

    boost::signals2::signal<void()> displayUpdate_;
    boost::signals2::signal<void(std::exception_ptr)> error_;
    boost::signals2::signal<void(const std::wstring&)> statusText_;
    boost::signals2::signal<void()> fullyTraced_;
    boost::signals2::signal<void()> renderStarted_;
    boost::signals2::signal<void()> renderFinished_;
    boost::signals2::signal<void()> loopEnded_;

    std::atomic<bool> exit_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> changesPending_{false};
    // Set when the thread function returns; Join waits for it with a time limit.
    bool ended_ = false;
    std::mutex endMutex_;
    std::condition_variable endCondition_;
    // The finish step's save asked to end the loop.
    bool exitAfterSave_ = false;

    boost::posix_time::ptime renderStart_;
    std::atomic<double> lastRenderSeconds_{0.0};

    std::int32_t giPhotonPaths_ = 0;
    std::int32_t giCutLimit_ = 0;
    std::int32_t giResolution_ = 1;
    std::atomic<double> giGenerationSeconds_{0.0};

    // Guarded by changeListMutex_, with changesPending_ and cancelQueued_.
    Orvex::ChangeList lists_[2];
    Orvex::ChangeList* pending_ = &lists_[1];
    Orvex::ChangeList* applying_ = &lists_[0];
    bool cancelQueued_ = false;
    std::mutex changeListMutex_;

    // Render thread only: EndOfData's releases of the waiting server, connected while applying.
    std::atomic<bool> applyingChanges_{false};
    std::vector<boost::signals2::connection> renderSideReleases_;

    std::atomic<bool> logStatistics_{false};
    Orvex::WakeSignal wake_;
    std::deque<EventPtr> events_;
    mutable std::mutex eventMutex_;
    std::optional<std::int32_t> sampleMemory_;

    std::atomic<std::int32_t> regionStartPercent_{0};
    std::atomic<std::int32_t> regionEndPercent_{100};
    Orvex::ProgressReporter progress_;
    std::unique_ptr<Orvex::RegionRendering> regionRenderer_;
    Orvex::InterruptGate gate_;
};
