#pragma once
// Sets the render settings' sample limits for one test and puts the defaults back after it.
#include "interface/commands/OptionMessages.h"
#include "scene/RenderSettings.h"

namespace test {

class ScopedSampleLimits {
public:
    ScopedSampleLimits(float minimum, float maximum)
    {
        Orvex::Interface::TraceOptions options;
        options.minSamples = minimum;
        options.maxSamples = maximum;
        Orvex::GetRenderSettings().SetTraceOptions(options);
    }
    ~ScopedSampleLimits() { Orvex::GetRenderSettings().SetTraceOptions(Orvex::Interface::TraceOptions()); }
    ScopedSampleLimits(const ScopedSampleLimits&) = delete;
    ScopedSampleLimits& operator=(const ScopedSampleLimits&) = delete;
};

} // namespace test
