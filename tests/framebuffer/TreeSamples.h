#pragma once
// Shading trees for framebuffer samples: leaf records on the sample's own allocator with a
// colour per element, a background mark and at most one child.
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"
#include "framebuffer/FrameBufferSample.h"

#include <new>
#include <optional>

namespace test {

using namespace Orvex;

class TreeSample final : public WorldSpaceSample {
public:
    TreeSample(const Colour& colour_, bool background_, Sample* child_ = nullptr)
        : colour(colour_), background(background_), child(child_)
    {
    }

    void CountInto(SampleCountRecord& record) const override
    {
        record.Add(background ? BackgroundSampleKind : MaterialSampleKind);
    }
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return VisitChildren(visitor, parent);
    }
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return child == nullptr || visitor(*child, SampleContext::ChildOf(parent));
    }
    void* GetBlock() override { return this; }
    // Gives back what it holds, then itself, as the engine's samples do.
    void ReleaseTo(SampleAllocator& allocator) override
    {
        if (child != nullptr)
            child->ReleaseTo(allocator);
        WorldSpaceSample::ReleaseTo(allocator);
    }
    // Element 1 answers the colour's negative, so the two elements differ.
    Colour GetElementColour(const SampleContext& context, int element) const override
    {
        ++evaluations;
        seenValue = context.extraValue;
        return element == 1 ? Colour(-colour.r, -colour.g, -colour.b, colour.a) : colour;
    }
    float GetDistanceTo(const Point&) const override { return 0.0f; }
    bool IsBackground() const override { return background; }

    Colour colour;
    bool background;
    Sample* child;
    mutable int evaluations = 0;
    mutable std::optional<float> seenValue;
};

// A tree of two records in the sample's allocator, stored as its shading tree.
inline TreeSample& GrowTree(FrameBufferSample& sample, const Colour& colour, bool background)
{
    SampleAllocator& allocator = *sample.GetAllocator();
    auto* const leaf = new (allocator.Allocate(sizeof(TreeSample))) TreeSample({}, false);
    auto* const top = new (allocator.Allocate(sizeof(TreeSample))) TreeSample(colour, background, leaf);
    *sample.GetShadingTreeSlot() = top;
    return *top;
}

} // namespace test
