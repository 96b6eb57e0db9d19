#pragma once
// Traversal stacks of one KD-tree: one single-ray and one packet stack per
// processor, each as deep as the tree, so that traversal allocates nothing.
// Each worker's stacks start on their own cache line.
#include "geometry/KDTreeNode.h"

#include <cstddef>
#include <immintrin.h>
#include <memory>

namespace Orvex {

struct KDTreeRayStackEntry {
    float entry;
    float exit;
    const KDTreeNode* node;
};

struct alignas(16) KDTreePacketStackEntry {
    __m128 entry;
    __m128 exit;
    const KDTreeNode* node;
};

class KDTreeStacks {
public:
    // Throws BadAlloc when the memory cannot be had.
    void Allocate(std::size_t processors, std::size_t depth);

    // The calling worker's stacks; std::out_of_range for a worker index beyond
    // the processors the stacks were made for.
    KDTreeRayStackEntry* Rays(int worker) const { return rays_.get() + Slot(worker) * rayStride_; }
    KDTreePacketStackEntry* Packets(int worker) const { return packets_.get() + Slot(worker) * packetStride_; }

    std::size_t GetProcessorCount() const { return processors_; }
    std::size_t GetDepth() const { return depth_; }

private:
    struct Free {
        void operator()(void* memory) const noexcept;
    };

    std::size_t Slot(int worker) const
    {
        const auto slot = static_cast<std::size_t>(worker);
        if (slot >= processors_)
            ThrowBadWorker();
        return slot;
    }
    [[noreturn]] static void ThrowBadWorker();

    std::unique_ptr<KDTreeRayStackEntry[], Free> rays_;
    std::unique_ptr<KDTreePacketStackEntry[], Free> packets_;
    std::size_t processors_ = 0;
    std::size_t depth_ = 0;
    std::size_t rayStride_ = 0;
    std::size_t packetStride_ = 0;
};

} // namespace Orvex
