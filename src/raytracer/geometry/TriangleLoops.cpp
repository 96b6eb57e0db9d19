/*
 * Runs per-triangle work in a plain loop for small meshes and on the worker team for larger ones,
 * and supplies the chunks and write offsets for two-pass output.
 */
#include "geometry/TriangleLoops.h"

namespace Orvex {

namespace {

// Chunks per mesh: several per worker, so that uneven chunks still even out.
constexpr std::uint64_t kChunks = 64;

} // namespace

void ForEachTriangle(std::size_t count, const LoopBody& body)
{
    if (count < kParallelFaces) {
        for (std::size_t t = 0; t < count; ++t)
            body(t);
        return;
    }
    ParallelFor(0, count, body);
}

std::vector<IndexRange> TriangleChunks(std::size_t count)
{
    return SplitRange(0, count, count < kParallelFaces ? 1 : kChunks);
}

void ForEachChunk(const std::vector<IndexRange>& chunks,
                  const std::function<void(std::size_t, const IndexRange&)>& body)
{
    if (chunks.size() <= 1) {
        for (std::size_t c = 0; c < chunks.size(); ++c)
            body(c, chunks[c]);
        return;
    }
    ParallelForDynamic(chunks.size(), [&](std::uint64_t c) { body(c, chunks[c]); });
}

std::vector<std::size_t> ChunkOffsets(const std::vector<std::size_t>& counts)
{
    // The extra slot holds the total: counts 3, 0, 2 give offsets 0, 3, 3, 5, and no counts give a
    // single 0.
    std::vector<std::size_t> offsets(counts.size() + 1, 0);
    for (std::size_t c = 0; c < counts.size(); ++c)
        offsets[c + 1] = offsets[c] + counts[c];
    return offsets;
}

} // namespace Orvex
