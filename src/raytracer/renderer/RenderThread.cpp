/*
 * Runs the render loop on its own thread and lets other threads steer it through queues and flags.
 * Submitters merge change lists into the pending list, or post events, and set the wake; each loop
 * cycle applies the pending changes, hands the state machine what came of them, drains the event
 * queue and then sends a Continue that traces one pass. The machine calls back here to reset the
 * framebuffer, update the display, set up global illumination and finish the render. The change
 * lists and the event queue each have their own mutex, and listeners hear of progress through
 * signals.
 */
#include "renderer/RenderThread.h"

#include "renderer/EngineTraceServices.h"
#include "renderer/GlobalIllumination.h"
#include "renderer/RegionRenderer.h"
#include "renderer/RenderMachine.h"
#include "foundation/Logstream.h"
#include "foundation/ProfilerRecorders.h"
#include "foundation/ProfilerScope.h"
#include "foundation/SampleCounters.h"
#include "foundation/SeedOption.h"
#include "foundation/StringConversions.h"
#include "foundation/WorkerGenerators.h"
#include "maps/TexturePurge.h"
#include "scene/ChangeFlags.h"
#include "scene/InvalidationAccumulator.h"
#include "scene/IsCancelRender.h"
#include "scene/NamedTimer.h"
#include "scene/PendingImageSave.h"
#include "scene/RenderSettings.h"
#include "scene/RenderSideHandshake.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <utility>

using namespace Orvex;
namespace Events = Orvex::Renderer::Event;

namespace {

boost::posix_time::ptime UniversalNow()
{
    return boost::posix_time::microsec_clock::universal_time();
}

// Marks the render thread as applying changes for the scope, also when a handler throws.
class ApplyingScope {
public:
    explicit ApplyingScope(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~ApplyingScope() { flag_ = false; }
    ApplyingScope(const ApplyingScope&) = delete;
    ApplyingScope& operator=(const ApplyingScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

RenderThread::RenderThread()
    : RenderThread([](ProgressReporter& progress) { return std::make_unique<RegionRenderer>(&progress); })
{
}

RenderThread::RenderThread(const RegionRendererMaker& makeRegionRenderer)
    : progress_([this](const std::wstring& text) { statusText_(text); }), regionRenderer_(makeRegionRenderer(progress_))
{
    InstallEngineTraceServices();
    nodeTable_[0] = SceneNodeRef<SceneNode>(&GetGlobalScene());
    nodeTable_[1] = SceneNodeRef<SceneNode>(&GetUnattachedRoot());
}

// Asks the loop to end first: a thread that nobody asked to exit would never be joined.
RenderThread::~RenderThread()
{
    if (!thread_.joinable())
        return;
    RequestExit();
    thread_.join();
}

boost::signals2::connection RenderThread::ConnectError(const ErrorListener& listener)
{
    return error_.connect(listener);
}

boost::signals2::connection RenderThread::ConnectStatusText(const StatusTextListener& listener)
{
    return statusText_.connect(listener);
}

boost::signals2::connection RenderThread::ConnectRenderStarted(const Listener& listener)
{
    return renderStarted_.connect(listener);
}

boost::signals2::connection RenderThread::ConnectRenderFinished(const Listener& listener)
{
    boost::signals2::connection connection = renderFinished_.connect(listener);
    // Only EndOfData's handler connects while changes are applied: a server thread now waits
    // for this render to finish.
    if (applyingChanges_)
        renderSideReleases_.push_back(connection);
    return connection;
}

boost::signals2::connection RenderThread::ConnectLoopEnded(const Listener& listener)
{
    return loopEnded_.connect(listener);
}

boost::signals2::connection RenderThread::ConnectFullyTraced(const Listener& listener)
{
    return fullyTraced_.connect(listener);
}

boost::signals2::connection RenderThread::ConnectDisplayUpdate(const Listener& listener)
{
    return displayUpdate_.connect(listener);
}

void RenderThread::Start()
{
    // Assigning to a std::thread that is still joinable would call std::terminate.
    if (thread_.joinable())
        thread_.detach();
    {
        const std::lock_guard lock(endMutex_);
        ended_ = false;
    }
    thread_ = std::thread([this] { RenderThreadMain(); });
}

// exit_ is set before the wake, so a sleeping loop finds it when it wakes. The skip-wait flag is
// for a loop busy with a pass, which then goes unshown.
void RenderThread::RequestExit()
{
    exit_ = true;
    SetSkipWait(true);
    wake_.Set();
}

// std::thread::join has no time limit, so the wait is on ended_, which the thread sets just before
// it returns. On false the thread runs on and Join may be called again; without a thread to join
// it returns true at once.
bool RenderThread::Join(std::chrono::milliseconds limit)
{
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock lock(endMutex_);
        if (!endCondition_.wait_for(lock, limit, [this] { return ended_; }))
            return false;
    }
    thread_.join();
    return true;
}

// An empty list also counts as a submission: it merges nothing but still sets changesPending_, so
// the loop goes through an apply cycle.
void RenderThread::SubmitChanges(ChangeList& changes)
{
    const std::lock_guard lock(changeListMutex_);
    if (changes.HasChanges()) {
        // Cancel requests come out first: the first message tells whether the list holds one.
        ChangeList ordered;
        ChangeList::Message first = changes.PopNext();
        if (IsCancelRender(*first))
            cancelQueued_ = true;
        ordered.Add(std::move(first));
        ordered.Merge(changes);
        pending_->Merge(ordered);
    }
    changesPending_ = true;
    gate_.RequestInterrupt();
    wake_.Set();
}

void RenderThread::PostEvent(EventPtr event)
{
    const std::lock_guard lock(eventMutex_);
    events_.push_back(std::move(event));
    wake_.Set();
}

// The selection is stored before the event is posted because the event carries no data: its
// reaction only has the colours computed again from what is stored.
void RenderThread::SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element)
{
    regionRenderer_->SetActiveElement(diagnosticsMode, element);
    PostEvent(new Events::ActiveElementChange());
    gate_.RequestInterrupt();
}

std::shared_ptr<const Filter> RenderThread::GetFilter() const
{
    return regionRenderer_->GetFilter();
}

// The loop clears cancel_ at the start of each cycle. Seen after the changes are applied, it
// throws away the queued ones and a pending image save; seen after the events, it puts the thread
// to sleep in place of a Continue.
void RenderThread::CancelRender()
{
    cancel_ = true;
    SetSkipWait(true);
    SetSceneCommitted(false);
    wake_.Set();
}

void RenderThread::SetFilter(std::shared_ptr<const Filter> filter)
{
    PostEvent(new Events::NewFilter(std::move(filter)));
}

SceneChangeInvalidation RenderThread::SetExposure(const Interface::ExposureControl& exposure)
{
    return GetRenderSettings().SetExposureControl(exposure);
}

// Maps the progress within a region onto that region's share of the image: 16 to 33 percent at a
// fraction of 0.5 gives 16 + 8 = 24, the half being cut off.
std::int32_t RenderThread::ProgressPercent() const
{
    const std::int32_t start = regionStartPercent_;
    const std::int32_t end = regionEndPercent_;
    return start + static_cast<std::int32_t>(static_cast<float>(end - start) * progress_.GetFraction());
}

// An exception leaving a thread function would end the program, so whatever the loop throws goes
// to the error listeners, called on this thread. Both outcomes reach the code that sets ended_,
// without which a timed Join would run out its limit.
void RenderThread::RenderThreadMain()
{
    Profiler::EnsureProfilerEpoch();
    RecordProcessStart();
    try {
        Profiler::SetThreadRecorder(std::make_unique<Profiler::HierarchicalRecorder>(&GetLogstream()));
        RenderLoop();
    } catch (...) {
        error_(std::current_exception());
    }
    Profiler::SetThreadRecorder(nullptr);
    {
        const std::lock_guard lock(endMutex_);
        ended_ = true;
    }
    endCondition_.notify_all();
}

void RenderThread::RenderLoop()
{
    Renderer::RenderMachine machine(*this);
    machine.Start();
    while (!machine.terminated()) {
        gate_.ClearInterrupt();
        cancel_ = false;
        // The exit cycle still applies the changes and drains the events; the terminated
        // machine drops what reaches it, and the loop ends below.
        if (exit_)
            machine.Process(Events::ApplicationExit());
        // A pending image save holds changes back until the current render has been saved, since
        // they could restart it; a queued cancel request goes ahead regardless.
        if ((changesPending_ && !GetPendingImageSave().pending) || HasCancelRequests()) {
            ApplySceneChanges(machine);
            if (cancel_) {
                ClearChangeLists();
                GetLogstream() << "Rendering cancelled." << std::endl;
                if (GetPendingImageSave().pending) {
                    ClearPendingImageSave();
                    GetLogstream() << "A pending image save was cancelled." << std::endl;
                }
                ReleaseRenderSide();
            } else {
                // Only LoadingScene reacts to this; for the other states ApplySceneChanges has
                // already sent the event that fits.
                machine.Process(Events::NewChanges());
                // A scene that cannot render will not finish: its sender waits no longer.
                if (!renderSideReleases_.empty() && machine.IsLoading())
                    ReleaseRenderSide();
            }
        }
        for (;;) {
            EventPtr event;
            {
                const std::lock_guard lock(eventMutex_);
                if (events_.empty())
                    break;
                event = std::move(events_.front());
                events_.pop_front();
            }
            machine.Process(*event);
        }
        if (machine.terminated())
            break;
        if (cancel_) {
            // The cancel's own wake is dropped; one that came after it still counts.
            wake_.Reset();
            SleepUntilWoken();
        } else if (!GetSkipWait()) {
            machine.Process(Events::Continue());
        }
    }
    // No render follows: a sender waiting on an applied EndOfData waits no longer.
    if (!renderSideReleases_.empty())
        ReleaseRenderSide();
    // Set by FinishRender after a save that asked for the exit; an exit through RequestExit alone
    // ends the loop without this signal.
    if (exitAfterSave_)
        loopEnded_();
}

bool RenderThread::HasCancelRequests()
{
    const std::lock_guard lock(changeListMutex_);
    return cancelQueued_;
}

void RenderThread::ClearChangeLists()
{
    const std::lock_guard lock(changeListMutex_);
    lists_[0].Clear();
    lists_[1].Clear();
    changesPending_ = false;
    cancelQueued_ = false;
}

bool RenderThread::HasWork()
{
    if (exit_ || changesPending_)
        return true;
    const std::lock_guard lock(eventMutex_);
    return !events_.empty();
}

// Looks for queued work before waiting, so a submission whose wake was reset or used up earlier is
// still noticed and the thread does not sleep over it.
void RenderThread::SleepUntilWoken()
{
    if (!HasWork())
        wake_.Wait();
}

// Disconnects the stored handlers before signalling in their place, so a later renderFinished_
// does not release the same senders again.
void RenderThread::ReleaseRenderSide()
{
    for (boost::signals2::connection& connection : renderSideReleases_)
        connection.disconnect();
    renderSideReleases_.clear();
    SignalRenderSide();
}

void RenderThread::ApplySceneChanges(Renderer::RenderMachine& machine)
{
    // The changes may alter what the colours are resolved with.
    regionRenderer_->ResolvePendingColours();
    {
        const std::lock_guard lock(changeListMutex_);
        // After the swap only this thread uses applying_, so the handlers run without the lock
        // while submitters fill the other list.
        std::swap(pending_, applying_);
        changesPending_ = false;
        cancelQueued_ = false;
    }
    ResetChangeKindWord();
    statusText_(L"Applying scene changes...");
    {
        const ApplyingScope applying(applyingChanges_);
        applying_->ApplyAll(nodeTable_, *this);
    }
    statusText_(L"Applying scene changes... done");
    if (applying_->HasChanges()) {
        // A handler stopped the application: what it left goes ahead of anything newer.
        const std::lock_guard lock(changeListMutex_);
        applying_->Merge(*pending_);
        std::swap(pending_, applying_);
        changesPending_ = pending_->HasChanges();
    }
    statusText_(L"Committing scene changes...");
    GetGlobalScene().Update();
    statusText_(L"Committing scene changes... done");
    // While loading, the NewChanges that follows reports the changes.
    if (cancel_ || machine.IsLoading())
        return;

    const SceneChangeInvalidation bits = GetChangeFlags();
    GetInvalidationAccumulator()->Add(bits);
    bool displayAfterwards = false;
    // Invalidated illumination is dropped, to be built again when SetUpGlobalIllumination next
    // runs; a mere change of lighting updates the light powers in the existing buffer.
    if (bits.IsGIInvalidated()) {
        DiscardGlobalIllumination();
    } else if (bits.IsLightingChanged() && HasGICache()) {
        GetGlobalIllumination()->UpdateLightPowers();
        displayAfterwards = !bits.IsSceneChanged();
    }
    // NoChange lets a finished render finish again, with its signals and a pending save, and
    // leaves one that is still tracing alone. Whatever fits none of the narrower cases restarts
    // through NewScene.
    if (bits.IsNone()) {
        machine.Process(Events::NoChange());
    } else if (bits.IsDisplayOnly()) {
        regionRenderer_->RefilterAll();
        displayUpdate_();
        UpdateDisplay();
        machine.Process(Events::NoChange());
    } else if (bits.IsExposureOnly()) {
        regionRenderer_->UpdateAutomaticExposure();
        displayUpdate_();
        UpdateDisplay();
        machine.Process(Events::NoChange());
    } else {
        machine.Process(Events::NewScene());
    }
    // New light powers without a scene change call for a display update, made once the machine has
    // handled its event.
    if (displayAfterwards)
        UpdateDisplay();
}

// Called on entering each bucket, after its region has been stored in the settings. The memory
// limit goes in before the samples are distributed, the old samples go before the new layout is
// made, and the sampler restarts last.
void RenderThread::ResetFramebuffer()
{
    // With a seed every render repeats: the workers' streams start from it here, and the
    // random stage's positions when the sampler restarts below.
    ReseedWorkerGenerators(GetSeedOption());
    gate_.Disarm();
    const RenderSettings& settings = GetRenderSettings();
    const std::uint16_t width = settings.GetWidth();
    const std::uint16_t height = settings.GetHeight();
    regionRenderer_->SetMemoryLimit(sampleMemory_);
    statusText_(L"Clearing framebuffer...");
    regionRenderer_->DeleteSamples();
    statusText_(L"Setting framebuffer size...");
    regionRenderer_->DistributeSamples(width, height);
    statusText_(L"Setting framebuffer size... done");
    regionRenderer_->RestartSampling();
}

// Global illumination is updated before the pixels that are shown with it, and the listeners are
// told once the region renderer has updated the display.
void RenderThread::UpdateDisplay()
{
    if (GetRenderSettings().GetGIEnabled() && HasGICache())
        GetGlobalIllumination()->UpdateSamples();
    regionRenderer_->UpdateDisplay();
    displayUpdate_();
    gate_.Arm();
    PurgeUnusedTextureBlocks(nodeTable_);
}

void RenderThread::SetGIResolution(std::int32_t resolution)
{
    statusText_(L"Changing GI resolution");
    giResolution_ = resolution;
    if (GIBuffer* const gi = GetGlobalIllumination())
        gi->SetResolution(resolution);
    statusText_(L"Changing GI resolution... done");
}

void RenderThread::DiscardGlobalIllumination()
{
    SetGlobalIllumination(nullptr);
    giGenerationSeconds_ = 0.0;
    giPhotonPaths_ = 0;
    giResolution_ = 1;
}

// Ends in one of three ways: with illumination off the buffer goes; with an unchanged photon path
// count the existing one is kept and only adjusted; otherwise a new one is generated.
void RenderThread::SetUpGlobalIllumination(Scene& scene)
{
    const RenderSettings& settings = GetRenderSettings();
    const std::int32_t subsampling = settings.GetGISubsampling();
    if (HasGICache()) {
        GetGlobalIllumination()->ClearLightCutCache();
        SetGIResolution(subsampling);
    }
    if (!settings.GetGIEnabled()) {
        SetGlobalIllumination(nullptr);
        giGenerationSeconds_ = 0.0;
        giPhotonPaths_ = 0;
        giCutLimit_ = 0;
        giResolution_ = 1;
        return;
    }
    if (HasGICache() && settings.GetPhotonPathCount() == giPhotonPaths_) {
        // The cut limit can change without new photon paths: going from 100 to 200 costs a
        // SetCutLimit call and no generation.
        if (settings.GetPhotonCount() != giCutLimit_) {
            giCutLimit_ = settings.GetPhotonCount();
            statusText_(L"Changing lightcuts");
            GetGlobalIllumination()->SetCutLimit(giCutLimit_);
            statusText_(L"Changing lightcuts... done");
        }
        if (subsampling != giResolution_)
            SetGIResolution(subsampling);
        return;
    }
    const ScopedInterruptHold hold(gate_);
    giPhotonPaths_ = settings.GetPhotonPathCount();
    giCutLimit_ = settings.GetPhotonCount();
    statusText_(L"Creating GI Buffer");
    SetGlobalIllumination(std::make_unique<GIBuffer>(scene, !settings.GetGIFlag()));
    SetGIResolution(subsampling);
    statusText_(L"Generating GI");
    const boost::posix_time::ptime start = UniversalNow();
    GetGlobalIllumination()->Generate(giPhotonPaths_, giCutLimit_, &progress_);
    giGenerationSeconds_ = static_cast<double>((UniversalNow() - start).total_milliseconds()) / 1000.0;
    statusText_(L"Generating GI... done");
}

void RenderThread::MarkRenderStart()
{
    renderStart_ = UniversalNow();
}

void RenderThread::SetRegionPercent(std::int32_t start, std::int32_t end)
{
    regionStartPercent_ = start;
    regionEndPercent_ = end;
}

// Counts from the last MarkRenderStart, so a render that finishes again after a NoChange measures
// a longer time from the same start.
double RenderThread::MeasureRenderTime()
{
    const double seconds = static_cast<double>((UniversalNow() - renderStart_).total_milliseconds()) / 1000.0;
    lastRenderSeconds_ = seconds;
    return seconds;
}

// Can run more than once for the same render, when a NoChange arrives after the last bucket. The
// finished signal goes out before the time is taken and before the image is saved, so the
// listeners' work counts in RenderTime and the file is not yet written when they run.
void RenderThread::FinishRender()
{
    if (logStatistics_)
        LogStatistics();
    Logstream& log = GetLogstream();
    LogNamedTimer(log);
    renderFinished_();
    // EndOfData's one-shot releases have fired and gone.
    renderSideReleases_.clear();
    log << "RenderTime: " << MeasureRenderTime() << std::endl;
    log << "End rendering mark" << std::endl;
    progress_.SetFraction(1.0f);
    statusText_(L"Finished rendering.");
    // A copy, because SaveImage clears the pending request and exitAfterSave is read after it.
    const PendingImageSave save = GetPendingImageSave();
    if (!save.pending)
        return;
    SaveImage();
    if (save.exitAfterSave) {
        exitAfterSave_ = true;
        exit_ = true;
        SetSkipWait(true);
        wake_.Set();
    }
}

// Clears the request whether or not the file was written, so a failed save is not tried again and
// changes held back by it can be applied.
void RenderThread::SaveImage()
{
    const std::wstring path = GetPendingImageSave().path;
    regionRenderer_->ResolvePendingColours();
    const bool saved = regionRenderer_->SaveFramebuffer(path, GetPendingImageSave().alpha);
    ClearPendingImageSave();
    statusText_((saved ? L"Saved image to file: " : L"Failed to save image to file: ") + path);
}

void RenderThread::LogStatistics()
{
    SampleCountRecord counts = regionRenderer_->CountSamples();
    if (HasGICache())
        counts.counters[GISampleKind] = GetGlobalIllumination()->CountCachedLights();
    Logstream& log = GetLogstream();
    log << "Number of primary samples: " << counts.counters[PrimarySampleKind] << std::endl;
    log << "Number of pixel samples: " << counts.counters[PixelSampleKind] << std::endl;
    log << "Number of GI samples: " << counts.counters[GISampleKind] << std::endl;
    log << "Number of other samples: " << counts.counters[OtherSampleKind] << std::endl;
    // Indexed by sample kind, so the order of the names has to match the enumeration.
    static const char* const updatedNames[SampleKindCount] = {
        "Number of updated primary samples: ",    "Number of updated pixel samples: ",
        "Number of updated background samples: ", "Number of updated material samples: ",
        "Number of updated light samples: ",      "Number of updated GI samples: ",
        "Number of updated other samples: "};
    const SampleCountRecord updated = SumWorkerSampleCounters();
    for (unsigned kind = 0; kind < SampleKindCount; ++kind)
        log << updatedNames[kind] << updated.counters[kind] << std::endl;
    LogMemoryMark("after rendering");
    // The counters start again from zero, so the next statistics cover only what is counted after
    // this.
    ResetWorkerSampleCounters();
}
