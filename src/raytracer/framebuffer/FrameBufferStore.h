#pragma once
// Passes over every sample of the framebuffer between tracing passes, on the worker team, the
// render thread among its workers: visiting, deleting, counting and re-filing the kept samples
// into a new pixel grid. Each reports its progress through the framebuffer's sink.
#include "foundation/Grid.h"
#include "foundation/Pixel.h"
#include "foundation/Sample.h"
#include "framebuffer/PixelSample.h"

#include <boost/function.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Orvex {

class FrameBuffer;
class GuidedSampler;

// True goes on; false stops the walk.
using FrameBufferSampleVisitor = boost::function<bool(const StoredSample&)>;

// Every sample in list order, rows handed out to the workers; false when a visitor answered
// false (the rest of that pixel is skipped and every row stops at its next pixel).
bool ForEachFrameBufferSample(FrameBuffer& frameBuffer, const FrameBufferSampleVisitor& visitor,
                              const std::wstring& text);

// Files one sample of the old grid, with its colours, into the new one, or drops it when it
// lies outside the new region; a cell that receives its first sample is stamped.
struct OldSampleDistributor {
    Grid<PixelSample>& target;
    GuidedSampler& guidedSampler;
    Pixel::Region region;
    std::uint64_t imageWidth;
    std::uint64_t imageHeight;

    // Sample i of the old pixel.
    bool operator()(const PixelSample& pixel, std::size_t i) const;
};

// Always true.
bool DistributeOldSamples(FrameBuffer& frameBuffer, const OldSampleDistributor& distributor,
                          const std::wstring& text);

// Centres of row r of a grid over the region, for an image of reciprocal size (1/W, 1/H).
void InitPixelCentres(std::uint64_t row, Grid<PixelSample>& target, const Pixel::Region& region, float inverseWidth,
                      float inverseHeight);

// A new image size or region: the guided sampler takes it, a new pixel grid over the region
// gets its centres and the kept samples ("Distributing samples"), and replaces the old grid.
void DistributeSamples(FrameBuffer& frameBuffer, std::uint32_t width, std::uint32_t height,
                       std::optional<Pixel::Region> region);

// Adds one pixel count per pixel and one primary-sample count per listed sample ("Counting
// samples").
void CountSamples(FrameBuffer& frameBuffer, SampleCountRecord& counts, const std::wstring& text);

// Stored samples hold no shading tree, so the pass only reports its task ("Collapsing").
void CollapseAllSamples(FrameBuffer& frameBuffer);
// Empties every list, keeping its storage for the next frame, with its updated flag set, and
// clears the computed flags ("Deleting samples"). The caller holds its pixel lock.
void DeleteAllSamples(FrameBuffer& frameBuffer);

} // namespace Orvex
