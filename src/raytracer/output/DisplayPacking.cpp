#include "output/DisplayPacking.h"

#include "output/ColourLanes.h"
#include "output/GammaColourCorrection.h"
#include "output/ToneMapper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Orvex {

namespace {

constexpr std::uint32_t kInfinityBits = 0x7F800000u;
// Colours mapped at a time on the stack before they are packed.
constexpr std::size_t kBlock = 64;

using namespace lanes;

// Colour::ToARGB's alpha byte of the alpha clamped to [0, 1] (NaN to 0).
U4 AlphaBytes(F4 a)
{
    const F4 capped = a >= 1.0f ? Splat(1.0f) : a;
    const F4 scaled = (capped > 0.0f ? capped : Splat(0.0f)) * 256.0f;
    return scaled >= 255.0f ? U4{255, 255, 255, 255} : __builtin_convertvector(scaled, U4);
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
        steps_.thresholds[k] = low;
    }
    // Powers up to 1 space the steps more than 2^15 patterns apart, so that the byte steps at
    // most once inside a span; where it would not, every pixel takes the power.
    for (std::uint32_t k = 1; k < 255; ++k)
        if ((steps_.thresholds[k + 1] >> steps_.shift) == (steps_.thresholds[k] >> steps_.shift))
            return;
    steps_.buckets.resize((steps_.thresholds[255] >> steps_.shift) + 1);
    std::uint32_t byte = 0;
    for (std::size_t b = 0; b < steps_.buckets.size(); ++b) {
        const std::uint32_t start = static_cast<std::uint32_t>(b) << steps_.shift;
        while (byte < 255 && steps_.thresholds[byte + 1] <= start)
            ++byte;
        steps_.buckets[b] = static_cast<std::uint8_t>(byte);
    }
    tabled_ = true;
}

namespace {

// The display bytes of four channel values, from their floats' bits.
U4 ChannelBytes(const auto& steps, F4 x)
{
    const U4 bits = Bits(x);
    const auto inside = bits < steps.thresholds[255];
    const U4 bucket = inside ? bits >> steps.shift : U4{};
    const U4 start = {steps.buckets[bucket[0]], steps.buckets[bucket[1]], steps.buckets[bucket[2]],
                      steps.buckets[bucket[3]]};
    const U4 next = {steps.thresholds[start[0] + 1], steps.thresholds[start[1] + 1], steps.thresholds[start[2] + 1],
                     steps.thresholds[start[3] + 1]};
    const U4 byte = bits >= next ? start + 1 : start;
    // Negative values and NaN (bits above infinity's) give 0, infinity 255.
    const U4 beyond = bits <= kInfinityBits ? U4{255, 255, 255, 255} : U4{};
    return inside ? byte : beyond;
}

} // namespace

void DisplayPacker::PackFour(const Colour* in, std::uint32_t* out) const
{
    const Lanes c = Load(in);
    const U4 words = AlphaBytes(c.a) << 24 | ChannelBytes(steps_, c.r) << 16 | ChannelBytes(steps_, c.g) << 8 |
                     ChannelBytes(steps_, c.b);
    std::memcpy(out, &words, sizeof words);
}

std::uint32_t DisplayPacker::Pack(const Colour& c) const
{
    if (!tabled_)
        return correction_.CorrectForDisplay(c).ToARGB();
    const Colour four[4] = {c, c, c, c};
    std::uint32_t words[4];
    PackFour(four, words);
    return words[0];
}

void DisplayPacker::PackColours(std::span<const Colour> in, std::uint32_t* out) const
{
    if (!tabled_) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = correction_.CorrectForDisplay(in[i]).ToARGB();
        return;
    }
    std::size_t i = 0;
    for (; i + 4 <= in.size(); i += 4)
        PackFour(in.data() + i, out + i);
    for (; i < in.size(); ++i)
        out[i] = Pack(in[i]);
}

void DisplayPacker::PackRow(std::span<const Colour> in, std::uint32_t* out, const ToneMapper* mapper) const
{
    const auto blocks = [&](auto mapBlock) {
        Colour mapped[kBlock];
        for (std::size_t start = 0; start < in.size(); start += kBlock) {
            const std::span<const Colour> block = in.subspan(start, std::min(kBlock, in.size() - start));
            mapBlock(block, mapped);
            PackColours({mapped, block.size()}, out + start);
        }
    };
    // Each concrete mapper by name, so no call per pixel goes through the table.
    const auto each = [](const auto& m) {
        return [&m](std::span<const Colour> block, Colour* mapped) {
            std::transform(block.begin(), block.end(), mapped, [&m](const Colour& c) { return m.Map(c); });
        };
    };
    if (const auto* better = dynamic_cast<const BetterToneMapper*>(mapper))
        blocks([better](std::span<const Colour> block, Colour* mapped) { better->MapRow(block, mapped); });
    else if (const auto* simple = dynamic_cast<const SimpleToneMapper*>(mapper))
        blocks(each(*simple));
    else if (mapper != nullptr && dynamic_cast<const IdentityToneMapper*>(mapper) == nullptr)
        blocks(each(*mapper));
    else
        PackColours(in, out);
}

} // namespace Orvex
