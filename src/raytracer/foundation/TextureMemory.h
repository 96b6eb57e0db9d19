#pragma once

#include <atomic>
#include <cstdint>

namespace Orvex {

// Resident texture blocks: 8-bit blocks are 16 KiB, float blocks 64 KiB.
struct TextureBlockCounts {
    std::uint32_t byteBlocks = 0;
    std::uint32_t floatBlocks = 0;

    constexpr bool operator==(const TextureBlockCounts&) const = default;
};

// Written by the render thread after each purge, read by the GUI thread.
class TextureMemoryCounters {
public:
    void Store(const TextureBlockCounts& counts);
    TextureBlockCounts Load() const;

private:
    std::atomic<std::uint32_t> byteBlocks_{0};
    std::atomic<std::uint32_t> floatBlocks_{0};
};

TextureMemoryCounters& GetTextureMemoryCounters();

// Whole megabytes, each kind truncated on its own.
std::uint64_t TextureMemoryMegabytes(const TextureBlockCounts& counts);

} // namespace Orvex
