#pragma once
// Packing of linear colours into 0xAARRGGBB display words through a colour correction, with
// the same words as CorrectForDisplay followed by Colour::ToARGB. For a gamma correction the
// colour bytes come from a table of the 255 linear values at which the byte steps up, so no
// pow is evaluated per pixel.
#include "foundation/Colour.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Orvex::ColourCorrection {
class ColourCorrectionManager;
}

namespace Orvex {

class ToneMapper;

class DisplayPacker {
public:
    // The correction must outlive the packer.
    explicit DisplayPacker(const ColourCorrection::ColourCorrectionManager& correction);

    std::uint32_t Pack(const Colour& c) const;
    // Each colour through the tone mapper (none: unmapped), then packed.
    void PackRow(std::span<const Colour> in, std::uint32_t* out, const ToneMapper* mapper) const;

private:
    // The display byte of one colour channel, from its float's bits.
    std::uint32_t ChannelByte(float x) const;

    const ColourCorrection::ColourCorrectionManager& correction_;
    bool tabled_ = false;
    // thresholds_[k]: the bits of the smallest non-negative float whose byte is at least k.
    std::array<std::uint32_t, 256> thresholds_{};
    // The byte at the start of each span of 2^15 float bit patterns below thresholds_[255].
    std::vector<std::uint8_t> buckets_;
};

} // namespace Orvex
