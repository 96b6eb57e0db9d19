#pragma once
// The base of every result of tracing. Samples form trees held by raw pointers: a parent
// owns its children and releases them with the allocator that built them. A sample lives
// in a block of a SampleAllocator; destroying it never frees memory, ReleaseTo does.
#include "foundation/Colour.h"
#include "foundation/SampleContext.h"
#include "foundation/Vector.h"

#include <array>
#include <boost/function.hpp>
#include <cstdint>

namespace Orvex {

class Sample;
class SampleAllocator;
class TraceContext;

// Takes a sample and its context; false stops the walk.
using SampleVisitor = boost::function<bool(Sample&, const SampleContext&)>;

enum SampleKind : unsigned {
    PrimarySampleKind,
    PixelSampleKind,
    BackgroundSampleKind,
    MaterialSampleKind,
    LightSampleKind,
    GISampleKind,
    OtherSampleKind,
    SampleKindCount,
};

// Seven counters, by SampleKind.
struct SampleCountRecord {
    std::array<std::uint64_t, SampleKindCount> counters{};

    void Add(SampleKind kind) { ++counters[kind]; }
    SampleCountRecord& operator+=(const SampleCountRecord& other);
    bool operator==(const SampleCountRecord&) const = default;
};

class Sample {
public:
    // Destroys in place; the block stays with its allocator.
    virtual ~Sample() = default;

    virtual bool IsMaterialSample() const;
    virtual bool IsLightSample() const;
    // Starts the sample's own tracing work; nothing by default.
    virtual void Spawn(TraceContext& context);
    // Adds 1 to the counter of the sample's kind; "other" by default.
    virtual void CountInto(SampleCountRecord& record) const;
    // Destroys the sample and gives its block to the allocator. A class that owns further
    // blocks frees them first.
    virtual void ReleaseTo(SampleAllocator& allocator);

    // Call the visitor once per child in list order, with a child context in which the
    // position is present (or, for VisitChildren, not set by the walk). Stop and answer
    // false at the first visitor that answers false; true otherwise.
    virtual bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) = 0;
    virtual bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) = 0;

    // Start of the block that holds this sample (itself, or the object it is embedded in).
    virtual void* GetBlock() = 0;

    // The two defaults call each other: every concrete class overrides at least one.
    virtual Colour GetElementColour(const SampleContext& context, int element) const;
    virtual Colour GetColour(const SampleContext& context) const;
    // The sample says its ray left the scene; false but for world-space samples that do.
    virtual bool IsBackground() const;

protected:
    Sample() = default;
    Sample(const Sample&) = default;
    Sample& operator=(const Sample&) = default;
};

// Material samples, collapsed samples and background samples.
class WorldSpaceSample : public Sample {
public:
    virtual float GetDistanceTo(const Point& point) const = 0;
};

}  // namespace Orvex
