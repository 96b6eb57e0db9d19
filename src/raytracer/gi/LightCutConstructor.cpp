/*
 * Grows a light cut from the root by repeated splits, then limits its strongest entries. Select
 * evaluates the root, calls Refine until it returns false and passes the result to Finish. The cut
 * and heap_ share the samples: a heap entry points at the sample that stands for its node, or
 * holds null when that sample was blocked or never made. A sample that leaves the cut is released
 * at once, so its heap entry must have been popped before.
 */
#include "gi/LightCutConstructor.h"

#include "foundation/Ray.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "gi/LightCutTree.h"
#include "gi/VirtualLightsTree.h"
#include "lights/SampleConstruction.h"

#include <algorithm>
#include <cfloat>

namespace Orvex {

namespace LightCutPrivate {

namespace {

float MeanOf(const GILight::Sample* entry) { return entry->GetMeanIntensity(); }
float ScaledMean(const GILight::Sample* entry) { return entry->GetMeanIntensity() * entry->GetScale(); }

void SortByScaledMean(CutEntries& cut)
{
    std::sort(cut.begin(), cut.end(),
              [](const GILight::Sample* a, const GILight::Sample* b) { return ScaledMean(a) > ScaledMean(b); });
}

SampleContext ContextAt(const Point& p)
{
    SampleContext context;
    context.position = p;
    return context;
}

} // namespace

// lastEntry is cleared first, so a missing or blocked sample leaves null behind for EvaluateNode.
// The shadow ray is traced here because it does not outlive the call.
void CutEntryReceiver::AddSample(Light::SampleBase* base, ShadowRay* ray)
{
    lastEntry = nullptr;
    if (base == nullptr || ray == nullptr)
        return;
    auto* sample = static_cast<GILight::Sample*>(base);
    GetTraceContext().PushMaterialSample(*ray, sample, sample->GetShadowSampleSlot());
    if (sample->IsBlocked()) {
        ReleaseCutEntry(sample, CurrentSampleAllocator(GetTraceContext()));
        return;
    }
    cut_.push_back(sample);
    lastEntry = sample;
}

LightCutConstructorHelper::LightCutConstructorHelper(const Point& point, const Normal& normal, float directEstimate,
                                                     const ILitSample& sample, const VirtualLightsTreeNode* root,
                                                     std::uint32_t limit, std::optional<float> clampOption)
    : point_(point),
      normal_(normal),
      directEstimate_(directEstimate),
      sample_(sample),
      tree_(*root->cutTree),
      limit_(limit),
      clampOption_(clampOption)
{
}

std::optional<float> LightCutConstructorHelper::Select(CutEntries& cut, TraceContext& context, bool reduced)
{
    EvaluateNode(cut, 0, context);
    // A budget of splits shared by all Refine calls: a limit of 100 allows 700.
    std::uint32_t steps = limit_ * 7;
    while (Refine(context, cut, steps)) {
    }
    float total = 0.0f;
    for (const GILight::Sample* entry : cut)
        total += MeanOf(entry);
    return Finish(cut, reduced ? 0.04f : 0.01f, total);
}

float LightCutConstructorHelper::EvaluateNode(CutEntries& cut, std::uint32_t node, TraceContext& context)
{
    CutEntryReceiver receiver(sample_, point_, normal_, context, cut);
    const std::uint32_t light = tree_.PickLight(node, GetWorkerMersenne().NextFloat());
    const LightCutTree::DrawnLight& drawn = tree_.GetLight(light);
    drawn.light->GenerateLightSample(receiver, drawn.position, drawn.normal);
    // Pushed even with a null entry: a cluster whose drawn light is blocked can still be split to
    // try its other lights.
    PushHeapEntry(node, light, receiver.lastEntry);
    if (receiver.lastEntry == nullptr)
        return 0.0f;
    Reevaluate(*receiver.lastEntry, node);
    return MeanOf(receiver.lastEntry);
}

// Handles only the left child; Refine evaluates the right one, at left + 1, itself.
float LightCutConstructorHelper::EvaluateChildren(TraceContext& context, std::uint32_t left,
                                                  std::uint32_t parentLight, CutEntries& cut,
                                                  GILight::Sample* parentEntry)
{
    const std::uint32_t light = tree_.PickLight(left, GetWorkerMersenne().NextFloat());
    if (light == parentLight || tree_.GetLight(light).position == tree_.GetLight(parentLight).position) {
        // Same position: the parent's shadow result stands for the left child too.
        if (parentEntry != nullptr) {
            parentEntry->SetLight(tree_.GetLight(light).light);
            parentEntry->SetScale(1.0f);
            parentEntry->SetNode(tree_.GetTreeNode(left));
            Reevaluate(*parentEntry, left);
        }
        // A null parent entry carries over: the left child then adds nothing and gets no ray of
        // its own.
        PushHeapEntry(left, light, parentEntry);
        return parentEntry != nullptr ? MeanOf(parentEntry) : 0.0f;
    }
    if (parentEntry != nullptr) {
        // The popped heap entry was the only one naming this sample, so it is still in the cut.
        // Swapping it to the end changes the order, which nothing relies on during refinement.
        const auto it = std::find(cut.begin(), cut.end(), parentEntry);
        std::iter_swap(it, cut.end() - 1);
        cut.pop_back();
        ReleaseCutEntry(parentEntry, CurrentSampleAllocator(context));
    }
    return EvaluateNode(cut, left, context);
}

void LightCutConstructorHelper::PushHeapEntry(std::uint32_t node, std::uint32_t light, GILight::Sample* entry)
{
    // A leaf is never split, and at the limit any pop ends the refinement alike: leaves
    // stay out of the heap, which spares their error estimates.
    const LightCutTree::Node& flat = tree_.GetNode(node);
    const float error = flat.IsLeaf() ? 0.0f : ClusterErrorEstimate(flat.bounds, flat.cone, Intensity(flat.power), point_);
    if (error > 0.0f) {
        // A split reads both children: fetch them while the cut goes on.
        tree_.PrefetchChildren(node);
        heap_.push_back({node, light, entry, error});
        std::push_heap(heap_.begin(), heap_.end(),
                       [](const HeapEntry& a, const HeapEntry& b) { return a.error < b.error; });
    }
    // Leaves and nodes without error get their tree node too, since Finish reads light counts
    // through it.
    if (entry != nullptr)
        entry->SetNode(tree_.GetTreeNode(node));
}

LightCutConstructorHelper::HeapEntry LightCutConstructorHelper::PopHeapEntry()
{
    std::pop_heap(heap_.begin(), heap_.end(), [](const HeapEntry& a, const HeapEntry& b) { return a.error < b.error; });
    const HeapEntry top = heap_.back();
    heap_.pop_back();
    return top;
}

// Returns true when 10 growing splits are done and nodes remain, so that Select calls again and
// the sum is computed afresh. False means the heap is empty or a limit is reached.
bool LightCutConstructorHelper::Refine(TraceContext& context, CutEntries& cut, std::uint32_t& steps)
{
    float sum = 0.0f;
    for (const GILight::Sample* entry : cut)
        sum += MeanOf(entry);
    int budget = 10;
    while (!heap_.empty() && budget != 0) {
        const HeapEntry top = PopHeapEntry();
        const float estimate = sum + directEstimate_;
        // With no light so far the ratio is FLT_MAX and splitting goes on. An error of 0.5 against
        // 15 in the cut plus 5 direct gives 0.025 and is split; against 40 in all it gives 0.0125,
        // and since later errors are no larger, the rest of the heap drains unsplit.
        const float ratio = estimate > 0.0f ? top.error / estimate : FLT_MAX;
        if (cut.size() >= limit_ || steps == 0)
            return false;
        const std::uint32_t children = tree_.GetNode(top.node).children;
        if (ratio > 0.02f && children != 0) {
            tree_.PrefetchDraws(children);
            // Read before EvaluateChildren, which may change or release the entry.
            if (top.entry != nullptr)
                sum -= MeanOf(top.entry);
            const std::size_t before = cut.size();
            sum += EvaluateChildren(context, children, top.light, cut, top.entry);
            sum += EvaluateNode(cut, children + 1, context);
            // Only a split that enlarged the cut uses up the budget; each split uses a step.
            if (cut.size() > before)
                --budget;
            --steps;
        }
    }
    return !heap_.empty();
}

// Without a clamp option entries are re-scaled; a negative option derives the clamp from the cut
// itself; any other value is the clamp.
std::optional<float> LightCutConstructorHelper::Finish(CutEntries& cut, float threshold, float total)
{
    float clamp = 0.0f;
    if (!clampOption_) {
        SortByScaledMean(cut);
        for (GILight::Sample* entry : cut) {
            const float bound = std::min(static_cast<float>(entry->GetLightCount()) * threshold, 1.0f);
            if (total == 0.0f)
                break;
            const float m = MeanOf(entry);
            if (m * entry->GetScale() / total <= bound)
                break;
            // Lowers the entry to its bound as a share of the new total: with bound 0.1, total 10
            // and m 4 the scale is 0.1 x 6 / (4 x 0.9) = 0.167, leaving 0.667 of a total of 6.667.
            const float scale = bound * (total - m) / (m * (1.0f - bound));
            entry->SetScale(scale);
            total -= m * (1.0f - scale);
        }
        return std::nullopt;
    }
    if (*clampOption_ < 0.0f) {
        SortByScaledMean(cut);
        std::optional<float> bound;
        for (const GILight::Sample* entry : cut) {
            const float p = static_cast<float>(entry->GetLightCount()) * threshold;
            const float m = MeanOf(entry);
            if (total <= 0.0f || m * entry->GetScale() / total <= p)
                continue;
            const float scale = p * (total - m) / (m * (1.0f - p));
            total -= m * (1.0f - scale);
            // The scale is not stored; it turns the weight into a candidate clamp, and the
            // smallest wins: scale 0.167 and weight 3 give 0.5.
            const float g = scale * entry->GetWeight();
            bound = bound ? std::min(*bound, g) : g;
        }
        if (!bound)
            return std::nullopt;
        clamp = *bound;
    } else {
        clamp = *clampOption_;
    }
    bool clamped = false;
    for (GILight::Sample* entry : cut)
        if (entry->GetWeight() > clamp) {
            entry->SetWeight(clamp);
            // The contribution still reflects the old weight until it is evaluated again.
            Reevaluate(*entry);
            clamped = true;
        }
    return clamped ? std::optional<float>(clamp) : std::nullopt;
}

void LightCutConstructorHelper::Reevaluate(GILight::Sample& entry) const
{
    entry.EvaluateContribution(ContextAt(point_));
}

void LightCutConstructorHelper::Reevaluate(GILight::Sample& entry, std::uint32_t node) const
{
    entry.EvaluateContribution(ContextAt(point_), tree_.GetNode(node).power);
}

} // namespace LightCutPrivate

} // namespace Orvex
