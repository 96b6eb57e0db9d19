#pragma once
// Per-worker sample counts of the render statistics, and the colour queries that feed
// them. Counting is off unless switched on ("log-samples").
#include "foundation/Sample.h"

namespace Orvex {

bool IsSampleCountingEnabled();
void EnableSampleCounting(bool enabled);

// The calling worker's record (record 0 outside parallel loops).
SampleCountRecord& GetWorkerSampleCounts();
// Read and cleared between parallel loops.
SampleCountRecord SumWorkerSampleCounters();
void ResetWorkerSampleCounters();

// The sample's colour, counted into the calling worker's record first when counting is on.
Colour CountAndGetElementColour(const Sample& sample, const SampleContext& context, int element);
Colour CountAndGetColour(const Sample& sample, const SampleContext& context);

}  // namespace Orvex
