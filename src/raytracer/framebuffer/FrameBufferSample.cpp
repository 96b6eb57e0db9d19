/*
 * Takes a primary sample from its traced shading tree to plain colours, and back to a fresh start
 * for reuse. Tracing fills the tree slot, Finalise asks the tree for the colours, and Collapse
 * then puts a shared record in the tree's place so that its memory can return to the allocator.
 * The flag holdsAllocator ties these steps together: while it is set the tree belongs to the
 * allocator's heap, and once it is cleared the tree is a shared record or null. Restart sets it
 * again for the next position.
 */
#include "framebuffer/FrameBufferSample.h"

#include "foundation/SampleCounters.h"
#include "scene/Camera.h"
#include "scene/SceneGlobals.h"

#include <new>

namespace Orvex {

namespace {

// Never destroyed: samples deleted by late static destructors still find it; element 1 is
// the background record.
Sample* CollapsedRecord(bool background)
{
    using FrameBufferDetail::CollapsedSample;
    // Raw static storage has no destructor to run at exit, and the fixed addresses let
    // LeftTheScene recognise a record by its pointer alone.
    alignas(CollapsedSample) static std::byte storage[2][sizeof(CollapsedSample)];
    static CollapsedSample* const records[2] = {::new (storage[0]) CollapsedSample(false),
                                                ::new (storage[1]) CollapsedSample(true)};
    return records[background ? 1 : 0];
}

} // namespace

FrameBufferSample::FrameBufferSample(const Vector2& position_, std::shared_ptr<SampleAllocator> allocator_)
    : position(position_), allocator(std::move(allocator_)), holdsAllocator(true)
{
}

FrameBufferSample::~FrameBufferSample()
{
    ReleaseTree();
}

void FrameBufferSample::ReleaseTree()
{
    if (tree == nullptr)
        return;
    // Without an allocator the tree is a collapsed record, which all samples share. A sample
    // gives back the samples it holds when it is released itself, so the top one is enough:
    // visiting them as well would release each one twice.
    if (holdsAllocator)
        tree->ReleaseTo(*allocator);
    tree = nullptr;
}

void FrameBufferSample::ReleaseAllocator()
{
    if (!holdsAllocator)
        return;
    // The flag must still be set here: ReleaseTree gives the tree back only while it is, and would
    // otherwise just forget the pointer.
    ReleaseTree();
    holdsAllocator = false;
}

bool FrameBufferSample::LeftTheScene() const
{
    if (!holdsAllocator)
        return tree == CollapsedRecord(true);
    return tree != nullptr && tree->IsBackground();
}

void FrameBufferSample::CountInto(SampleCountRecord& record) const
{
    record.Add(PrimarySampleKind);
}

SampleContext FrameBufferSample::MakeEvaluationContext(bool withValue) const
{
    SampleContext context;
    if (const Camera* const camera = GetActiveCamera())
        context.position = camera->GetWorldPosition();
    context.imagePosition = position;
    context.recordPositions = true;
    context.weight = 1.0f;
    if (withValue && hasContextValue)
        context.extraValue = contextValue;
    return context;
}

bool FrameBufferSample::VisitTree(const SampleVisitor& visitor)
{
    const SampleContext context = MakeEvaluationContext(false);
    if (tree != nullptr && GetAllocator() != nullptr)
        return visitor(*tree, context);
    // An empty visitor throws here as calling it would, so the outcome does not depend on whether
    // a tree exists.
    if (visitor.empty())
        throw boost::bad_function_call();
    return true;
}

bool FrameBufferSample::VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext&)
{
    return VisitTree(visitor);
}

bool FrameBufferSample::VisitChildren(const SampleVisitor& visitor, const SampleContext&)
{
    return VisitTree(visitor);
}

Colour FrameBufferSample::GetElementColour(const SampleContext&, int element) const
{
    return GetColour(element);
}

Colour FrameBufferSample::EvaluateElement(const SampleContext& context, int element) const
{
    // Dereferences the tree unchecked; Finalise has tested it before Evaluate gets here.
    return CountAndGetElementColour(*tree, context, element);
}

void FrameBufferSample::Finalise()
{
    if (GetAllocator() == nullptr || tree == nullptr || pending == 0)
        return;
    const SampleContext context = MakeEvaluationContext(true);
    pending = 0;
    Evaluate(context);
    if (IsSampleCountingEnabled())
        GetWorkerSampleCounts().Add(PrimarySampleKind);
}

void FrameBufferSample::Restart(const Vector2& position_, const std::shared_ptr<SampleAllocator>& allocator_)
{
    // The old tree goes back to the allocator it came from, before that reference may be replaced
    // below. A collapsed record is left in place by this call, hence the explicit null after it.
    ReleaseAllocator();
    tree = nullptr;
    // Elements 0 and 1 reach both colours of either kind.
    SetColour(Colour(), 0);
    SetColour(Colour(), 1);
    position = position_;
    // A sample restarts over its own worker's allocator, whose reference it kept.
    if (allocator != allocator_)
        allocator = allocator_;
    // Set only after the SetColour calls, which would clear it again through ReleaseAllocator.
    holdsAllocator = true;
    SetContextValue(std::nullopt);
    pending = 255;
}

void FrameBufferSample::Collapse()
{
    if (!holdsAllocator)
        return;
    // Read while the tree is still there; after ReleaseAllocator the pointer is null and the
    // answer would be false.
    const bool background = LeftTheScene();
    Finalise();
    // Drops the heap reference after the tree went back to it.
    ReleaseAllocator();
    tree = CollapsedRecord(background);
}

BeautyFrameBufferSample::BeautyFrameBufferSample(const Vector2& position_,
                                                 std::shared_ptr<SampleAllocator> allocator_)
    : FrameBufferSample(position_, std::move(allocator_))
{
}

Colour BeautyFrameBufferSample::GetColour(int) const
{
    return colour;
}

void BeautyFrameBufferSample::SetColour(const Colour& value, int)
{
    // With the allocator dropped, a later Finalise does nothing and cannot overwrite the colour
    // set here.
    ReleaseAllocator();
    colour = value;
}

void BeautyFrameBufferSample::Evaluate(const SampleContext& context)
{
    StoreReturnedColour(colour, EvaluateElement(context, 0));
}

RenderElementsFrameBufferSample::RenderElementsFrameBufferSample(const Vector2& position_,
                                                                 std::shared_ptr<SampleAllocator> allocator_)
    : FrameBufferSample(position_, std::move(allocator_))
{
}

Colour RenderElementsFrameBufferSample::GetColour(int element) const
{
    return colours[Slot(element)];
}

void RenderElementsFrameBufferSample::SetColour(const Colour& value, int element)
{
    ReleaseAllocator();
    colours[Slot(element)] = value;
}

void RenderElementsFrameBufferSample::Evaluate(const SampleContext& context)
{
    // Both elements are asked of the same tree, so the results go straight into the array:
    // SetColour would release the tree after element 0 and leave element 1 nothing to evaluate.
    for (int element = 0; element < kElementCount; ++element)
        StoreReturnedColour(colours[element], EvaluateElement(context, element));
}

} // namespace Orvex
