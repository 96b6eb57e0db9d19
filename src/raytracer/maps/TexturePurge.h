#pragma once
// The release of texture blocks by age: after each display update, on the render thread
// between passes.
#include "foundation/TextureMemory.h"

namespace Orvex {

class NodeTable;

// With c the texture use counter: when c is above 5, frees every block of the textures of the
// table's maps last fetched before c - 5 and publishes the resident counts; then advances the
// counter. Answers the counts (none freed: zero counts).
TextureBlockCounts PurgeUnusedTextureBlocks(const NodeTable& nodes);

} // namespace Orvex
