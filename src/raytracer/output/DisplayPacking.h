#pragma once
// Packing of linear colours into 0xAARRGGBB display words through a colour correction, with
// the same words as CorrectForDisplay followed by Colour::ToARGB. For a gamma correction the
// colour bytes come from a table of the 255 linear values at which the byte steps up, so no
// pow is evaluated per pixel: a span of float bit patterns gives the byte at its start, and
// the spans are narrow enough for the byte to step at most once inside one.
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
    // Where each display byte starts among the float bit patterns of a colour channel.
    struct ByteSteps {
        // thresholds[k]: the bits of the smallest non-negative float whose byte is at least k.
        std::array<std::uint32_t, 256> thresholds{};
        // The byte at the start of each span of 2^shift float bit patterns below thresholds[255].
        std::vector<std::uint8_t> buckets;
        static constexpr unsigned shift = 15;
    };

    // Four colours' words through the table.
    void PackFour(const Colour* in, std::uint32_t* out) const;
    void PackColours(std::span<const Colour> in, std::uint32_t* out) const;

    const ColourCorrection::ColourCorrectionManager& correction_;
    bool tabled_ = false;
    ByteSteps steps_;
};

} // namespace Orvex
