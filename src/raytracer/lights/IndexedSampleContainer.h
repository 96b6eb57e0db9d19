#pragma once
// The part that light-sample containers share: their sub-samples are reached by index through
// the container's own Entry(i), in order, for visits and for giving their shadow results back.
#include "foundation/SampleAllocator.h"
#include "lights/LightSample.h"

#include <cstdint>

namespace Orvex {

// Container: the concrete container, whose Entry(i) is sub-sample i.
template <class Container>
class IndexedSampleContainer : public ContainerLightSample {
public:
    // The sub-samples' children: their shadow samples.
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return EachEntry([&](Light::SampleBase& entry) { return entry.VisitChildrenWithPosition(visitor, parent); });
    }
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return EachEntry([&](Light::SampleBase& entry) { return entry.VisitChildren(visitor, parent); });
    }
    void* GetBlock() override { return this; }

    bool VisitSamples(const SampleVisitor& visitor, const SampleContext& context) const override
    {
        return EachEntry([&](Light::SampleBase& entry) { return visitor(entry, context); });
    }

protected:
    using ContainerLightSample::ContainerLightSample;

    // What the sub-samples' shadow rays left on surfaces was allocated apart from them.
    void ReleaseShadowSamples(SampleAllocator& allocator)
    {
        EachEntry([&allocator](Light::SampleBase& entry) {
            if (Sample* const shadow = entry.GetShadowSample())
                shadow->ReleaseTo(allocator);
            return true;
        });
    }

private:
    // visit(entry) on each sub-sample in index order; false as soon as it answers false.
    template <class Visit>
    bool EachEntry(Visit visit) const
    {
        const auto& self = static_cast<const Container&>(*this);
        for (std::uint32_t i = 0; i < GetGeneratedCount(); ++i)
            if (!visit(self.Entry(i)))
                return false;
        return true;
    }
};

} // namespace Orvex
