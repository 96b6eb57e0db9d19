/*
 * Drives one render from loading to its last bucket as a hierarchy of Boost.Statechart states.
 * Running holds the bucket grid and the current position; inside it, LoadingScene waits until the
 * scene can be rendered, then ProcessRegion sets up one bucket, whose inner states trace it pass
 * by pass and post NextRegion when it is done. An event goes to the innermost state first and
 * travels outward until a reaction consumes it, so Running's Continue serves just the states that
 * do not trace. NewScene leaves and re-enters Running from any depth.
 */
#include "renderer/RenderMachine.h"

#include "renderer/GlobalIllumination.h"
#include "renderer/RenderThread.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/TraceContext.h"
#include "framebuffer/Filter.h"
#include "scene/PendingImageSave.h"
#include "scene/RenderSettings.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/transition.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::Renderer {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;

namespace {

// The "Entering state" and "Left state" lines of one state's life.
class StateLog {
public:
    explicit StateLog(const char* name) : name_(name) { GetLogstream() << "Entering state " << name_ << std::endl; }
    ~StateLog() { GetLogstream() << "Left state " << name_ << std::endl; }
    StateLog(const StateLog&) = delete;
    StateLog& operator=(const StateLog&) = delete;

private:
    const char* name_;
};

} // namespace

namespace State {

struct LoadingScene;
struct ProcessRegion;
struct TracingRays;
struct FullyTraced;

struct Running : sc::simple_state<Running, RenderMachine, LoadingScene> {
    using reactions = mpl::list<sc::custom_reaction<Event::ApplicationExit>, sc::custom_reaction<Event::NewFilter>,
                                sc::transition<Event::NewScene, Running, RenderMachine, &RenderMachine::ClearFramebuffer>,
                                sc::custom_reaction<Event::ActiveElementChange>, sc::custom_reaction<Event::Continue>>;

    Running() : log("Running") { ResetBucketIterator(); }

    sc::result react(const Event::ApplicationExit&) { return terminate(); }
    sc::result react(const Event::NewFilter& event);
    sc::result react(const Event::ActiveElementChange&);
    sc::result react(const Event::Continue&);

    // Called again once the scene is prepared, so the grid comes from the settings as they stand
    // then and tracing starts at the first bucket.
    void ResetBucketIterator()
    {
        grid = GetRenderSettings().GetBucketGrid();
        column = 0;
        row = 0;
    }
    std::uint64_t BucketCount() const { return grid.countX * grid.countY; }
    // The end position is column 0 of the row past the last. With 3 by 2 buckets it is (0, 2);
    // with no buckets it is (0, 0), so an empty grid is at its end from the start.
    std::uint64_t EndRow() const { return BucketCount() != 0 ? grid.countY : 0; }
    bool IsEnd(std::uint64_t c, std::uint64_t r) const { return c == 0 && r == EndRow(); }
    bool AtEnd() const { return IsEnd(column, row); }

    StateLog log;
    BucketGrid grid;
    std::uint64_t column = 0;
    std::uint64_t row = 0;
};

struct LoadingScene : sc::state<LoadingScene, Running> {
    using reactions = sc::custom_reaction<Event::NewChanges>;

    explicit LoadingScene(my_context context) : my_base(context), log("LoadingScene")
    {
        outermost_context().GetRenderThread().EmitStatusText(L"Loading scene...");
        // After a restart no further change list need arrive, so a ready scene starts itself. The
        // posted event waits until this entry is complete and then reaches the reaction below.
        if (IsSceneReady())
            post_event(Event::NewChanges());
    }

    sc::result react(const Event::NewChanges&);

    StateLog log;
};

// One bucket's set-up and tracing. Moving on is a transition to this same state, so each bucket
// gets a newly built ProcessRegion with TracingRays inside it.
struct ProcessRegion : sc::state<ProcessRegion, Running, TracingRays> {
    struct NextRegion : sc::event<NextRegion> {};
    using reactions = sc::custom_reaction<NextRegion>;

    explicit ProcessRegion(my_context context);

    sc::result react(const NextRegion&);

    StateLog log;
};

struct TracingRays : sc::state<TracingRays, ProcessRegion> {
    using reactions = sc::custom_reaction<Event::Continue>;

    explicit TracingRays(my_context context) : my_base(context), log("TracingRays") {}

    sc::result react(const Event::Continue&);

    StateLog log;
};

// Entering this state ends the current bucket. After the last bucket it stays active, and a
// NoChange re-enters it, which signals the listeners and posts NextRegion once more.
struct FullyTraced : sc::state<FullyTraced, ProcessRegion> {
    using reactions = sc::transition<Event::NoChange, FullyTraced>;

    explicit FullyTraced(my_context context) : my_base(context), log("FullyTraced")
    {
        outermost_context().GetRenderThread().EmitFullyTraced();
        post_event(ProcessRegion::NextRegion());
    }

    StateLog log;
};

sc::result Running::react(const Event::NewFilter& event)
{
    RenderThread& thread = outermost_context().GetRenderThread();
    thread.EmitStatusText(L"Applying filter...");
    RegionRendering& region = thread.GetRegionRenderer();
    region.SetFilter(event.filter);
    // The neighbours a pixel's filter reaches must be traced with the bucket; a reach beyond
    // 64 bits covers every image all the same.
    const float reach = std::ceil(std::max(event.filter->GetWidthX() * 0.5f, event.filter->GetWidthY() * 0.5f));
    // A width of 3 reaches 1.5 pixels and gives an overlap of 2. The negated test also sends a NaN
    // reach to 0, and the upper bound keeps the conversion defined, since casting a float of 2^64
    // or more to 64 bits is undefined.
    GetRenderSettings().SetOverlap(!(reach > 0.0f)     ? 0
                                   : reach < 0x1p64f ? static_cast<std::uint64_t>(reach)
                                                     : std::numeric_limits<std::uint64_t>::max());
    region.RefilterAll();
    SetSkipWait(false);
    thread.UpdateDisplay();
    thread.EmitStatusText(L"Applying filter...done");
    return discard_event();
}

sc::result Running::react(const Event::ActiveElementChange&)
{
    RenderThread& thread = outermost_context().GetRenderThread();
    thread.GetRegionRenderer().RefilterAll();
    SetSkipWait(false);
    thread.UpdateDisplay();
    return discard_event();
}

// Reached in LoadingScene and FullyTraced, which have no Continue reaction of their own: there is
// nothing to trace, so the thread sleeps unless changes wait.
sc::result Running::react(const Event::Continue&)
{
    // The render loop holds change lists back while a save is pending. With no render under way
    // that could finish and write the image, the request is dropped so that changes get through.
    if (GetPendingImageSave().pending) {
        ClearPendingImageSave();
        GetLogstream() << "Rendering state reset, an image save may have been missed." << std::endl;
    }
    RenderThread& thread = outermost_context().GetRenderThread();
    if (!thread.AreChangesPending())
        thread.SleepUntilWoken();
    return discard_event();
}

sc::result LoadingScene::react(const Event::NewChanges&)
{
    RenderThread& thread = outermost_context().GetRenderThread();
    thread.EmitRenderStarted();
    Scene& scene = GetGlobalScene();
    PrepareScene(scene);
    context<Running>().ResetBucketIterator();
    if (!IsSceneReady())
        return discard_event();
    thread.SetRegionPercent(0, 100);
    thread.GetProgress().SetFraction(0.0f);
    // Comes before the start mark, so the reported render time leaves out scene preparation and
    // light generation.
    thread.SetUpGlobalIllumination(scene);
    thread.MarkRenderStart();
    thread.GetRegionRenderer().UpdateAutomaticExposure();
    return transit<ProcessRegion>();
}

ProcessRegion::ProcessRegion(my_context context) : my_base(context), log("ProcessRegion")
{
    RenderThread& thread = outermost_context().GetRenderThread();
    const Running& running = this->context<Running>();
    const BucketGrid& grid = running.grid;
    // With buckets 64 wide and a region starting at x = 10, column 2 runs from 138 to 202; a
    // region ending at 200 trims it to 200 in the intersection.
    const std::uint64_t minX = running.column * grid.bucketWidth + grid.region.minX;
    const std::uint64_t minY = running.row * grid.bucketHeight + grid.region.minY;
    const Pixel::Region bucket(minX, minY, minX + grid.bucketWidth, minY + grid.bucketHeight);
    const Pixel::Region region = Pixel::Region::Intersect(bucket, grid.region);
    Logstream& logstream = GetLogstream();
    logstream << "region: " << region << std::endl;

    RenderSettings& settings = GetRenderSettings();
    // Has to precede ResetFramebuffer below, which lays out the samples for the render region in
    // the settings.
    settings.SetRenderRegion(region);
    if (HasGICache() && settings.GetGIEnabled())
        GetGlobalIllumination()->ClearLightCutCache();
    if (running.column == 0 && running.row == 0 && settings.GetTiledUpdate())
        thread.GetRegionRenderer().ClearDisplay();

    // In a 3 by 2 grid the bucket in row 0, column 1 has index 1 and spans 16 to 33 percent; the
    // next one begins at 33.
    const float index = static_cast<float>(running.row * grid.countX + running.column);
    const float count = static_cast<float>(running.BucketCount());
    // A grid without buckets ends at once: its render goes from none to all.
    if (running.BucketCount() == 0)
        thread.SetRegionPercent(0, 100);
    else
        thread.SetRegionPercent(static_cast<std::int32_t>(index / count * 100.0f),
                                static_cast<std::int32_t>((index + 1.0f) / count * 100.0f));
    thread.GetProgress().SetFraction(0.0f);
    LogTimestamp(logstream) << "Started Region" << std::endl;
    thread.ResetFramebuffer();
}

sc::result ProcessRegion::react(const NextRegion&)
{
    RenderThread& thread = outermost_context().GetRenderThread();
    Running& running = context<Running>();
    // True only for a grid without buckets: the stored position is never moved onto the end.
    if (running.AtEnd()) {
        thread.FinishRender();
        return discard_event();
    }
    std::uint64_t column = running.column + 1;
    std::uint64_t row = running.row;
    if (column >= running.grid.countX) {
        column = 0;
        ++row;
    }
    if (running.IsEnd(column, row)) {
        // The current bucket stays on the last one: a later NoChange finishes again.
        thread.FinishRender();
        return discard_event();
    }
    running.column = column;
    running.row = row;
    return transit<ProcessRegion>();
}

sc::result TracingRays::react(const Event::Continue&)
{
    // Cleared first, so that a set flag after the pass or after the display update means a request
    // made during this cycle.
    SetSkipWait(false);
    if (context<Running>().AtEnd())
        return transit<FullyTraced>();
    RenderThread& thread = outermost_context().GetRenderThread();
    const TraceContext traceContext;
    thread.EmitStatusText(L"Generating rays.");
    RegionRendering& region = thread.GetRegionRenderer();
    const bool more = region.TracePass(traceContext);
    const RenderSettings& settings = GetRenderSettings();
    if (!more && !settings.GetTiledUpdate() && !settings.GetAutoUpdate())
        region.CollapseSamples();
    thread.EmitStatusText(L"Tracing rays...");
    // A pass cut short is neither shown nor counted as the region's last.
    if (GetSkipWait())
        return discard_event();
    thread.UpdateDisplay();
    if (GetSkipWait())
        return discard_event();
    return more ? discard_event() : transit<FullyTraced>();
}

} // namespace State

void RenderMachineKDTreeBuildProgress::Begin(std::uint64_t total)
{
    total_ = total;
    (*statusText_)(L"Processing " + std::to_wstring(total_) + L" scene elements");
}

void RenderMachineKDTreeBuildProgress::Finish()
{
    (*statusText_)(L"Processing " + std::to_wstring(total_) + L" scene elements.");
}

RenderMachine::RenderMachine(RenderThread& thread)
    : thread_(&thread), progress_(std::make_shared<RenderMachineKDTreeBuildProgress>(thread.GetStatusTextSignal()))
{
    SetKDTreeBuildProgress(progress_.get());
}

// Terminates here and not in the base class destructor, so the states are destroyed while the
// machine's own members still exist.
RenderMachine::~RenderMachine()
{
    terminate();
    // Nothing may report through the machine's reporter once it is gone.
    SetKDTreeBuildProgress(nullptr);
}

void RenderMachine::Start()
{
    initiate();
}

void RenderMachine::Process(const sc::event_base& event)
{
    process_event(event);
}

bool RenderMachine::IsLoading() const
{
    return state_cast<const State::LoadingScene*>() != nullptr;
}

// Runs after the old states have been left and before Running is entered again, so the samples are
// gone when LoadingScene starts over.
void RenderMachine::ClearFramebuffer(const Event::NewScene&)
{
    thread_->EmitStatusText(L"Clearing framebuffer...");
    thread_->GetRegionRenderer().DeleteSamples();
    thread_->EmitStatusText(L"Clearing framebuffer...done");
}

} // namespace Orvex::Renderer
