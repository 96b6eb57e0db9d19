/*
 * Points the guided sampler at the still empty pixel grid, taking its region and limits from the
 * render settings.
 */
#include "framebuffer/FrameBuffer.h"

#include "scene/RenderSettings.h"

namespace Orvex {

FrameBuffer::FrameBuffer(FrameBufferProgress* progress_)
    : progress(progress_), guidedSampler(pixels, GetRenderSettings().GetPaddedRenderRegion(), ReadSamplingLimits(GetRenderSettings()))
{
}

FrameBuffer::~FrameBuffer() = default;

} // namespace Orvex
