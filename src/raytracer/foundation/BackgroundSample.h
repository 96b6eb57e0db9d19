#pragma once
// The sample of an eye or reflection ray that leaves the scene.
#include "foundation/Sample.h"

namespace Orvex {
class Background;
class EyeRay;
} // namespace Orvex

class BackgroundSample final : public Orvex::WorldSpaceSample {
public:
    // Keeps the background and the ray's three directions, normalised.
    BackgroundSample(const Orvex::Background& background, const Orvex::EyeRay& ray);

    bool IsMaterialSample() const override { return false; }
    bool IsLightSample() const override { return false; }
    void Spawn(Orvex::TraceContext&) override {}
    void CountInto(Orvex::SampleCountRecord& record) const override;
    bool VisitChildrenWithPosition(const Orvex::SampleVisitor&, const Orvex::SampleContext&) override { return true; }
    bool VisitChildren(const Orvex::SampleVisitor&, const Orvex::SampleContext&) override { return true; }
    void* GetBlock() override { return this; }
    // Element 1: a grey of the display exposure. Otherwise the background colour,
    // or the colour of the context's environment map or of the background map
    // along the ray; alpha always 0.
    Orvex::Colour GetElementColour(const Orvex::SampleContext& context, int element) const override;
    Orvex::Colour GetColour(const Orvex::SampleContext& context) const override
    {
        return GetElementColour(context, 0);
    }
    float GetDistanceTo(const Orvex::Point&) const override;
    bool IsBackground() const override { return true; }

private:
    const Orvex::Background* background;
    Orvex::Vector3 direction;
    Orvex::Vector3 neighbourX;
    Orvex::Vector3 neighbourY;
};

namespace Orvex {

class TraceContext;

// A background sample for the ray from the context's current allocator; null
// when the allocator gives no memory.
BackgroundSample* CreateBackgroundSample(const Background& background, const EyeRay& ray, TraceContext& context);

} // namespace Orvex
