#pragma once
// The region renderer's pixel-sample store: one pixel sample per pixel of the render region,
// the guided sampler over that region and the pixels whose samples changed since the last
// display update.
#include "foundation/Grid.h"
#include "framebuffer/GuidedSampler.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/UpdatedPixels.h"

namespace Orvex {

class FrameBufferProgress;

class FrameBuffer {
public:
    // An empty pixel grid; the guided sampler for the default image size and the render
    // settings' padded region. The progress sink is not owned and may be null.
    explicit FrameBuffer(FrameBufferProgress* progress = nullptr);
    // The guided sampler goes first, then the pixel lists; the samples themselves must have
    // been deleted before (DeleteAllSamples).
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    Grid<PixelSample>& GetPixels() { return pixels; }
    const Grid<PixelSample>& GetPixels() const { return pixels; }
    GuidedSampler& GetGuidedSampler() { return guidedSampler; }
    const GuidedSampler& GetGuidedSampler() const { return guidedSampler; }
    FrameBufferProgress* GetProgress() const { return progress; }
    UpdatedPixels& GetUpdatedPixels() { return updatedPixels; }
    const UpdatedPixels& GetUpdatedPixels() const { return updatedPixels; }

private:
    Grid<PixelSample> pixels;
    FrameBufferProgress* progress;
    GuidedSampler guidedSampler;
    UpdatedPixels updatedPixels;
};

} // namespace Orvex
