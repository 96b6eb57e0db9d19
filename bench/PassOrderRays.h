#pragma once
// A second yardstick for a frame: its camera and shadow rays in the order of its passes, bare.
// Every pixel n times, each at a random point of it, in random order, cut into the render
// loop's batches (500 positions a processor, a fifth more each pass, at most 250,000 a
// processor), each batch sorted into the tracing order and traced in the loop's runs, four
// positions to a packet, as the loop's workers take them. What it costs beyond TraceBareRays,
// which traces a band's samples one after the other, is what passes over the whole image cost
// the rays: sparse packets, and a scene that leaves the caches between one visit of a pixel and
// the next.
#include "BareRays.h"
#include "foundation/Team.h"
#include "foundation/TileOrder.h"
#include "framebuffer/SampleTracer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

using PositionPasses = std::vector<std::vector<Orvex::Vector2>>;

inline PositionPasses FramePassPositions(std::uint32_t width, std::uint32_t height, std::uint32_t samplesPerPixel)
{
    using namespace Orvex;
    const std::uint64_t pixels = std::uint64_t{width} * height, count = pixels * samplesPerPixel;
    std::vector<std::uint32_t> order(count);
    for (std::uint64_t i = 0; i < count; ++i)
        order[i] = static_cast<std::uint32_t>(i % pixels);
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    std::uniform_real_distribution<float> within(0.0f, 1.0f);
    TileSortBuffer buffer;
    PositionPasses passes;
    std::uint64_t batch = 500;
    for (std::uint64_t at = 0; at < count;) {
        const std::uint64_t size = std::min(count - at, batch * GetProcessorCount());
        std::vector<Vector2> positions;
        positions.reserve(size);
        for (std::uint64_t i = at; i < at + size; ++i) {
            const auto x = static_cast<float>(order[i] % width), y = static_cast<float>(order[i] / width);
            positions.push_back({(x + within(random)) / static_cast<float>(width),
                                 1.0f - (y + within(random)) / static_cast<float>(height)});
        }
        SortIntoTileOrder(positions, width, height, buffer);
        passes.push_back(std::move(positions));
        at += size;
        batch = std::min<std::uint64_t>(250000, static_cast<std::uint64_t>(static_cast<double>(batch) * 1.2));
    }
    return passes;
}

// Answers the number of lit hits. A run's last packet is made up with its last position.
inline std::uint64_t TracePasses(const Orvex::Camera& camera, Orvex::Scene& scene, const PositionPasses& passes,
                                 const Orvex::Point& light)
{
    using namespace Orvex;
    std::atomic<std::uint64_t> hits{0};
    for (const std::vector<Vector2>& pass : passes) {
        const std::vector<IndexRange> runs = TracingRuns(pass.size());
        ParallelForDynamic(runs.size(), [&](std::uint64_t run) {
            const std::uint64_t end = runs[run].end;
            std::uint64_t runHits = 0;
            for (std::uint64_t i = runs[run].begin; i < end; i += 4) {
                Vector2 positions[4];
                for (std::uint64_t r = 0; r < 4; ++r)
                    positions[r] = pass[std::min(i + r, end - 1)];
                runHits += TracePacketOfFour(camera, scene, positions, light);
            }
            hits += runHits;
        });
    }
    return hits.load();
}

} // namespace bench
