#pragma once
// Walks over sample trees, and the release of a whole tree.
#include "foundation/Sample.h"

namespace Orvex {

// Which child visit a walk goes through.
enum class ChildContexts { WithPosition, WithoutPosition };

// The visitor on the sample, then, when it answered true, the same walk over each child.
// Answers false as soon as any visitor does.
bool VisitPreOrder(Sample& sample, const SampleContext& context, const SampleVisitor& visitor, ChildContexts form);

// The same walk over the children first; when it answered true, the visitor on the
// sample, whose answer is the result.
bool VisitPostOrder(Sample& sample, const SampleContext& context, const SampleVisitor& visitor, ChildContexts form);

// Releases a tree bottom-up with the allocator given: every child before its parent, each
// sample exactly once. A sample whose VisitChildren answers false is neither descended
// into nor released, and neither are the samples above it.
void VisitSamples(Sample& root, SampleAllocator& allocator);
// The same with the allocator of the context's receiver; std::logic_error without one.
void VisitSamples(Sample& root, const TraceContext& context);

}  // namespace Orvex
