#pragma once
// The indirect light at one shading point: a light cut through the virtual-lights tree and,
// where the cut had to be clamped, a short final gather that adds back the nearby light the
// clamp removed. Collapsing sums both into the result colour and gives the cut's light
// samples back, so a cached record keeps only its point, normal and colour.
#include "gi/LightCutConstructor.h"
#include "materials/IndirectLightSource.h"

#include <cstddef>
#include <cstdint>

namespace Orvex {

class GIWorkerAllocators;
class MaterialSample;
class VirtualLightsTreeNode;

class LightCutForKDTree final : public IndirectLightResult {
public:
    // Samples go back to the calling worker's allocator of the set, which outlives the record.
    explicit LightCutForKDTree(GIWorkerAllocators& allocators) : allocators_(allocators) {}
    ~LightCutForKDTree() { ReleaseSamples(); }
    LightCutForKDTree(const LightCutForKDTree&) = delete;
    LightCutForKDTree& operator=(const LightCutForKDTree&) = delete;

    // The cut at the point for the lit sample being shaded, and the gather when a clamp was
    // applied: 30 rays, one inside a final gather, none when the context's ray lies deeper
    // than 1 inside one. New samples come from the context's current allocator, which must be
    // the calling worker's of the set.
    void Build(const Point& point, const Normal& normal, float directEstimate, LitMaterial::Sample& sample,
               const VirtualLightsTreeNode* root, std::uint32_t limit, TraceContext& context);
    // Result = the entries' scaled contributions plus the gather; the entries are released.
    void Collapse();
    // Gives back the entries still held.
    void ReleaseSamples();

    const Point& GetPoint() const { return point_; }
    const Normal& GetNormal() const { return normal_; }
    // (0, 0, 0, 1) without a gather.
    const Colour& GetGatherColour() const { return gather_; }
    const LightCutPrivate::CutEntries& GetEntries() const { return entries_; }

private:
    void Gather(float clamp, int rays, MaterialSample& shading, TraceContext& context);

    Point point_;
    Normal normal_;
    Colour gather_{0.0f, 0.0f, 0.0f, 1.0f};
    LightCutPrivate::CutEntries entries_;
    GIWorkerAllocators& allocators_;
};

} // namespace Orvex
