#pragma once
// What the sample store keeps per stored sample: the blocks of the pixel lists (the records
// and any second colours) as the allocator hands them out, header included, over the samples
// they hold.
#include "foundation/Grid.h"
#include "framebuffer/PixelSample.h"

#include <malloc.h>

#include <cstdint>

namespace bench {

// A list's block as the allocator keeps it: the usable bytes and the chunk's header.
inline std::uint64_t BlockBytes(const void* data)
{
    return data == nullptr ? 0 : malloc_usable_size(const_cast<void*>(data)) + sizeof(std::size_t);
}

inline std::uint64_t StoredSampleBytes(const Orvex::Grid<Orvex::PixelSample>& pixels)
{
    std::uint64_t listBytes = 0, samples = 0;
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i) {
        const Orvex::PixelSample& pixel = pixels.Data()[i];
        listBytes += BlockBytes(pixel.samples.data()) + BlockBytes(pixel.noBackgroundColours.data());
        samples += pixel.samples.size();
    }
    return samples == 0 ? 0 : listBytes / samples;
}

} // namespace bench
