#include "output/DisplayPacking.h"

#include "output/GammaColourCorrection.h"
#include "output/ToneMapper.h"
#include "scene/ColourOperations.h"

#include <bit>
#include <cmath>

namespace Orvex {

namespace {

constexpr unsigned kBucketShift = 15;
constexpr std::uint32_t kInfinityBits = 0x7F800000u;

std::uint32_t AlphaByte(float a)
{
    return detail::ChannelToByte(ClampColourToValidRange({0.0f, 0.0f, 0.0f, a}).a);
}

// Maps a whole row with the concrete mapper, so no call per pixel goes through the table.
template <class Mapper, class Pack>
void MapAndPack(const Mapper& mapper, std::span<const Colour> in, std::uint32_t* out, Pack pack)
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = pack(mapper.Map(in[i]));
}

} // namespace

DisplayPacker::DisplayPacker(const ColourCorrection::ColourCorrectionManager& correction) : correction_(correction)
{
    const auto* gamma = dynamic_cast<const ColourCorrection::GammaColourCorrection*>(&correction);
    if (gamma == nullptr)
        return;
    const float power = 1.0f / gamma->GetGamma();
    // Beyond (0, 1] the byte is not monotonic at the ends (0^0 is 1, large powers overflow).
    if (!(power > 0.0f && power <= 1.0f))
        return;
    const auto direct = [power](std::uint32_t bits) {
        return detail::ChannelToByte(std::pow(std::bit_cast<float>(bits), power));
    };
    // The byte is non-decreasing in x, so each step is found by bisection over the bits.
    for (std::uint32_t k = 1; k < 256; ++k) {
        std::uint32_t low = 0;
        std::uint32_t high = kInfinityBits;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (direct(middle) >= k)
                high = middle;
            else
                low = middle + 1;
        }
        thresholds_[k] = low;
    }
    buckets_.resize((thresholds_[255] >> kBucketShift) + 1);
    std::uint32_t byte = 0;
    for (std::size_t b = 0; b < buckets_.size(); ++b) {
        const std::uint32_t start = static_cast<std::uint32_t>(b) << kBucketShift;
        while (byte < 255 && thresholds_[byte + 1] <= start)
            ++byte;
        buckets_[b] = static_cast<std::uint8_t>(byte);
    }
    tabled_ = true;
}

std::uint32_t DisplayPacker::ChannelByte(float x) const
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    // Negative values and NaN (bits above infinity's) give 0, infinity 255.
    if (bits >= thresholds_[255])
        return bits <= kInfinityBits ? 255u : 0u;
    std::uint32_t byte = buckets_[bits >> kBucketShift];
    while (bits >= thresholds_[byte + 1])
        ++byte;
    return byte;
}

std::uint32_t DisplayPacker::Pack(const Colour& c) const
{
    if (!tabled_)
        return correction_.CorrectForDisplay(c).ToARGB();
    return AlphaByte(c.a) << 24 | ChannelByte(c.r) << 16 | ChannelByte(c.g) << 8 | ChannelByte(c.b);
}

void DisplayPacker::PackRow(std::span<const Colour> in, std::uint32_t* out, const ToneMapper* mapper) const
{
    const auto pack = [this](const Colour& c) { return Pack(c); };
    if (const auto* simple = dynamic_cast<const SimpleToneMapper*>(mapper))
        MapAndPack(*simple, in, out, pack);
    else if (const auto* better = dynamic_cast<const BetterToneMapper*>(mapper))
        MapAndPack(*better, in, out, pack);
    else if (mapper != nullptr)
        MapAndPack(*mapper, in, out, pack);
    else
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = Pack(in[i]);
}

} // namespace Orvex
