/*
 * Walks sample trees recursively, parent first or children first, and builds tree release on the
 * second order. Each walk wraps the visitor in one that repeats the walk on a child, and hands it
 * to the sample's own child visit, which supplies the child contexts. A false answer travels back
 * up through those visits and ends the walk.
 */
#include "foundation/SampleWalks.h"

#include "foundation/TraceContext.h"

#include <stdexcept>

namespace Orvex {

namespace {

bool VisitChildrenBy(ChildContexts form, Sample& sample, const SampleVisitor& visitor, const SampleContext& context)
{
    return form == ChildContexts::WithPosition ? sample.VisitChildrenWithPosition(visitor, context)
                                               : sample.VisitChildren(visitor, context);
}

}  // namespace

bool VisitPreOrder(Sample& sample, const SampleContext& context, const SampleVisitor& visitor, ChildContexts form)
{
    if (!visitor(sample, context))
        return false;
    // Capturing the visitor by reference is enough, since the wrapper is used during this call and
    // the caller's visitor outlives it.
    const SampleVisitor descend = [&visitor, form](Sample& child, const SampleContext& childContext) {
        return VisitPreOrder(child, childContext, visitor, form);
    };
    return VisitChildrenBy(form, sample, descend, context);
}

bool VisitPostOrder(Sample& sample, const SampleContext& context, const SampleVisitor& visitor, ChildContexts form)
{
    const SampleVisitor descend = [&visitor, form](Sample& child, const SampleContext& childContext) {
        return VisitPostOrder(child, childContext, visitor, form);
    };
    // Leaving here skips the visitor for this sample, and the false answer does the same for its
    // ancestors.
    if (!VisitChildrenBy(form, sample, descend, context))
        return false;
    return visitor(sample, context);
}

void VisitSamples(Sample& root, SampleAllocator& allocator)
{
    const SampleVisitor deleter = [&allocator](Sample& sample, const SampleContext&) {
        // By now the children are gone, so ReleaseTo must not touch them. The root is released
        // too, leaving the caller's reference dangling.
        sample.ReleaseTo(allocator);
        return true;
    };
    VisitPostOrder(root, SampleContext(), deleter, ChildContexts::WithoutPosition);
}

void VisitSamples(Sample& root, const TraceContext& context)
{
    SampleAllocator* const allocator = context.GetReceiverAllocator();
    // Checked before the walk starts, so the exception leaves the tree whole.
    if (allocator == nullptr)
        throw std::logic_error("VisitSamples: the trace context has no receiver");
    VisitSamples(root, *allocator);
}

}  // namespace Orvex
