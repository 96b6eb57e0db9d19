/*
 * Counts samples by kind when their colour is queried, with one record per worker so that counting
 * needs no lock. The colour queries check a global switch, add to the calling worker's record,
 * then ask the sample for its colour. The totals come from summing the records, which are plain
 * integers, so summing or resetting must not overlap with counting.
 */
#include "foundation/SampleCounters.h"

#include "foundation/Team.h"

#include <atomic>
#include <vector>

namespace Orvex {

namespace {

// A cache line each, so workers counting side by side do not share one.
struct alignas(64) PaddedRecord {
    // Seven 8-byte counters take 56 bytes; the alignment rounds the element size up to 64, which
    // keeps neighbours in the vector apart.
    SampleCountRecord record;
};

std::atomic<bool> countingEnabled{false};

std::vector<PaddedRecord>& WorkerRecords()
{
    // Sized once, on first use, so references handed out by GetWorkerSampleCounts stay valid.
    static std::vector<PaddedRecord> records(GetProcessorCount());
    return records;
}

void CountIfEnabled(const Sample& sample)
{
    // Relaxed order is enough, as the flag publishes no other data.
    if (countingEnabled.load(std::memory_order_relaxed))
        sample.CountInto(GetWorkerSampleCounts());
}

}  // namespace

bool IsSampleCountingEnabled()
{
    return countingEnabled.load(std::memory_order_relaxed);
}

void EnableSampleCounting(bool enabled)
{
    countingEnabled.store(enabled, std::memory_order_relaxed);
}

SampleCountRecord& GetWorkerSampleCounts()
{
    return WorkerRecords()[CurrentWorkerIndex()].record;
}

SampleCountRecord SumWorkerSampleCounters()
{
    SampleCountRecord sum;
    for (const PaddedRecord& worker : WorkerRecords())
        sum += worker.record;
    return sum;
}

void ResetWorkerSampleCounters()
{
    for (PaddedRecord& worker : WorkerRecords())
        worker.record = SampleCountRecord();
}

Colour CountAndGetElementColour(const Sample& sample, const SampleContext& context, int element)
{
    CountIfEnabled(sample);
    return sample.GetElementColour(context, element);
}

Colour CountAndGetColour(const Sample& sample, const SampleContext& context)
{
    CountIfEnabled(sample);
    return sample.GetColour(context);
}

}  // namespace Orvex
