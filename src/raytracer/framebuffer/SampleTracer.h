#pragma once
// Turns image-plane positions into stored samples for one tracing pass. Every worker queues
// primary rays of its own, traces them four at a time, then collapses the framebuffer samples
// of the packet and, after its next packet, files what the store keeps of them in their
// pixels, by when the lines of those pixels have arrived. A worker's framebuffer samples are
// its tracing state: reused for the next positions once filed. Positions that arrive while an
// interrupt is pending are set aside for the next pass.
//
// Trace runs on all workers at once, each on the state of its own worker index; building,
// CollectPending and destruction run on the render thread while no worker traces.
#include "foundation/ParallelFor.h"
#include "foundation/Ray.h"
#include "foundation/TraceContext.h"
#include "foundation/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

class FrameBuffer;
class FrameBufferSample;
class Heap;
class PixelSample;
class SampleAllocator;

// The runs, in order, that workers take one at a time from a pass of `count` sorted positions:
// whole packets, so that a worker's packets follow the tile order of the pass; about sixteen
// runs a worker, so that the tree nodes, triangles and pixel cells of one stretch of the image
// serve a worker for many packets before its next run takes it elsewhere, while a small pass
// still spreads over all. The last runs shrink with what is left, so that the workers end
// together rather than waiting for whoever took the last long run.
std::vector<IndexRange> TracingRuns(std::uint64_t count);

class SampleTracer {
public:
    // Reads the active camera's projection and the "elements" option once.
    SampleTracer(FrameBuffer& frameBuffer, const TraceContext& contextTemplate, std::shared_ptr<Heap> heap);
    // Traces what is still queued, evaluates, files and collapses every sample of the pass.
    ~SampleTracer();
    SampleTracer(const SampleTracer&) = delete;
    SampleTracer& operator=(const SampleTracer&) = delete;

    void Trace(const Vector2& position);
    // After a worker failed: the rays still queued are dropped untraced, so that ending the
    // pass traces nothing more.
    void Abandon();
    // Appends the positions set aside, worker 0's first, and forgets them.
    void CollectPending(std::vector<Vector2>& positions);

private:
    struct WorkerTraceState;
    // A sample's cell and its absolute image coordinates; no cell when the grid has none for it.
    struct PixelPlace {
        PixelSample* cell = nullptr;
        std::uint64_t x = 0;
        std::uint64_t y = 0;
    };

    // The ray is the one made in the plain bucket's next slot, which a perspective camera's
    // packet then counts in place.
    void Queue(WorkerTraceState& state, const PrimaryEyeRay& ray) const;
    void Flush(WorkerTraceState& state) const;
    // Traces what is still queued and evaluates the waiting samples.
    void Finish(WorkerTraceState& state) const;
    PixelPlace PlaceOf(const Vector2& position) const;
    // Collapses the samples of the packet just traced, files those of the packet before.
    void FileItems(WorkerTraceState& state) const;
    void FileCollapsed(WorkerTraceState& state) const;
    // A spare sample of the worker made anew at the position, or a new one.
    FrameBufferSample& TakeSample(WorkerTraceState& state, const Vector2& position) const;

    FrameBuffer& frameBuffer;
    std::shared_ptr<Heap> heap;
    bool parallelProjection;
    bool renderElements;
    // The room an empty pixel makes for its samples.
    std::size_t firstCapacity;
    std::vector<std::unique_ptr<WorkerTraceState>> workers;
};

} // namespace Orvex
