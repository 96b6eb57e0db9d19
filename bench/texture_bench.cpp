// Texture lookups through the block cache against the same arithmetic on plain float arrays of
// the levels, on every worker, with 4096 x 4096 textures whose blocks are resident; and cache
// generation from a decoded image against FreeImage's rescaling of the same mip chain.
#include "TimingReporter.h"

#include "foundation/ParallelFor.h"
#include "foundation/Team.h"
#include "maps/MapLayerOperations.h"
#include "maps/TextureMap2D.h"
#include "maps/TextureSampler.h"
#include "platform/Utf.h"
#include "scene/GlobalColourCorrection.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

using namespace Orvex;

namespace {

constexpr unsigned kSide = 4096;
// 1,048,576 lookups, shared out among the workers in each round.
constexpr std::size_t kLookups = 1 << 20;

// One random lookup: u and v are drawn from 0 to 1, the footprint from 2^-12 to 2^-2 in texture
// space.
struct Lookup {
    float u, v, footprint;
};

// Decodes bytes as byte / 255, so the flat arrays hold the same values.
class PlainCorrection final : public ColourCorrection::ColourCorrectionManager {
public:
    Colour CorrectForDisplay(const Colour& c) const override { return c; }
    Colour CorrectForOutput(const Colour& c) const override { return c; }
    Colour DecodeBytes(const Colour8& c) const override
    {
        return {c.r * kByteToUnit, c.g * kByteToUnit, c.b * kByteToUnit, c.a * kByteToUnit};
    }
    Colour LineariseInput(const Colour& c) const override { return c; }
    Colour EncodeInput(const Colour& c) const override { return c; }
    float GetInputGamma() const override { return 1.0f; }
    float GetGamma() const override { return 1.0f; }
    // False even against itself, so a caller comparing managers always sees a change.
    bool Equals(const ColourCorrectionManager&) const override { return false; }
};

// The level as a row-major float array, as the sampler reads it.
struct FlatLevel {
    int width = 0;
    int height = 0;
    std::vector<Colour> texels;

    // No bounds check: callers clamp x and y first. The row offset is computed as std::size_t, so
    // it cannot overflow 32 bits.
    const Colour& At(std::uint32_t x, std::uint32_t y) const { return texels[std::size_t(y) * width + x]; }
};

// Blends the four texels around (u, v). Coordinates scale by size - 1, so they run from the first
// texel to the last: at width 4096, u = 0.5 gives x = 2047.5, hence columns 2047 and 2048 at half
// weight each. v is flipped, so small v reads the last rows.
Colour FlatBilinear(const FlatLevel& l, float u, float v)
{
    const float x = float(l.width - 1) * Fraction(u);
    const float y = float(l.height - 1) * (1.0f - Fraction(v));
    const std::uint32_t i = std::uint32_t(x), j = std::uint32_t(y);
    const float a = x - float(i), b = y - float(j);
    // The far neighbour is held at the edge. With v = 0 on 4096 rows, y is 4095 and j + 1 would be
    // row 4096, past the end; a level one texel wide reads its only column twice.
    const std::uint32_t i1 = std::min(i + 1, std::uint32_t(l.width - 1));
    const std::uint32_t j1 = std::min(j + 1, std::uint32_t(l.height - 1));
    const Colour t00 = l.At(i, j), t10 = l.At(i1, j), t01 = l.At(i, j1), t11 = l.At(i1, j1);
    // The four weights sum to 1, so a constant area keeps its colour.
    const float w00 = (1 - a) * (1 - b), w10 = a * (1 - b), w01 = (1 - a) * b, w11 = a * b;
    return {w00 * t00.r + w10 * t10.r + w01 * t01.r + w11 * t11.r, w00 * t00.g + w10 * t10.g + w01 * t01.g + w11 * t11.g,
            w00 * t00.b + w10 * t10.b + w01 * t01.b + w11 * t11.b, w00 * t00.a + w10 * t10.a + w01 * t01.a + w11 * t11.a};
}

// Blends bilinear reads from two neighbouring levels. The levels must not be empty and must run
// from finest to coarsest, as Flatten stores them.
Colour FlatTrilinear(const std::vector<FlatLevel>& levels, float u, float v, float footprint)
{
    const float level = MipLevelForFootprint(levels[0].width, levels[0].height, footprint, int(levels.size()) - 1);
    const int l0 = int(level);
    const float f = level - float(l0);
    // A whole level needs no second read. Level 2.25 blends levels 2 and 3 with f = 0.25, while
    // level 2.0 sets l1 to l0 and returns after one read. The clamp keeps l1 on the last level.
    const int l1 = f != 0.0f ? std::min(l0 + 1, int(levels.size()) - 1) : l0;
    const Colour a = FlatBilinear(levels[l0], u, v);
    if (l0 == l1)
        return a;
    const Colour b = FlatBilinear(levels[l1], u, v);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// Fills a kSide square image with noise, either four random bytes a pixel or random float RGB with
// alpha 1. The fixed seed gives the same pixels in every run.
platform::BitmapPtr MakeImage(bool floats)
{
    std::mt19937 random(7);
    if (!floats) {
        platform::BitmapPtr dib(FreeImage_Allocate(kSide, kSide, 32));
        for (unsigned y = 0; y < kSide; ++y) {
            BYTE* line = FreeImage_GetScanLine(dib.get(), int(y));
            // x counts bytes here, not pixels: 4 * 4096 = 16384 a line, alpha included.
            for (unsigned x = 0; x < 4 * kSide; ++x)
                line[x] = BYTE(random() & 0xFF);
        }
        return dib;
    }
    platform::BitmapPtr dib(FreeImage_AllocateT(FIT_RGBAF, kSide, kSide));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (unsigned y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(dib.get(), int(y)));
        for (unsigned x = 0; x < kSide; ++x)
            line[x] = {unit(random), unit(random), unit(random), 1.0f};
    }
    return dib;
}

// The textures, their flat copies and the lookups shared by the eight lookup cases. The
// constructor sets the global cache folder and colour correction before loading either map, so
// both load under those settings; keep that order.
struct Fixture {
    std::filesystem::path folder;
    std::shared_ptr<TextureMap2D> byteMap, floatMap;
    updateable_ptr<TextureMap2D, SceneNode> byteNode, floatNode;
    std::vector<FlatLevel> byteFlat, floatFlat;
    std::vector<Lookup> lookups;

    Fixture()
    {
        // mkdtemp writes the final name over the X characters, so it needs a mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "texture-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        SetTextureCacheFolder(platform::Utf8ToWide(folder.string() + "/"));
        SetGlobalColourCorrection(std::make_unique<PlainCorrection>());
        byteNode = Load(false, byteFlat);
        floatNode = Load(true, floatFlat);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // The exponent is uniform, so each doubling of the footprint gets an equal share of
        // lookups, from 1/4096 (one texel of the finest level) to 1/4 (1024 texels).
        for (std::size_t i = 0; i < kLookups; ++i)
            lookups.push_back({unit(random), unit(random), std::exp2(-12.0f + 10.0f * unit(random))});
    }
    ~Fixture()
    {
        // The error_code overload reports a failed removal without throwing, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Writes a noise image to the folder, builds a map node from that file, then appends each of
    // its levels to flat as floats. Whether bytes or floats are copied depends on what the map
    // itself reports, not on the floats argument.
    updateable_ptr<TextureMap2D, SceneNode> Load(bool floats, std::vector<FlatLevel>& flat)
    {
        const std::string name = floats ? "float.tif" : "bytes.png";
        const std::wstring path = platform::Utf8ToWide((folder / name).string());
        platform::BitmapPtr image = MakeImage(floats);
        FreeImage_Save(floats ? FIF_TIFF : FIF_PNG, image.get(), (folder / name).c_str(), 0);
        Interface::Maps::Texture2D message;
        message.fileName = path;
        message.mapCommon.tileU = message.mapCommon.tileV = 1;
        auto map = MakeNode<TextureMap2D>(message);
        // Every block resident, and the same texels as float arrays.
        map->UsesByteTexels() ? Flatten(*map->GetByteLevels(), flat) : Flatten(*map->GetFloatLevels(), flat);
        return map;
    }

    template <class Texel>
    void Flatten(const LevelSet<Texel>& levels, std::vector<FlatLevel>& flat)
    {
        // The same decoding as the global correction set in the constructor, so flat and cached
        // lookups blend equal values.
        const PlainCorrection plain;
        for (const auto& level : levels) {
            FlatLevel f{int(level->Width()), int(level->Height()), {}};
            f.texels.resize(std::size_t(f.width) * f.height);
            for (std::uint32_t y = 0; y < level->Height(); ++y)
                for (std::uint32_t x = 0; x < level->Width(); ++x)
                    f.texels[std::size_t(y) * f.width + x] = TexelColour(level->FetchTexel(x, y), &plain);
            flat.push_back(std::move(f));
        }
    }
};

Fixture& GetFixture()
{
    // Built when a lookup case first asks for it, ahead of its timed loop, and destroyed at exit.
    // A run of only the generation cases never pays for it.
    static Fixture fixture;
    return fixture;
}

// Each worker takes its share of the lookups; the sums keep the work alive.
template <class Lookup1>
void OnAllWorkers(benchmark::State& state, Lookup1 lookup)
{
    const std::vector<Lookup>& lookups = GetFixture().lookups;
    const std::size_t workers = GetTeam().GetWorkerCount();
    // Each worker's sum sits 16 floats, or 64 bytes, from the next, so workers do not contend for
    // one 64-byte cache line.
    std::vector<float> sums(workers * 16);
    for (auto _ : state) {
        ParallelFor(0, workers, [&](std::uint64_t w) {
            float sum = 0.0f;
            // Striding by the worker count covers every lookup exactly once: with 8 workers,
            // worker 3 takes 3, 11, 19 and so on.
            for (std::size_t i = w; i < lookups.size(); i += workers)
                sum += lookup(lookups[i]).g;
            // Added to shared memory once per round; the running sum stays local.
            sums[w * 16] += sum;
        });
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * lookups.size()));
}

// Declared without a body: only the two specialisations below exist, so another texel type fails
// at link time.
template <class Texel>
TextureSampler<Texel> SamplerOf(const TextureMap2D& map);
template <>
TextureSampler<Colour8> SamplerOf(const TextureMap2D& map)
{
    // Byte texels are decoded at lookup, so this sampler gets the global correction; the float one
    // below gets none.
    return {*map.GetByteLevels(), GetGlobalColourCorrection(), map};
}
template <>
TextureSampler<Colour> SamplerOf(const TextureMap2D& map)
{
    return {*map.GetFloatLevels(), nullptr, map};
}

void texture_bilinear_8bit(benchmark::State& state)
{
    // One sampler, made before the timed loop and shared by all workers.
    const auto sampler = SamplerOf<Colour8>(*GetFixture().byteNode);
    OnAllWorkers(state, [&](const Lookup& l) { return sampler.SampleBilinear(l.u, l.v, 0); });
}
void flat_bilinear_8bit(benchmark::State& state)
{
    const auto& levels = GetFixture().byteFlat;
    OnAllWorkers(state, [&](const Lookup& l) { return FlatBilinear(levels[0], l.u, l.v); });
}
void texture_bilinear_float(benchmark::State& state)
{
    const auto sampler = SamplerOf<Colour>(*GetFixture().floatNode);
    OnAllWorkers(state, [&](const Lookup& l) { return sampler.SampleBilinear(l.u, l.v, 0); });
}
void flat_bilinear_float(benchmark::State& state)
{
    const auto& levels = GetFixture().floatFlat;
    OnAllWorkers(state, [&](const Lookup& l) { return FlatBilinear(levels[0], l.u, l.v); });
}
void texture_filtered_8bit(benchmark::State& state)
{
    const auto sampler = SamplerOf<Colour8>(*GetFixture().byteNode);
    OnAllWorkers(state, [&](const Lookup& l) {
        return sampler.SampleFiltered({l.u, l.v, 0, l.footprint, l.footprint, 0, false}, 0);
    });
}
void flat_filtered_8bit(benchmark::State& state)
{
    const auto& levels = GetFixture().byteFlat;
    OnAllWorkers(state, [&](const Lookup& l) { return FlatTrilinear(levels, l.u, l.v, l.footprint); });
}
void texture_filtered_float(benchmark::State& state)
{
    const auto sampler = SamplerOf<Colour>(*GetFixture().floatNode);
    OnAllWorkers(state, [&](const Lookup& l) {
        return sampler.SampleFiltered({l.u, l.v, 0, l.footprint, l.footprint, 0, false}, 0);
    });
}
void flat_filtered_float(benchmark::State& state)
{
    const auto& levels = GetFixture().floatFlat;
    OnAllWorkers(state, [&](const Lookup& l) { return FlatTrilinear(levels, l.u, l.v, l.footprint); });
}

// Made once and kept unchanged; both generation cases work on clones of it.
platform::BitmapPtr& DecodedImage()
{
    static platform::BitmapPtr image = MakeImage(false);
    return image;
}

// The generation's own folder, so that it runs without the lookup textures.
const std::filesystem::path& GenerationFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "texture-generation-XXXXXX").string();
        std::filesystem::path made = ::mkdtemp(pattern.data());
        // The file holds a word, not an image: the pixels come from the clone passed to
        // GenerateFromImage.
        std::ofstream(made / "source.png") << "any";
        return made;
    }();
    return folder;
}

void cache_generation_8bit(benchmark::State& state)
{
    const std::wstring cache = platform::Utf8ToWide((GenerationFolder() / "generated.tcf").string());
    const std::wstring source = platform::Utf8ToWide((GenerationFolder() / "source.png").string());
    for (auto _ : state) {
        // Copying the 64 MiB image is kept out of the measured time.
        state.PauseTiming();
        platform::BitmapPtr image(FreeImage_Clone(DecodedImage().get()));
        state.ResumeTiming();
        TextureCacheFile file;
        if (!file.GenerateFromImage(image, source, cache))
            state.SkipWithError("generation failed");
    }
}

void freeimage_rescale_8bit(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        platform::BitmapPtr image(FreeImage_Clone(DecodedImage().get()));
        state.ResumeTiming();
        int width = kSide, height = kSide;
        // Twelve halvings take 4096 down to 1. Rounding up keeps a side that has reached 1 at 1,
        // so no size becomes 0 and the loop ends.
        while (width > 1 || height > 1) {
            width = (width + 1) / 2;
            height = (height + 1) / 2;
            // Each level is made from the one before. The rescale finishes reading the old image
            // before reset frees it.
            image.reset(FreeImage_Rescale(image.get(), width, height, FILTER_BOX));
        }
        benchmark::DoNotOptimize(image.get());
    }
}

} // namespace

// Wall time is needed because the lookups run on worker threads, which the main thread's CPU time
// would miss.
BENCHMARK(texture_bilinear_8bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flat_bilinear_8bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(texture_bilinear_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flat_bilinear_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(texture_filtered_8bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flat_filtered_8bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(texture_filtered_float)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flat_filtered_float)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three rounds are fixed here rather than left to the library to choose.
BENCHMARK(cache_generation_8bit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(freeimage_rescale_8bit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each kind must have both a texture_ and a flat_ case registered under exactly that name.
    for (const char* kind : {"bilinear_8bit", "bilinear_float", "filtered_8bit", "filtered_float"})
        reporter.PrintRatio(std::string("texture_") + kind, "flat_array", std::string("texture_") + kind,
                            std::string("flat_") + kind);
    reporter.PrintRatio("cache_generation_8bit", "freeimage_rescale", "cache_generation_8bit",
                        "freeimage_rescale_8bit");
    return 0;
}
