// The image pipeline's two heavy roads. Display: a 3840 x 2160 float framebuffer tone-mapped,
// gamma-corrected (2.2) and packed into display words row by row on every worker, against a
// memcpy of its bytes. Saving: a 1920 x 1080 Image saved as a 16-bit PNG and as an OpenEXR
// file, against FreeImage_Save of the same bitmap prepared beforehand.
#include <benchmark/benchmark.h>

#include "TimingReporter.h"

#include "foundation/ParallelFor.h"
#include "output/DisplayPacking.h"
#include "output/GammaColourCorrection.h"
#include "output/Image.h"
#include "output/ImageSaving.h"
#include "output/ToneMapper.h"

#include <FreeImage.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Orvex;

constexpr std::uint32_t kDisplayWidth = 3840;
constexpr std::uint32_t kDisplayHeight = 2160;
constexpr std::uint32_t kSaveWidth = 1920;
constexpr std::uint32_t kSaveHeight = 1080;

// Linear colours as a render leaves them: mostly below 1, some highlights above.
std::vector<Colour> Framebuffer(std::uint32_t width, std::uint32_t height)
{
    // The fixed seed gives the same pixels in every run and in both sizes' generators, so timings
    // of separate runs work on equal data.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    // Widening the width first makes the product a size_t multiplication rather than a 32-bit one.
    std::vector<Colour> pixels(std::size_t{width} * height);
    for (Colour& c : pixels) {
        // One boost is drawn per pixel and shared by its three channels, so about one pixel in
        // twenty is up to eight times brighter; a channel draw of 0.5 then becomes 4.0.
        const float boost = level(random) < 0.05f ? 8.0f : 1.0f;
        c = {level(random) * boost, level(random) * boost, level(random) * boost, 1.0f};
    }
    return pixels;
}

const std::vector<Colour>& DisplayFramebuffer()
{
    // Built on the first call and shared afterwards. The display benchmarks make that call before
    // their timing loops, so generating the 8,294,400 pixels is not measured.
    static const std::vector<Colour> pixels = Framebuffer(kDisplayWidth, kDisplayHeight);
    return pixels;
}

// Shared body of the two tone-mapping benchmarks, which differ only in the mapper. The gamma
// correction, the packer and the output buffer are set up once, outside the timed loop.
void MapRows(benchmark::State& state, const ToneMapper& mapper)
{
    const std::vector<Colour>& pixels = DisplayFramebuffer();
    const ColourCorrection::GammaColourCorrection gamma(2.2f, 2.2f, 2.2f);
    const DisplayPacker packer(gamma);
    std::vector<std::uint32_t> words(pixels.size());
    for (auto _ : state) {
        // Each row is one work item and writes only its own slice of the output, so the workers
        // need no locking. Row 2, for example, covers words 7680 to 11519.
        ParallelForDynamic(kDisplayHeight, [&](std::uint64_t y) {
            const std::size_t start = y * kDisplayWidth;
            packer.PackRow(std::span(pixels).subspan(start, kDisplayWidth), words.data() + start, &mapper);
        });
        // Nothing reads the packed words, so these two calls keep the compiler from treating the
        // writes as dead and dropping the work.
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
}

void TonemapDisplaySimple(benchmark::State& state)
{
    // The temporary mapper lives until the end of this full expression, which covers the whole
    // benchmark run inside MapRows.
    MapRows(state, SimpleToneMapper(0.5f));
}

void TonemapDisplayBetter(benchmark::State& state)
{
    MapRows(state, BetterToneMapper(0.5f));
}

void MemcpyFramebuffer(benchmark::State& state)
{
    const std::vector<Colour>& pixels = DisplayFramebuffer();
    std::vector<Colour> copy(pixels.size());
    for (auto _ : state) {
        // The baseline copies the float colours on the calling thread alone, while the
        // tone-mapping runs spread their rows over workers.
        std::memcpy(copy.data(), pixels.data(), pixels.size() * sizeof(Colour));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

const Image& SaveImageSource()
{
    static const Image image = [] {
        Image made(kSaveWidth, kSaveHeight);
        // The pixel vector is replaced whole, so its size has to stay equal to width times height,
        // here 2,073,600.
        made.GetPixels() = Framebuffer(kSaveWidth, kSaveHeight);
        made.GetMetadata().SetFloat("Gamma", 2.2f);
        made.GetMetadata().SetInt("History", 1);
        return made;
    }();
    return image;
}

std::filesystem::path Scratch(const char* name)
{
    // The folder is created once, on first use; create_directories without an error code throws if
    // that fails. All the saved files go in here, which lets main delete them together.
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() / "corvane-image-bench";
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder / name;
}

// The bitmap our save builds, made once for FreeImage's own save.
FIBITMAP* PreparedBitmap(FREE_IMAGE_TYPE type)
{
    const Image& image = SaveImageSource();
    // The caller owns the returned bitmap and has to unload it.
    FIBITMAP* bitmap = FreeImage_AllocateT(type, static_cast<int>(kSaveWidth), static_cast<int>(kSaveHeight));
    for (std::uint32_t y = 0; y < kSaveHeight; ++y) {
        // FreeImage stores scanlines bottom-up, so image row 0 goes to scanline 1079 and row 1079
        // to scanline 0.
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(kSaveHeight - 1 - y));
        for (std::uint32_t x = 0; x < kSaveWidth; ++x) {
            const Colour& c = image.GetPixel(x, y);
            if (type == FIT_RGB16) {
                // Highlights are clamped to 1 before scaling, since a larger value would not fit
                // in 16 bits: 4.0 gives 65535. The cast truncates, so 0.5 gives 32767. The
                // generated colours are never negative, so there is no lower clamp.
                const auto word = [](float v) { return static_cast<WORD>((v >= 1.0f ? 1.0f : v) * 65535.0f); };
                reinterpret_cast<FIRGB16*>(line)[x] = {word(c.r), word(c.g), word(c.b)};
            } else {
                // Float channels are stored as they are, so highlights above 1 survive in the EXR
                // bitmap.
                reinterpret_cast<FIRGBF*>(line)[x] = {c.r, c.g, c.b};
            }
        }
    }
    return bitmap;
}

void SavePng16(benchmark::State& state)
{
    const std::wstring path = Scratch("ours.png").wstring();
    // Every iteration writes to the same path and starts from the float Image, so whatever
    // conversion the save needs is part of the measured time.
    for (auto _ : state)
        if (!SaveImageByExtension(path, SaveImageSource(), false, nullptr))
            state.SkipWithError("save failed");
}

void SaveExr(benchmark::State& state)
{
    const std::wstring path = Scratch("ours.exr").wstring();
    for (auto _ : state)
        if (!SaveImageByExtension(path, SaveImageSource(), false, nullptr))
            state.SkipWithError("save failed");
}

void FreeImageSave(benchmark::State& state, FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type, const char* name)
{
    // Filled before the loop, so the time covers FreeImage_Save alone and not the conversion of
    // the pixels. The format and the bitmap type have to suit each other: 16-bit RGB for PNG,
    // float RGB for EXR.
    FIBITMAP* const bitmap = PreparedBitmap(type);
    const std::string path = Scratch(name).string();
    for (auto _ : state)
        if (!FreeImage_Save(format, bitmap, path.c_str(), 0))
            state.SkipWithError("save failed");
    FreeImage_Unload(bitmap);
}

void FreeImageSavePng16(benchmark::State& state)
{
    FreeImageSave(state, FIF_PNG, FIT_RGB16, "freeimage.png");
}

void FreeImageSaveExr(benchmark::State& state)
{
    FreeImageSave(state, FIF_EXR, FIT_RGBF, "freeimage.exr");
}

// Wall-clock time is used because the CPU time of the calling thread would miss the work done by
// the other workers.
BENCHMARK(TonemapDisplaySimple)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(TonemapDisplayBetter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(MemcpyFramebuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(SavePng16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(FreeImageSavePng16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SaveExr)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(FreeImageSaveExr)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The last two arguments repeat the names under which the benchmarks are registered, so
    // renaming a benchmark function means changing them here too. The ratios come after the run
    // because they need its results.
    reporter.PrintRatio("tonemap_display_simple", "memcpy", "TonemapDisplaySimple", "MemcpyFramebuffer");
    reporter.PrintRatio("tonemap_display_better", "memcpy", "TonemapDisplayBetter", "MemcpyFramebuffer");
    reporter.PrintRatio("save_png16", "freeimage", "SavePng16", "FreeImageSavePng16");
    reporter.PrintRatio("save_exr", "freeimage", "SaveExr", "FreeImageSaveExr");
    benchmark::Shutdown();
    std::error_code ignored;
    // The parent of any scratch path is the scratch folder itself. The error-code overload keeps a
    // failed cleanup from throwing after the results are out.
    std::filesystem::remove_all(Scratch("ours.png").parent_path(), ignored);
    return 0;
}
