#pragma once
// What the sample store keeps per stored sample: the sample's block in the store's pool (with
// the pool's header) and its share of the pixel lists' storage.
#include "framebuffer/FrameBufferSample.h"
#include "framebuffer/Grid.h"
#include "framebuffer/PixelSample.h"
#include "platform/ArenaSizeClasses.h"

#include <cstdint>

namespace bench {

inline std::uint64_t StoredSampleBytes(const Orvex::Grid<Orvex::PixelSample>& pixels)
{
    std::uint64_t listBytes = 0, samples = 0;
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i) {
        listBytes += pixels.Data()[i].samples.capacity() * sizeof(Orvex::FrameBufferSample*);
        samples += pixels.Data()[i].samples.size();
    }
    if (samples == 0)
        return 0;
    const std::size_t block = platform::ArenaSizeClassBytes(
        platform::ArenaSizeClassOf(sizeof(Orvex::BeautyFrameBufferSample) + platform::kArenaUnit));
    return block + listBytes / samples;
}

} // namespace bench
