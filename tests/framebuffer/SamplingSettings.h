#pragma once
// Sets the render settings' sample limits for one test and puts the defaults back after it.
#include "framebuffer/GuidedSampler.h"
#include "interface/commands/OptionMessages.h"
#include "scene/RenderSettings.h"

#include <memory>

namespace test {

// The guided sampler's limits from the process-wide settings.
inline Orvex::SamplingLimits SettingsLimits()
{
    return Orvex::ReadSamplingLimits(Orvex::GetRenderSettings());
}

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

// Replaces the process-wide settings with a record of defaults that the test may change.
class ScopedRenderSettings {
public:
    ScopedRenderSettings()
        : internals(std::make_shared<Orvex::RenderSettings::RenderSettingsInternals>()),
          saved(Orvex::GetRenderSettings())
    {
        Orvex::GetRenderSettings() = Orvex::RenderSettings(internals);
    }
    ~ScopedRenderSettings() { Orvex::GetRenderSettings() = saved; }
    ScopedRenderSettings(const ScopedRenderSettings&) = delete;
    ScopedRenderSettings& operator=(const ScopedRenderSettings&) = delete;

    std::shared_ptr<Orvex::RenderSettings::RenderSettingsInternals> internals;

private:
    Orvex::RenderSettings saved;
};

} // namespace test
