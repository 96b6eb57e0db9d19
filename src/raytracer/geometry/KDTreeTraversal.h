#pragma once
// Front-to-back traversal of one ray, and of four rays at once.
#include "foundation/Prefetch.h"
#include "foundation/Team.h"
#include "geometry/KDTree.h"
#include "geometry/KDTreeMailbox.h"
#include "geometry/RayClipping.h"

#include <cmath>
#include <immintrin.h>

namespace Orvex {

namespace KDTreeDetail {

// The leaf's objects not in the mailbox, entering each one into it; the next
// one is found and prefetched before the current one is tested. Every object
// of the leaf is tested, with no early exit.
template <class Result, class Leaf, class Test>
Result WalkLeaf(const std::uint32_t* objects, std::uint32_t count, KDTreeMailbox& mailbox, const Leaf& leaf,
                Test test)
{
    std::uint32_t k = 0;
    const auto next = [&]() -> std::int64_t {
        while (k < count) {
            const std::uint32_t index = objects[k++];
            if (!mailbox.Contains(index)) {
                mailbox.Insert(index);
                return index;
            }
        }
        return -1;
    };
    Result result{};
    for (std::int64_t current = next(); current >= 0;) {
        const std::int64_t following = next();
        if (following >= 0)
            leaf.Prefetch(static_cast<std::uint32_t>(following));
        result |= test(static_cast<std::uint32_t>(current));
        current = following;
    }
    return result;
}

// The lower child is near for a direction component above 0 or of +0.
inline bool LowerChildNear(float direction)
{
    return direction > 0.0f || (direction == 0.0f && !std::signbit(direction));
}

// The node's child pair straight from word 0: the offset field is a multiple
// of 8, so the masked word is the byte offset itself.
inline const KDTreeNode* ChildPair(const KDTreeNode* node, std::uint32_t word0)
{
    return reinterpret_cast<const KDTreeNode*>(reinterpret_cast<const char*>(node) +
                                               (word0 & KDTreeNode::kOffsetMask));
}

// Bit a set when the upper child is near on axis a; kept in a register so that
// the child choice needs no memory read.
inline std::uint32_t UpperNearBits(const float* direction)
{
    return (LowerChildNear(direction[0]) ? 0u : 1u) | (LowerChildNear(direction[1]) ? 0u : 2u) |
           (LowerChildNear(direction[2]) ? 0u : 4u);
}

// 0 or 1: the near child's place in its pair on the axis.
inline std::size_t NearSide(std::uint32_t upperNearBits, std::uint32_t axis)
{
    return (upperNearBits >> axis) & 1u;
}

inline void PrefetchPair(const KDTreeNode* children)
{
    Prefetch(children);
}

// A pushed far child is visited only after the near subtree: fetch what its
// visit reads first (its child pair, its object, or its run of the leaf index
// list) now, so that the pop does not wait on memory. leaf.Address(j) is where
// the test of object j starts reading, as an integer: j may be no index.
// The target is chosen by masks, as a branch on a node just loaded is often
// guessed wrong. Always inlined: it runs at every push.
template <class Leaf>
[[gnu::always_inline]] inline void PrefetchFarVisit(const KDTreeNode* node, const std::uint32_t* leafIndices,
                                                    const Leaf& leaf)
{
    const std::uint32_t word0 = node->word0;
    const std::uintptr_t run =
        reinterpret_cast<std::uintptr_t>(leafIndices) + std::uintptr_t{word0} * sizeof(std::uint32_t);
    const std::uintptr_t object = leaf.Address(word0);
    const std::uintptr_t single = 0 - static_cast<std::uintptr_t>(node->word1 == 1);
    const std::uintptr_t leafTarget = run ^ ((run ^ object) & single);
    const auto pair = reinterpret_cast<std::uintptr_t>(ChildPair(node, word0));
    const std::uintptr_t interior = 0 - std::uintptr_t{word0 >> 31};
    const std::uintptr_t target = leafTarget ^ ((leafTarget ^ pair) & interior);
    Prefetch(target);
}

inline bool IsBlocked(const Ray& ray) { return static_cast<const ProbeRay&>(ray).blocked; }

inline const __m128& Component(const __m128& x, const __m128& y, const __m128& z, int axis)
{
    return axis == 0 ? x : axis == 1 ? y : z;
}

} // namespace KDTreeDetail

template <class Leaf>
bool KDTree::Intersect(Ray& ray, Leaf& leaf) const
{
    using namespace KDTreeDetail;
    if (nodes_.empty())
        return false;
    const float savedEntry = ray.segmentEntry;
    const float savedExit = ray.segmentExit;
    if (ClipRay(bounds_, ray)) {
        ray.segmentEntry = savedEntry;
        ray.segmentExit = savedExit;
        return false;
    }

    KDTreeRayStackEntry* const stack = stacks_.Rays(CurrentWorkerIndex());
    KDTreeMailbox mailbox;
    const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    alignas(16) float inverse[4];
    _mm_store_ps(inverse,
                 _mm_div_ps(_mm_set1_ps(1.0f), _mm_setr_ps(direction[0], direction[1], direction[2], 1.0f)));
    const std::uint32_t upperNear = UpperNearBits(direction);
    const bool anyHit = ray.IsAnyHit();

    // The segment lives in registers while descending; the ray holds it for the leaf.
    float entry = ray.segmentEntry;
    float exit = ray.segmentExit;
    const KDTreeNode* node = nodes_.data();
    std::size_t depth = 0;
    bool result = false;
    for (;;) {
        if (ray.maxDistance < entry)
            break;
        while (node->IsInterior()) {
            const std::uint32_t word0 = node->word0;
            const std::uint32_t axis = word0 & 3u;
            const KDTreeNode* const children = ChildPair(node, word0);
            PrefetchPair(children);
            const std::size_t nearSide = NearSide(upperNear, axis);
            const KDTreeNode* const nearChild = children + nearSide;
            const KDTreeNode* const farChild = children + (nearSide ^ 1);
            const float t = (node->SplitPosition() - origin[axis]) * inverse[axis];
            if (t > exit) {
                node = nearChild;
            } else if (!(t >= entry)) {
                node = farChild; // also an undefined t
            } else {
                stack[depth++] = {t, exit, farChild};
                PrefetchFarVisit(farChild, leafIndices_.data(), leaf);
                exit = t;
                node = nearChild;
            }
        }
        ray.segmentEntry = entry;
        ray.segmentExit = exit;
        result |= IntersectLeaf(*node, ray, leaf, mailbox);

        if (depth == 0)
            break;
        if (ray.hitPrimitive != nullptr && exit >= ray.hitDistance)
            break; // no nearer hit can follow
        if (anyHit && IsBlocked(ray))
            break;
        const KDTreeRayStackEntry& top = stack[--depth];
        entry = top.entry;
        exit = top.exit;
        node = top.node;
    }
    ray.segmentEntry = savedEntry;
    ray.segmentExit = savedExit;
    return result;
}

template <class Leaf>
bool KDTree::IntersectLeaf(const KDTreeNode& node, Ray& ray, Leaf& leaf, KDTreeMailbox& mailbox) const
{
    const std::uint32_t count = node.Count();
    if (count == 0 || !(ray.segmentExit >= ray.segmentEntry))
        return false;
    return KDTreeDetail::WalkLeaf<bool>(LeafObjects(node), count, mailbox, leaf,
                                        [&](std::uint32_t j) { return leaf.Test(j, ray); });
}

template <class Leaf>
Mask4 KDTree::IntersectEachRay(RayPacket4& packet, Leaf& leaf) const
{
    packet.Store();
    Mask4 result{};
    for (int i = 0; i < 4; ++i)
        if (packet.IsLive(i) && Intersect(*packet.rays[i], leaf))
            result[i] = ~0u;
    packet.Load();
    return result;
}

template <class Leaf>
Mask4 KDTree::IntersectPacket(RayPacket4& packet, Leaf& leaf) const
{
    using namespace KDTreeDetail;
    if (nodes_.empty())
        return Mask4{};
    const bool sharedOrigin = packet.mixedDirections;
    if (!sharedOrigin) {
        // Sign bits, so -0 counts as negative.
        const int signsX = _mm_movemask_ps(packet.directionX);
        const int signsY = _mm_movemask_ps(packet.directionY);
        const int signsZ = _mm_movemask_ps(packet.directionZ);
        const auto mixed = [](int signs) { return signs != 0 && signs != 0xF; };
        if (mixed(signsX) || mixed(signsY) || mixed(signsZ))
            return IntersectEachRay(packet, leaf);
    }

    const __m128 savedEntry = packet.segmentEntry;
    const __m128 savedExit = packet.segmentExit;
    ClipPacket(bounds_, packet);
    Mask4 result{};
    if (packet.LiveBits() == 0) {
        packet.segmentEntry = savedEntry;
        packet.segmentExit = savedExit;
        return result;
    }

    KDTreePacketStackEntry* const stack = stacks_.Packets(CurrentWorkerIndex());
    KDTreeMailbox mailbox;
    const __m128 zero = _mm_setzero_ps();
    const __m128 infinity = _mm_set1_ps(kRayInfinity);
    // Without a shared origin the first ray's signs choose the near child.
    const float firstDirection[3] = {packet.directionX[0], packet.directionY[0], packet.directionZ[0]};
    const std::uint32_t firstUpperNear = UpperNearBits(firstDirection);

    __m128 entry = packet.segmentEntry;
    __m128 exit = packet.segmentExit;
    const KDTreeNode* node = nodes_.data();
    std::size_t depth = 0;
    for (;;) {
        // Leaf tests only add to the done mask, so it holds for the whole descent.
        const __m128 notDone = _mm_xor_ps(AsFloats(packet.doneMask), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        while (node->IsInterior()) {
            const std::uint32_t word0 = node->word0;
            const int axis = static_cast<int>(word0 & 3u);
            const KDTreeNode* const children = ChildPair(node, word0);
            PrefetchPair(children);
            const __m128 origin = Component(packet.originX, packet.originY, packet.originZ, axis);
            const __m128 inverse = Component(packet.inverseX, packet.inverseY, packet.inverseZ, axis);
            const __m128 b = _mm_sub_ps(_mm_set1_ps(node->SplitPosition()), origin);
            __m128 t = _mm_mul_ps(b, inverse);

            bool lowerNear;
            bool both = false;
            if (sharedOrigin) {
                lowerNear = _mm_movemask_ps(_mm_cmplt_ps(b, zero)) != 0xF;
                both = _mm_movemask_ps(_mm_cmpeq_ps(t, zero)) != 0;
                // Rays heading away from the plane never reach it.
                t = _mm_blendv_ps(t, infinity, t);
            } else {
                lowerNear = NearSide(firstUpperNear, static_cast<std::uint32_t>(axis)) == 0;
            }
            const KDTreeNode* const nearChild = children + (lowerNear ? 0 : 1);
            const KDTreeNode* const farChild = children + (lowerNear ? 1 : 0);

            if (!both) {
                const __m128 live = _mm_and_ps(notDone, _mm_cmple_ps(entry, exit));
                if (_mm_movemask_ps(_mm_and_ps(live, _mm_cmple_ps(entry, t))) == 0) {
                    node = farChild;
                    continue;
                }
                if (_mm_movemask_ps(_mm_and_ps(live, _mm_cmple_ps(t, exit))) == 0) {
                    node = nearChild;
                    continue;
                }
            }
            // An undefined t leaves the segment whole on both sides.
            stack[depth++] = {_mm_max_ps(t, entry), exit, farChild};
            PrefetchFarVisit(farChild, leafIndices_.data(), leaf);
            exit = _mm_min_ps(t, exit);
            node = nearChild;
        }
        packet.segmentEntry = entry;
        packet.segmentExit = exit;
        result |= IntersectLeafPacket(*node, packet, leaf, mailbox);

        if (depth == 0)
            break;
        // Done rays are settled; stop once no other ray can find a nearer hit.
        const __m128 open = _mm_andnot_ps(AsFloats(packet.doneMask), _mm_cmplt_ps(exit, packet.hitDistance));
        if (_mm_movemask_ps(open) == 0)
            break;
        const KDTreePacketStackEntry& top = stack[--depth];
        entry = top.entry;
        exit = top.exit;
        node = top.node;
    }
    packet.segmentEntry = savedEntry;
    packet.segmentExit = savedExit;
    return result;
}

template <class Leaf>
Mask4 KDTree::IntersectLeafPacket(const KDTreeNode& node, RayPacket4& packet, Leaf& leaf,
                                  KDTreeMailbox& mailbox) const
{
    const std::uint32_t count = node.Count();
    if (count == 0 || packet.LiveBits() == 0)
        return Mask4{};
    return KDTreeDetail::WalkLeaf<Mask4>(LeafObjects(node), count, mailbox, leaf,
                                         [&](std::uint32_t j) { return leaf.TestPacket(j, packet); });
}

} // namespace Orvex
