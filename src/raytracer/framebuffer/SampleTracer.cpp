#include "framebuffer/SampleTracer.h"

#include "foundation/DirectionOctant.h"
#include "foundation/GlobalOptions.h"
#include "foundation/Prefetch.h"
#include "foundation/RayPacket4.h"
#include "foundation/Team.h"
#include "foundation/TraceServices.h"
#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferSample.h"
#include "scene/Camera.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

namespace {

constexpr int kPacketSize = 4;
constexpr int kOctants = 8;

// Four primary rays waiting for their packet.
struct RayBucket {
    std::array<std::optional<PrimaryEyeRay>, kPacketSize> rays;
    std::uint8_t count = 0;

    bool Empty() const { return count == 0; }

    // A blank ray in the next slot, to be made there: a ray made aside and copied in is read
    // back wider than it was written, and the copy waits for those stores to drain. It counts
    // once committed; a later Next or Add replaces it until then.
    PrimaryEyeRay& Next() { return rays[count].emplace(Point{}, Vector3{}); }

    // True when the ray completed the bucket and the packet was traced.
    bool Add(const PrimaryEyeRay& ray, TraceContext& context, bool mixedDirections)
    {
        rays[count].emplace(ray);
        return Commit(context, mixedDirections);
    }

    // Counts the ray in the next slot; true when it completed the bucket and the packet was
    // traced.
    bool Commit(TraceContext& context, bool mixedDirections)
    {
        if (++count < kPacketSize)
            return false;
        // Emptied first, so that a trace that throws leaves a usable bucket.
        count = 0;
        RayPacket4 packet(&*rays[0], &*rays[1], &*rays[2], &*rays[3], mixedDirections);
        context.TracePacket(packet);
        for (auto& queued : rays)
            queued.reset();
        return true;
    }

    // Forgets the queued rays untraced.
    void Drop()
    {
        for (std::uint8_t i = 0; i < count; ++i)
            rays[i].reset();
        count = 0;
    }

    // One ray at a time, in slot order.
    void Flush(TraceContext& context)
    {
        const std::uint8_t queued = count;
        count = 0;
        for (std::uint8_t i = 0; i < queued; ++i) {
            context.Trace(*rays[i]);
            rays[i].reset();
        }
    }
};

// trunc(scaled) kept within [minimum, maximum): a jittered position may round onto the far
// edge (u x W = W, or v x H = H, which makes the row -1).
std::uint64_t ClampedIndex(std::int64_t index, std::uint64_t minimum, std::uint64_t maximum)
{
    const auto low = static_cast<std::int64_t>(minimum);
    const auto high = static_cast<std::int64_t>(maximum) - 1;
    return static_cast<std::uint64_t>(index < low ? low : (index > high ? high : index));
}

// Bounded first, so that the conversion is defined for every float.
std::int64_t Truncated(float scaled)
{
    return static_cast<std::int64_t>(!(scaled >= -1.0f) ? -1.0f : (scaled > 0x1p40f ? 0x1p40f : scaled));
}

// One worker's allocator on the pass heap, which it keeps alive for that worker's samples.
// Each worker's samples count their references here, on a line of their own, rather than
// all on the heap's one counter.
struct alignas(64) WorkerAllocator {
    explicit WorkerAllocator(std::shared_ptr<Heap> heap) : allocator(std::move(heap)) {}
    SampleAllocator allocator;
};

std::shared_ptr<SampleAllocator> MakeWorkerAllocator(const std::shared_ptr<Heap>& heap)
{
    auto worker = std::make_shared<WorkerAllocator>(heap);
    SampleAllocator* const target = &worker->allocator;
    return {std::move(worker), target};
}

} // namespace

// A cache line apart per worker: only its own worker touches it while the pass runs.
struct alignas(64) SampleTracer::WorkerTraceState {
    WorkerTraceState(const TraceContext& contextTemplate, const std::shared_ptr<Heap>& heap_)
        : context(contextTemplate), allocator(MakeWorkerAllocator(heap_))
    {
        context.facingMode = 2;
        pending.reserve(kOctants * kPacketSize);
    }

    TraceContext context;
    // The worker's index, under which it notes the pixels it updates.
    std::size_t worker = 0;
    std::shared_ptr<SampleAllocator> allocator;
    // Every sample the worker made; spare ones are filed, or were never traced.
    std::vector<std::unique_ptr<FrameBufferSample>> samples;
    std::vector<FrameBufferSample*> spare;
    // The samples not yet filed, with their pixels.
    std::array<FrameBufferSample*, kPacketSize> items{};
    std::array<PixelPlace, kPacketSize> places{};
    std::int32_t count = 0;
    // The collapsed samples of the packet before, filed after the next packet, by when the
    // lines of their pixels and records have arrived.
    std::array<FrameBufferSample*, kPacketSize> collapsed{};
    std::array<PixelPlace, kPacketSize> collapsedPlaces{};
    std::int32_t collapsedCount = 0;
    std::array<RayBucket, kOctants> octants;
    RayBucket plain;
    std::vector<FrameBufferSample*> pending;
    std::vector<Vector2> deferred;
};

std::vector<IndexRange> TracingRuns(std::uint64_t count)
{
    constexpr std::uint64_t kRunsPerWorker = 16, kShortest = 64, kLongest = 2048;
    const std::uint64_t workers = GetProcessorCount();
    const std::uint64_t even = count / (workers * kRunsPerWorker) / kPacketSize * kPacketSize;
    const std::uint64_t length = std::clamp(even, kShortest, kLongest);
    std::vector<IndexRange> runs;
    runs.reserve(count / length + 4 * workers);
    for (std::uint64_t at = 0; at < count;) {
        const std::uint64_t share = (count - at) / (2 * workers) / kPacketSize * kPacketSize;
        const std::uint64_t end = std::min(count, at + std::clamp(share, kShortest, length));
        runs.push_back({at, end});
        at = end;
    }
    return runs;
}

SampleTracer::SampleTracer(FrameBuffer& frameBuffer_, const TraceContext& contextTemplate,
                           std::shared_ptr<Heap> heap_)
    : frameBuffer(frameBuffer_), heap(std::move(heap_)), renderElements(GetGlobalOptionFlags().elements)
{
    const Camera* const camera = GetActiveCamera();
    parallelProjection = camera != nullptr && !camera->IsPerspective();
    // Every pixel takes at least the minimum, so its list is sized for that from the first
    // sample; the cap bounds what a pixel holds before its samples arrive.
    constexpr float kMostFirstCapacity = 16.0f;
    const float minimum = std::ceil(frameBuffer.GetGuidedSampler().GetMinimumSamples());
    firstCapacity = static_cast<std::size_t>(!(minimum > 1.0f) ? 1.0f : std::min(minimum, kMostFirstCapacity));
    workers.resize(GetProcessorCount());
    for (std::size_t worker = 0; worker < workers.size(); ++worker) {
        workers[worker] = std::make_unique<WorkerTraceState>(contextTemplate, heap);
        workers[worker]->worker = worker;
    }
}

SampleTracer::~SampleTracer()
{
    for (auto& state : workers)
        Finish(*state);
    // The samples' allocators keep the heap alive until the last sample goes with the tracer.
    heap.reset();
    for (auto& state : workers)
        state->allocator.reset();
    for (auto& state : workers) {
        FileItems(*state);
        FileCollapsed(*state);
    }
}

FrameBufferSample& SampleTracer::TakeSample(WorkerTraceState& state, const Vector2& position) const
{
    if (state.spare.empty()) {
        if (renderElements)
            state.samples.push_back(std::make_unique<RenderElementsFrameBufferSample>(position, state.allocator));
        else
            state.samples.push_back(std::make_unique<BeautyFrameBufferSample>(position, state.allocator));
        return *state.samples.back();
    }
    FrameBufferSample& sample = *state.spare.back();
    state.spare.pop_back();
    sample.Restart(position, state.allocator);
    return sample;
}

void SampleTracer::Trace(const Vector2& position)
{
    WorkerTraceState& state = *workers[static_cast<std::size_t>(CurrentWorkerIndex())];
    if (GetSkipWait()) {
        state.deferred.push_back(position);
        return;
    }
    FrameBufferSample& sample = TakeSample(state, position);
    // A parallel camera's ray is made in the plain bucket, which it never fills, and then
    // goes to the bucket of its direction.
    PrimaryEyeRay& ray = state.plain.Next();
    // Without an active camera (lost since the pass began) the position waits for the next pass.
    if (!GetTraceServices().GeneratePrimaryRay(ray, position)) {
        sample.Collapse();
        state.spare.push_back(&sample);
        state.deferred.push_back(position);
        return;
    }
    ray.SetOwner(&sample, sample.GetShadingTreeSlot());
    ray.framebufferSample = &sample;
    state.pending.push_back(&sample);
    // The cell is written once the packet is traced, which this ray may start: its line is on
    // the way meanwhile.
    const auto item = static_cast<std::size_t>(state.count);
    state.places[item] = PlaceOf(position);
    if (state.places[item].cell != nullptr)
        Prefetch(state.places[item].cell);
    Queue(state, ray);
    state.items[item] = &sample;
    if (++state.count == kPacketSize)
        FileItems(state);
}

void SampleTracer::Abandon()
{
    for (auto& state : workers) {
        for (RayBucket& bucket : state->octants)
            bucket.Drop();
        state->plain.Drop();
    }
}

void SampleTracer::Queue(WorkerTraceState& state, const PrimaryEyeRay& ray) const
{
    // A parallel camera's rays share one direction, so each bucket fills on every fourth call.
    const bool traced = parallelProjection ? state.octants[DirectionOctant(ray.direction)].Add(ray, state.context, false)
                                           : state.plain.Commit(state.context, true);
    if (!traced)
        return;
    for (FrameBufferSample* const sample : state.pending)
        sample->Finalise();
    state.pending.clear();
}

void SampleTracer::Flush(WorkerTraceState& state) const
{
    for (RayBucket& bucket : state.octants)
        bucket.Flush(state.context);
    state.plain.Flush(state.context);
}

void SampleTracer::Finish(WorkerTraceState& state) const
{
    Flush(state);
    for (FrameBufferSample* const sample : state.pending)
        sample->Finalise();
    state.pending.clear();
}

SampleTracer::PixelPlace SampleTracer::PlaceOf(const Vector2& position) const
{
    const GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    const Pixel::Region& region = sampler.GetRegion();
    Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    const auto width = static_cast<float>(sampler.GetImageWidth());
    const auto height = static_cast<std::int64_t>(sampler.GetImageHeight());
    const std::uint64_t x = ClampedIndex(Truncated(position.x * width), region.minX, region.maxX);
    const std::uint64_t y = ClampedIndex(height - 1 - Truncated(position.y * static_cast<float>(height)), region.minY,
                                         region.maxY);
    // A grid not yet sized to the region has no place for the sample.
    if (!pixels.Contains(x - region.minX, y - region.minY))
        return {};
    return {&pixels.At(x - region.minX, y - region.minY), x, y};
}

void SampleTracer::FileItems(WorkerTraceState& state) const
{
    // A sample is reused once filed, so no ray of it may still wait in a queue. Only a camera
    // whose rays fill several buckets gets here with rays queued.
    const bool queued = !state.plain.Empty() || std::any_of(state.octants.begin(), state.octants.end(),
                                                            [](const RayBucket& bucket) { return !bucket.Empty(); });
    if (queued)
        Finish(state);
    const auto count = static_cast<std::size_t>(state.count);
    state.count = 0;
    for (std::size_t i = 0; i < count; ++i)
        state.items[i]->Collapse();
    FileCollapsed(state);
    for (std::size_t i = 0; i < count; ++i) {
        state.collapsed[i] = state.items[i];
        state.collapsedPlaces[i] = state.places[i];
        if (state.places[i].cell != nullptr)
            state.places[i].cell->PrefetchNextRecord();
    }
    state.collapsedCount = static_cast<std::int32_t>(count);
}

void SampleTracer::FileCollapsed(WorkerTraceState& state) const
{
    GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    UpdatedPixels& updated = frameBuffer.GetUpdatedPixels();
    const auto count = static_cast<std::size_t>(state.collapsedCount);
    state.collapsedCount = 0;
    // Neighbours in the sorted order often share a pixel: each run of them is one addition,
    // under one lock.
    for (std::size_t first = 0, end = 0; first < count; first = end) {
        const PixelPlace& place = state.collapsedPlaces[first];
        for (end = first + 1; end < count && state.collapsedPlaces[end].cell == place.cell;)
            ++end;
        const std::size_t added = end - first;
        if (place.cell != nullptr) {
            std::array<StoredSample, kPacketSize> records;
            std::array<Colour, kPacketSize> noBackground;
            for (std::size_t i = 0; i < added; ++i) {
                const FrameBufferSample& sample = *state.collapsed[first + i];
                sample.StoreInto(records[i]);
                if (renderElements)
                    noBackground[i] = sample.GetColour(1);
            }
            const SampleAddition addition = place.cell->AddSamples(
                {records.data(), added}, {noBackground.data(), renderElements ? added : 0}, firstCapacity);
            if (addition.flagged)
                updated.Note(state.worker, *place.cell);
            if (addition.count == added)
                sampler.StampFirstSample(*place.cell, place.x, place.y);
        }
        for (std::size_t i = first; i < end; ++i)
            state.spare.push_back(state.collapsed[i]);
    }
}

void SampleTracer::CollectPending(std::vector<Vector2>& positions)
{
    for (auto& state : workers) {
        positions.insert(positions.end(), state->deferred.begin(), state->deferred.end());
        state->deferred.clear();
    }
}

} // namespace Orvex
