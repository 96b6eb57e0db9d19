#include "geometry/MeshData.h"

#include "geometry/BoxOperations.h"
#include "geometry/MeshKDTree.h"
#include "geometry/TriangleLoops.h"

#include <cmath>
#include <cstdint>

namespace Orvex {

namespace {

// Each term raised to the other's where that is larger.
void Widen(EdgeMarginTerms& largest, const EdgeMarginTerms& terms)
{
    largest.corner = std::fmax(largest.corner, terms.corner);
    largest.edges = std::fmax(largest.edges, terms.edges);
}

} // namespace

MeshData::MeshData() = default;

MeshData::~MeshData() = default;

void MeshData::BuildRecords()
{
    if (!records.empty())
        return;
    // Chunk by chunk: the valid triangles are prepared and counted, then each chunk writes its
    // records from its offset, so the records keep the triangles' order.
    const std::vector<IndexRange> chunks = TriangleChunks(triangles.size());
    std::vector<std::uint8_t> valid(triangles.size());
    std::vector<std::size_t> counts(chunks.size(), 0);
    ForEachChunk(chunks, [&](std::size_t c, const IndexRange& chunk) {
        std::size_t count = 0;
        for (std::uint64_t t = chunk.begin; t < chunk.end; ++t) {
            MeshTriangle& triangle = triangles[t];
            valid[t] = triangle.IsValid() ? 1 : 0;
            if (valid[t] != 0) {
                triangle.Prepare();
                ++count;
            }
        }
        counts[c] = count;
    });
    const std::vector<std::size_t> offsets = ChunkOffsets(counts);
    // Left unset: the second pass writes every record, each page first from its own worker.
    records.resize(offsets.back());
    std::vector<EdgeMarginTerms> largest(chunks.size());
    ForEachChunk(chunks, [&](std::size_t c, const IndexRange& chunk) {
        std::size_t j = offsets[c];
        EdgeMarginTerms chunkLargest{0.0f, 0.0f};
        for (std::uint64_t t = chunk.begin; t < chunk.end; ++t) {
            if (valid[t] == 0)
                continue;
            records[j] = MakeTriangleRecord(triangles[t]);
            Widen(chunkLargest, MarginTermsOf(records[j]));
            ++j;
        }
        largest[c] = chunkLargest;
    });
    largestMarginTerms = {0.0f, 0.0f};
    for (const EdgeMarginTerms& terms : largest)
        Widen(largestMarginTerms, terms);
}

void MeshData::BuildBounds()
{
    if (IsValid(bounds))
        return;
    for (const Point& p : points)
        bounds.ExtendByPoint(p);
}

BoundingBox MeshData::RecordBounds(std::size_t j) const
{
    // The triangle's corners index these points: read in line, as every record's box is asked for.
    const CornerIndices& at = records[j].triangle->GetCorners();
    BoundingBox box = BoundingBox::FromPoints(points[at[0]], points[at[1]]);
    box.ExtendByPoint(points[at[2]]);
    return box;
}

} // namespace Orvex
