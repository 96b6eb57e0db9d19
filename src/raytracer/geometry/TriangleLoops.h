#pragma once
// Loops over the triangles of one mesh, on the worker team when the mesh is big enough.
#include "foundation/ParallelFor.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace Orvex {

// Small meshes are not worth waking the worker team for.
inline constexpr std::size_t kParallelFaces = 8192;

// body(t) once for every t in [0, count).
void ForEachTriangle(std::size_t count, const LoopBody& body);

// Fixed ascending chunks of [0, count): one below kParallelFaces, else enough to share
// among the workers. Two passes over the same chunks keep results in triangle order: the
// first counts what each chunk gives, the second writes it from the chunk's offset.
std::vector<IndexRange> TriangleChunks(std::size_t count);

// body(c, chunks[c]) once for every chunk.
void ForEachChunk(const std::vector<IndexRange>& chunks,
                  const std::function<void(std::size_t, const IndexRange&)>& body);

// The first index each chunk writes at, from the counts of the first pass, and their total last.
std::vector<std::size_t> ChunkOffsets(const std::vector<std::size_t>& counts);

} // namespace Orvex
