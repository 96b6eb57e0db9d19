#pragma once
// Decides where the next primary samples of the render region go: a random stage spreads the
// minimum number of samples per pixel, then six guided stages give each pixel a budget from
// its local sample density and contrast, strict and low-capped at first and at full
// sensitivity and the maximum samples per pixel in the last.
//
// Also keeps the Voronoi grid through its stamper, telling it how far each first sample reaches.
#include "foundation/Colour.h"
#include "foundation/Grid.h"
#include "foundation/ImagePlaneSampleGenerator.h"
#include "foundation/ParallelFor.h"
#include "foundation/Pixel.h"
#include "foundation/RandomDrawBuffers.h"
#include "foundation/TileOrder.h"
#include "foundation/Vector.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/SamplingDiagnostics.h"
#include "framebuffer/VoronoiGrid.h"
#include "framebuffer/VoronoiStamper.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

class RenderSettings;

// What the stages aim for: the samples per pixel between which they budget, and the contrast
// threshold that the guided stages' sensitivity scales.
struct SamplingLimits {
    float minimumSamples = 1.0f;
    float maximumSamples = 1.0f;
    float contrastThreshold = 0.05f;
};
// The settings' sample limits and the smallest component of their contrast threshold.
SamplingLimits ReadSamplingLimits(const RenderSettings& settings);

// A pixel's budget for a guided stage: what its target lacks, but a single sample for a pixel
// that has none yet.
float StageBudget(float target, std::uint16_t count);

class GuidedSampler {
public:
    static constexpr std::uint32_t kDefaultWidth = 720;
    static constexpr std::uint32_t kDefaultHeight = 405;
    static constexpr int kGuidedStages = 6;

    // The default image size; the region is the given one clipped to the image, else the
    // whole image. Ends with Reset.
    GuidedSampler(const Grid<PixelSample>& pixels, std::optional<Pixel::Region> region, const SamplingLimits& limits);
    ~GuidedSampler();
    GuidedSampler(const GuidedSampler&) = delete;
    GuidedSampler& operator=(const GuidedSampler&) = delete;

    // A new image size and region: the grids take the region's size and are cleared; the
    // stages and the generator stay.
    void SetSize(std::uint32_t width, std::uint32_t height, std::optional<Pixel::Region> region);
    // Density, contrast, Voronoi, computed-flag, budget and count grids to their empty values;
    // the display grid keeps its words.
    void ClearGrids();
    void ClearComputedFlags();

    // Starts the region over with the random stage under these limits.
    void Reset(const SamplingLimits& limits);
    // Six guided stages again over the samples there are, at once unless in the random stage.
    void Restart();
    // The next position; false once sampling is finished or while the current stage turns out
    // exhausted (the call after that starts the next stage).
    bool NextPosition(Vector2& position);
    // As NextPosition called until it answers false or count positions are out, appended to
    // out; how many. The positions may come in tile order instead, which the next call tells.
    std::uint64_t NextPositions(PositionList& out, std::uint64_t count);
    bool LastPositionsInTileOrder() const { return lastInTileOrder; }

    // The measurement before a guided stage: density, the stamped Voronoi grid, contrast, budget.
    // The density and contrast are left as they were when no budget of the stage follows the
    // contrast, the stage hands out nothing and no display shows them.
    void Update();
    void Rebuild();

    // The pixel at image coordinates (x, y) has just received its first sample. Until the
    // density is first measured, the stamp's reach follows the spread of the random stage's
    // positions handed out so far instead of an all-zero density. Only noted here.
    void StampFirstSample(const PixelSample& pixel, std::uint64_t x, std::uint64_t y);
    // The Voronoi grid with every noted first sample stamped. Called from outside the worker team.
    const VoronoiGrid& GetMergedVoronoiGrid();
    // Where the first samples are noted and stamped, for a caller that stamps them in steps.
    VoronoiStamper& GetStamper() { return stamper; }
    // The colour to show at image coordinates (x, y): the pixel's own when it holds samples,
    // its nearest sampled pixel's otherwise, (0, 0, 0, 0) when none is known or outside the
    // region. The grid is image-sized.
    Colour VoronoiColourLookup(std::uint64_t x, std::uint64_t y, const Grid<Colour>& colours);
    // The fill of pixels without samples from their nearest sampled pixel, in two image-sized
    // grids at once: begun on the render thread once the colours are written, then row by row
    // of the region on the workers, each row after the stamps of its band.
    // A row writes only the pixels whose own colours or whose centre's colours were written
    // since the last fill (SetComputed); every other pixel already holds what a full fill
    // would give it, since a new centre's colours are written in the update after its stamp.
    // False, and nothing to fill, when no pixel's colours were written since the last fill.
    bool BeginVoronoiFill();
    void FillVoronoiRow(std::uint64_t row, Grid<Colour>& display, Grid<Colour>& floats) const;

    // The display grid and the diagnostic colours of the sampler's state.
    SamplingDiagnostics& GetDiagnostics() { return diagnostics; }
    const SamplingDiagnostics& GetDiagnostics() const { return diagnostics; }

    bool IsInFirstHalfOfRandomStage() const;
    Pixel::Position IndexToPosition(std::uint64_t index) const;
    // Region-relative coordinates of an image pixel inside the region.
    std::optional<Pixel::Position> ToRegionPosition(std::uint64_t x, std::uint64_t y) const;

    // Readers and writers at image coordinates inside the region.
    float GetBudget(std::uint64_t x, std::uint64_t y) const { return budget.At(Local(x, y)); }
    const Vector4& GetContrast(std::uint64_t x, std::uint64_t y) const { return contrast.At(Local(x, y)); }
    float GetDensity(std::uint64_t x, std::uint64_t y) const { return density.At(Local(x, y)); }
    bool IsComputed(std::uint64_t x, std::uint64_t y) const { return computed.At(Local(x, y)) != 0; }
    // The pixel's colours were just written.
    void SetComputed(std::uint64_t x, std::uint64_t y)
    {
        computed.At(Local(x, y)) = colourRound;
        // Read first, so that the writing workers do not keep writing the shared line.
        if (!colourWritten.load(std::memory_order_relaxed))
            colourWritten.store(true, std::memory_order_relaxed);
    }
    std::uint16_t GetCount(std::uint64_t x, std::uint64_t y) const { return counts.At(Local(x, y)); }

    std::uint32_t GetImageWidth() const { return imageWidth; }
    std::uint32_t GetImageHeight() const { return imageHeight; }
    const Pixel::Region& GetRegion() const { return region; }
    float GetMinimumSamples() const { return minimumSamples; }
    float GetMaximumSamples() const { return maximumSamples; }
    float GetScale() const { return scale; }
    std::int32_t GetPassesLeft() const { return passesLeft; }
    std::uint32_t GetTotalBudget() const { return totalBudget; }
    std::uint64_t GetStageSize() const { return stageSize; }
    // Positions the current stage's generator still holds.
    std::uint64_t GetRemaining() const { return generator ? generator->Remaining() : 0; }
    bool IsRandomStage() const { return randomStage; }
    bool IsFinished() const { return finished; }
    const Grid<PixelSample>& GetPixels() const { return pixels; }
    // The image-sized grid of clamped element-0 averages that the pixels' resolved flags
    // vouch for, read by the contrast measurement; null when there is none.
    void SetResolvedColours(const Grid<Colour>* colours) { resolvedColours = colours; }
    // Whether a display may show the density and contrast diagnostics; true until told.
    void SetDiagnosticsShown(bool shown) { diagnosticsShown = shown; }

private:
    Pixel::Position Local(std::uint64_t x, std::uint64_t y) const { return {x - region.minX, y - region.minY}; }
    std::uint64_t RegionWidth() const { return region.maxX - region.minX; }
    std::uint64_t RegionHeight() const { return region.maxY - region.minY; }
    void ResizeGrids();
    // False once sampling is finished; moves on to the next stage after an exhausted one.
    bool EnterStage();
    void ResetGenerator(std::uint64_t size);
    // Notes positions handed out by the current stage.
    void HandedOut(std::uint64_t handed);
    void Measure(const VoronoiGrid& nearest);
    // The most samples a pixel of the current guided stage is given to aim for.
    float StageCap() const;
    // The budget of region pixel (x, y) under the stage's cap, its contrast over sensitivity.
    float PixelBudget(std::uint64_t x, std::uint64_t y, float cap, float sensitivity) const;
    std::int64_t StampRadius(const Pixel::Position& local) const;
    // Image coordinates of the centre a non-centre cell refers to.
    Pixel::Position CentreOf(const VoronoiDistanceReference& cell) const;
    void UpdateBudget();

    std::uint32_t imageWidth = kDefaultWidth;
    std::uint32_t imageHeight = kDefaultHeight;
    // Of the image size.
    TileOrderKeys tileOrder{kDefaultWidth, kDefaultHeight};
    Pixel::Region region;
    float minimumSamples = 1.0f;
    float maximumSamples = 1.0f;
    std::uint32_t totalBudget = 0;
    // The cap of the flat budget (every target the cap) that the budget grid and totalBudget
    // hold for the current counts; unset once the counts or the budget may have changed.
    std::optional<float> flatBudgetCap;
    std::int32_t passesLeft = kGuidedStages;
    float scale = 64.0f;
    float contrastThreshold = 0.05f;
    std::uint64_t stageSize = 0;
    bool randomStage = true;
    bool finished = false;
    bool exhausted = false;
    // Set by Update, cleared with the grids: the density grid holds a measurement.
    bool densityMeasured = false;
    // Positions the random stage has handed out; written on the render thread between passes.
    std::uint64_t randomHanded = 0;

    VoronoiStamper stamper;
    Grid<float> density;
    Grid<Vector4> contrast;
    // Per pixel, 0 until its colours are computed, then the round of Voronoi fills in which
    // they were last written: colourRound, counting 1 to kLastRound and round again.
    Grid<char> computed;
    static constexpr char kLastRound = 127;
    char colourRound = 1;
    // The round the current fill refills.
    char fillRound = 0;
    // Set by SetComputed, cleared by the fill.
    std::atomic<bool> colourWritten{false};
    SamplingDiagnostics diagnostics{*this};
    Grid<float> budget;
    Grid<std::uint16_t> counts;
    const Grid<PixelSample>& pixels;
    RandomDrawBuffers drawBuffers;
    std::unique_ptr<ImagePlaneSampleGenerator> generator;
    bool lastInTileOrder = false;
    const Grid<Colour>* resolvedColours = nullptr;
    bool diagnosticsShown = true;
};

} // namespace Orvex
