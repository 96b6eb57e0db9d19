#pragma once
// What the render thread and the render machine ask of the region renderer, the render thread's
// pixel worker. Everything runs on the render thread, except SaveFramebuffer, which the
// application's autosaves also call on the GUI thread.
#include "foundation/Sample.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Orvex {

class Filter;
class TraceContext;

class RegionRendering {
public:
    virtual ~RegionRendering() = default;

    // The "samplemem" option in megabytes, read with the trace options.
    virtual void SetMemoryLimit(std::optional<std::int32_t> megabytes) = 0;
    virtual void DeleteSamples() = 0;
    // The image size from the render settings; the region is the settings' padded render region.
    virtual void DistributeSamples(std::uint32_t width, std::uint32_t height) = 0;
    virtual void RestartSampling() = 0;
    virtual void ClearDisplay() = 0;
    // One tracing pass; true while the current region needs further passes.
    virtual bool TracePass(const TraceContext& context) = 0;
    virtual void CollapseSamples() = 0;
    virtual void UpdateDisplay() = 0;
    // Render thread: the colours of the samples that display updates left unresolved, before
    // something reads them.
    virtual void ResolvePendingColours() = 0;
    // Every pixel colour is computed again at the next display update.
    virtual void RefilterAll() = 0;
    // Taken only when it names another filter.
    virtual void SetFilter(std::shared_ptr<const Filter> filter) = 0;
    virtual std::shared_ptr<const Filter> GetFilter() const = 0;
    virtual void UpdateAutomaticExposure() = 0;
    // Any thread. Writes the image with its metadata; false when it could not be written.
    virtual bool SaveFramebuffer(const std::wstring& path, bool alpha) = 0;
    virtual SampleCountRecord CountSamples() = 0;
    // The display selection; written by the GUI thread, read at the next pixel update.
    virtual void SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element) = 0;
};

} // namespace Orvex
