/*
 * Supplies the default answers of the sample base class, which concrete samples override where
 * they differ, and the release that pairs a sample's destructor with its allocator.
 */
#include "foundation/Sample.h"

#include "foundation/SampleAllocator.h"

namespace Orvex {

SampleCountRecord& SampleCountRecord::operator+=(const SampleCountRecord& other)
{
    for (unsigned kind = 0; kind < SampleKindCount; ++kind)
        counters[kind] += other.counters[kind];
    return *this;
}

bool Sample::IsMaterialSample() const
{
    return false;
}

bool Sample::IsLightSample() const
{
    return false;
}

void Sample::Spawn(TraceContext&) {}

void Sample::CountInto(SampleCountRecord& record) const
{
    record.Add(OtherSampleKind);
}

void Sample::ReleaseTo(SampleAllocator& allocator)
{
    // The block is asked for first because GetBlock is virtual and the object no longer exists
    // after the destructor call.
    void* const block = GetBlock();
    this->~Sample();
    allocator.Free(block);
}

Colour Sample::GetElementColour(const SampleContext& context, int) const
{
    return GetColour(context);
}

Colour Sample::GetColour(const SampleContext& context) const
{
    // A sample with per-element colours answers the plain query with element 0.
    return GetElementColour(context, 0);
}

bool Sample::IsBackground() const
{
    return false;
}

}  // namespace Orvex
