#pragma once
// One primary sample while it is traced: its image-plane position, the shading tree that
// tracing built for it and the colours the tree evaluated to. Once the colours are known the
// tree is collapsed into a shared record of whether the primary ray left the scene, and its
// memory goes back to the allocator, which the sample then no longer holds (it keeps only
// the reference, for its reuse); filing then writes what the store keeps (StoredSample) into
// the pixel, and the tracer reuses the sample for another position.
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"
#include "framebuffer/StoredSample.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Orvex {

namespace FrameBufferDetail {

// What a collapsed tree keeps: whether the primary ray left the scene. There is one record of
// each kind for all samples, so collapsing allocates nothing and a sample stores only a pointer.
class CollapsedSample final : public WorldSpaceSample {
public:
    explicit CollapsedSample(bool background_) : background(background_) {}

    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return false; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return false; }
    void* GetBlock() override { return this; }
    Colour GetElementColour(const SampleContext& context, int) const override { return GetColour(context); }
    Colour GetColour(const SampleContext&) const override { return {}; }
    float GetDistanceTo(const Point&) const override { return 0.0f; }
    bool IsBackground() const override { return background; }

private:
    bool background;
};

} // namespace FrameBufferDetail

class FrameBufferSample : public Sample {
public:
    FrameBufferSample(const FrameBufferSample&) = delete;
    FrameBufferSample& operator=(const FrameBufferSample&) = delete;
    // Releases the shading tree and the allocator.
    ~FrameBufferSample() override;

    void CountInto(SampleCountRecord& record) const override;
    // The shading tree's top sample with the evaluation context (without the context value),
    // while the tree and the allocator exist; true otherwise.
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override;
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override;
    void* GetBlock() override { return this; }
    Colour GetElementColour(const SampleContext& context, int element) const override;
    Colour GetColour(const SampleContext& context) const override { return GetElementColour(context, 0); }

    // Element 0 is the beauty image, element 1 "No Background".
    virtual Colour GetColour(int element) const = 0;
    // Drops the allocator, then stores the colour.
    virtual void SetColour(const Colour& colour, int element) = 0;

    // Evaluates the traced tree once: nothing without an allocator, a tree or while evaluated.
    void Finalise();
    // Evaluates, releases the tree and keeps only whether the ray left the scene; nothing
    // once the allocator is gone.
    void Collapse();
    // Made anew at another position over an allocator, for reuse once the sample was filed.
    void Restart(const Vector2& position, const std::shared_ptr<SampleAllocator>& allocator);

    const Vector2& GetPosition() const { return position; }
    Sample* GetShadingTree() const { return tree; }
    // Where tracing stores the top sample of the primary ray.
    Sample** GetShadingTreeSlot() { return &tree; }
    // The allocator of the tree; null once released.
    SampleAllocator* GetAllocator() { return holdsAllocator ? allocator.get() : nullptr; }
    // The shading tree says the primary ray left the scene; false without a tree.
    bool LeftTheScene() const;
    // The record the store keeps: position, beauty colour, whether the ray left the scene.
    // Written field by field where it goes: a record built aside and copied in is read back
    // wider than its fields were written, and that load waits for the stores to drain.
    void StoreInto(StoredSample& record) const
    {
        record.position = position;
        record.colour = GetColour(0);
        record.leftTheScene = LeftTheScene();
    }
    StoredSample Stored() const
    {
        StoredSample record;
        StoreInto(record);
        return record;
    }
    // 255 until evaluated, then 0.
    std::uint8_t GetPending() const { return pending; }
    void SetContextValue(std::optional<float> value)
    {
        hasContextValue = value.has_value();
        contextValue = value.value_or(0.0f);
    }

protected:
    // The allocator is shared by the samples traced together, never null.
    FrameBufferSample(const Vector2& position, std::shared_ptr<SampleAllocator> allocator);

    // What Evaluate does for each element: the tree counted (when counting is on) and asked.
    Colour EvaluateElement(const SampleContext& context, int element) const;
    // The tree goes back first: it lives on the allocator's heap.
    void ReleaseAllocator();

private:
    virtual void Evaluate(const SampleContext& context) = 0;

    // No parent, the active camera's position, the sample's position, the flag set, weight 1.
    SampleContext MakeEvaluationContext(bool withValue) const;
    bool VisitTree(const SampleVisitor& visitor);
    void ReleaseTree();

    Vector2 position;
    Sample* tree = nullptr;
    // Referenced from construction to destruction, so that a reused sample takes no new
    // reference; held (holdsAllocator) while the tree may grow, without it the tree is a
    // collapsed record or null.
    std::shared_ptr<SampleAllocator> allocator;
    // An optional float, its flag and the holding flag beside the pending count so that the
    // four share one word.
    float contextValue = 0.0f;
    bool hasContextValue = false;
    bool holdsAllocator;
    std::uint8_t pending = 255;
};

class BeautyFrameBufferSample final : public FrameBufferSample {
public:
    BeautyFrameBufferSample(const Vector2& position, std::shared_ptr<SampleAllocator> allocator);

    using FrameBufferSample::GetColour;
    // The one colour, whatever the element.
    Colour GetColour(int element) const override;
    void SetColour(const Colour& colour, int element) override;

private:
    void Evaluate(const SampleContext& context) override;

    Colour colour;
};

// Made in place of the beauty sample with the "elements" option.
class RenderElementsFrameBufferSample final : public FrameBufferSample {
public:
    static constexpr int kElementCount = 2;

    RenderElementsFrameBufferSample(const Vector2& position, std::shared_ptr<SampleAllocator> allocator);

    using FrameBufferSample::GetColour;
    // Elements outside 0 and 1 read and write element 0.
    Colour GetColour(int element) const override;
    void SetColour(const Colour& colour, int element) override;

private:
    void Evaluate(const SampleContext& context) override;
    static int Slot(int element) { return element == 1 ? 1 : 0; }

    Colour colours[kElementCount];
};

} // namespace Orvex
