#pragma once
// Chooses the light cut at one shading point: starting at the tree's root, the node of
// largest error estimate is split while its error exceeds 2 % of the light estimated so far,
// within a cut-size limit and a budget of splits. Every representative is shaded at once,
// shadow ray included. Afterwards entries are clamped (with the GI clamp option) or
// re-scaled, so that no entry dominates.
#include "gi/GILight.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Orvex {

class ILitSample;
class TraceContext;
class VirtualLightsTreeNode;

namespace LightCutPrivate {

using CutEntries = std::vector<GILight::Sample*>;

class LightCutConstructorHelper {
public:
    // The clamp option, when present, is the GI clamp of the render settings.
    LightCutConstructorHelper(const Point& point, const Normal& normal, float directEstimate,
                              const ILitSample& sample, const VirtualLightsTreeNode* root, std::uint32_t limit,
                              std::optional<float> clampOption);

    // Builds into the empty cut; reduced raises the thresholds from 0.01 to 0.04. Returns
    // the clamp value applied to at least one entry, or none.
    std::optional<float> Select(CutEntries& cut, TraceContext& context, bool reduced);

private:
    class Receiver;
    friend class Receiver;

    struct HeapEntry {
        const VirtualLightsTreeNode* node;
        const GILight* light;
        GILight::Sample* entry;
        float error;
    };

    float EvaluateNode(CutEntries& cut, const VirtualLightsTreeNode& node, TraceContext& context);
    float EvaluateChildren(TraceContext& context, const VirtualLightsTreeNode& left, const GILight* parentLight,
                           CutEntries& cut, GILight::Sample* parentEntry);
    void PushHeapEntry(const VirtualLightsTreeNode& node, const GILight* light, GILight::Sample* entry);
    HeapEntry PopHeapEntry();
    bool Refine(TraceContext& context, CutEntries& cut, std::uint32_t& steps);
    std::optional<float> Finish(CutEntries& cut, float threshold, float total);
    void Reevaluate(GILight::Sample& entry) const;

    Point point_;
    Normal normal_;
    std::vector<HeapEntry> heap_;
    float directEstimate_;
    const ILitSample& sample_;
    const VirtualLightsTreeNode* root_;
    std::uint32_t limit_;
    std::optional<float> clampOption_;
};

} // namespace LightCutPrivate

} // namespace Orvex
