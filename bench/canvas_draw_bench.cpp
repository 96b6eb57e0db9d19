// One paint of the canvas: a 1280 x 1024 window over a 1920 x 1080 image at 100 %, plain and
// with a 640 x 320 start-up overlay and its buttons, against filling the same buffer.
#include <benchmark/benchmark.h>

#include "TimingReporter.h"

#include "output/Image.h"
#include "output/canvas/SoftCanvas.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace Orvex;

constexpr std::uint32_t kWindowWidth = 1280;
constexpr std::uint32_t kWindowHeight = 1024;

class BufferContext final : public Canvas::DeviceContext {
public:
    std::vector<std::uint32_t>& GetBuffer() override { return buffer; }
    // Makes the painted pixels count as used, so the compiler cannot drop the work that wrote
    // them.
    void Present(std::uint32_t, std::uint32_t) override { benchmark::DoNotOptimize(buffer.data()); }
    std::vector<std::uint32_t> buffer;
};

std::shared_ptr<Image> Picture(std::uint32_t width, std::uint32_t height, float alpha)
{
    auto image = std::make_shared<Image>(width, height);
    for (Colour& c : image->GetPixels())
        c = Colour(0.2f, 0.4f, 0.6f, alpha);
    return image;
}

std::unique_ptr<Canvas::SoftCanvas> MakeCanvas(bool overlay)
{
    auto canvas = std::make_unique<Canvas::SoftCanvas>(Colour(0.5f));
    canvas->SetWindowRect({0, 0, kWindowWidth, kWindowHeight});
    // The pixel count has to match the 1920 x 1080 region passed with it.
    std::vector<std::uint32_t> pixels(1920u * 1080u, 0x00336699u);
    canvas->SetImage(pixels, Pixel::Region(0, 0, 1920, 1080));
    canvas->ZoomInAt({0, 0, kWindowWidth, kWindowHeight}, {640, 512});
    // Steps back out around the window's centre until the index is at most 23; the loop relies on
    // ZoomOutAt lowering the index each time.
    while (canvas->GetZoomIndex() > 23)
        canvas->ZoomOutAt({0, 0, kWindowWidth, kWindowHeight}, {640, 512});
    if (overlay) {
        Canvas::OverlaySet set;
        set.picture = Picture(640, 320, 0.8f);
        set.bottomMargin = 40;
        set.topRightNormal = Picture(32, 32, 1.0f);
        set.bottomLeftNormal = Picture(160, 40, 1.0f);
        canvas->SetOverlay(set);
    }
    return canvas;
}

void Paint(benchmark::State& state, bool overlay)
{
    // Built outside the timed loop, so setting up the image and overlay is not measured.
    const auto canvas = MakeCanvas(overlay);
    for (auto _ : state) {
        // A new context starts with an empty buffer, so each paint includes allocating it, as
        // FillBuffer does.
        BufferContext context;
        canvas->Draw(context);
    }
    // One item is one window pixel, 1,310,720 a paint; widening the count first keeps the product
    // from overflowing 32 bits.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWindowWidth * kWindowHeight);
}

// The function names are the keys main looks up for the ratios, so a rename has to be made there
// too.
void PaintImage(benchmark::State& state) { Paint(state, false); }
void PaintWithOverlay(benchmark::State& state) { Paint(state, true); }

void FillBuffer(benchmark::State& state)
{
    for (auto _ : state) {
        BufferContext context;
        // The resize allocates and zeroes the buffer inside the timing, before the fill writes it
        // again.
        context.buffer.resize(std::size_t{kWindowWidth} * kWindowHeight);
        std::fill(context.buffer.begin(), context.buffer.end(), 0xFF808080u);
        benchmark::DoNotOptimize(context.buffer.data());
    }
}

BENCHMARK(PaintImage)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintWithOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(FillBuffer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The times exist only after the run. Paints of 3 ms against fills of 1.5 ms print 2.000; a
    // case left out by a filter prints no line.
    reporter.PrintRatio("canvas_paint", "fill", "PaintImage", "FillBuffer");
    reporter.PrintRatio("canvas_paint_overlay", "fill", "PaintWithOverlay", "FillBuffer");
    return 0;
}
