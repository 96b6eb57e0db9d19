#pragma once
// Chooses the light cut at one shading point: starting at the tree's root, the node of
// largest error estimate is split while its error exceeds 2 % of the light estimated so far,
// within a cut-size limit and a budget of splits. Every representative is shaded at once,
// shadow ray included. Afterwards entries are clamped (with the GI clamp option) or
// re-scaled, so that no entry dominates.
#include "gi/GILight.h"
#include "lights/LightSampleReceiver.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Orvex {

class ILitSample;
class LightCutTree;
class TraceContext;
class VirtualLightsTreeNode;

namespace LightCutPrivate {

using CutEntries = std::vector<GILight::Sample*>;

// One node evaluation: traces the representative's shadow ray on the spot and keeps the
// sample in the cut unless it is blocked.
class CutEntryReceiver final : public LightSampleReceiver {
public:
    CutEntryReceiver(const ILitSample& lit, const Point& point, const Normal& normal, TraceContext& context,
                     CutEntries& cut)
        : LightSampleReceiver(lit, point, normal, normal, context), cut_(cut)
    {
    }

    void AddSample(Light::SampleBase* base, ShadowRay* ray) override;

    // The sample the last call kept, or null.
    GILight::Sample* lastEntry = nullptr;

private:
    CutEntries& cut_;
};

class LightCutConstructorHelper {
public:
    // The clamp option, when present, is the GI clamp of the render settings. The root is that
    // of a built tree.
    LightCutConstructorHelper(const Point& point, const Normal& normal, float directEstimate,
                              const ILitSample& sample, const VirtualLightsTreeNode* root, std::uint32_t limit,
                              std::optional<float> clampOption);

    // Builds into the empty cut; reduced raises the thresholds from 0.01 to 0.04. Returns
    // the clamp value applied to at least one entry, or none.
    std::optional<float> Select(CutEntries& cut, TraceContext& context, bool reduced);

private:
    // Nodes and lights are indices of the flat tree.
    struct HeapEntry {
        std::uint32_t node;
        std::uint32_t light;
        GILight::Sample* entry;
        float error;
    };

    float EvaluateNode(CutEntries& cut, std::uint32_t node, TraceContext& context);
    float EvaluateChildren(TraceContext& context, std::uint32_t left, std::uint32_t parentLight, CutEntries& cut,
                           GILight::Sample* parentEntry);
    void PushHeapEntry(std::uint32_t node, std::uint32_t light, GILight::Sample* entry);
    HeapEntry PopHeapEntry();
    bool Refine(TraceContext& context, CutEntries& cut, std::uint32_t& steps);
    std::optional<float> Finish(CutEntries& cut, float threshold, float total);
    void Reevaluate(GILight::Sample& entry) const;
    // With the power of node, which the entry now stands for.
    void Reevaluate(GILight::Sample& entry, std::uint32_t node) const;

    Point point_;
    Normal normal_;
    std::vector<HeapEntry> heap_;
    float directEstimate_;
    const ILitSample& sample_;
    const LightCutTree& tree_;
    std::uint32_t limit_;
    std::optional<float> clampOption_;
};

} // namespace LightCutPrivate

} // namespace Orvex
