/*
 * Tests the reconstruction filters from single weights up to the message that selects one. The
 * first tests compare kernel and tap weights with worked values, the next ones check the
 * normalised mean that FilteredPixel builds from such taps. The last ones cover the global filter
 * table, which must be initialised before use and is destroyed at the end of each test that needs
 * it, and the path from a filter message through the image pipeline to the renderer.
 */
#include "framebuffer/Filter.h"
#include "framebuffer/FilterTable.h"
#include "framebuffer/FilteredPixel.h"

#include "foundation/ColourCorrection.h"
#include "interface/commands/OptionMessages.h"
#include "scene/ImagePipeline.h"
#include "scene/OptionHandlers.h"
#include "scene/RendererInterface.h"
#include "scene/SceneChangeApplier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

using namespace Orvex;

// The expected constants carry about six digits, so exact comparison would fail.
constexpr float kTolerance = 2e-6f;

// The weight of tap (i, j) for the pixel at the origin of a grid.
float TapWeight(const Filter& filter, int i, int j)
{
    ColourAccumulator sums;
    // With a single tap added to fresh sums, the weight sum is that tap's weight, whatever the
    // colour.
    AccumulateFilterTap(sums, filter, 0, 0, Colour(1.0f), i, j);
    return sums.weight;
}

TEST(FilterTest, AxisTapWeights)
{
    struct Case {
        std::shared_ptr<const Filter> filter;
        float centre;
        float neighbour;
    };
    // The values are weights along one axis. They equal the kernel at the middle of the overlap
    // between the tap's cell and the footprint, times the overlap's length. The triangle of width
    // 2 reaches 1, so the neighbour's cell from 0.5 to 1.5 overlaps it from 0.5 to 1: the kernel
    // at 0.75 is 0.25, times 0.5 gives 0.125. The box of width 1 ends at 0.5, where the
    // neighbour's cell starts, so nothing is left.
    const Case cases[] = {
        {std::make_shared<BoxFilter>(1.0f, 1.0f), 1.0f, 0.0f},
        {std::make_shared<TriangleFilter>(2.0f, 2.0f), 1.0f, 0.125f},
        {std::make_shared<GaussianFilter>(1.8f, 1.8f), 0.917915f, 0.0553230f},
        {std::make_shared<MitchellFilter>(1.8f, 1.8f), 0.888889f, 0.0911751f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter->GetWidthX());
        // The filters are separable: a tap's weight is the product of its two axis weights, and
        // the sign of the offset makes no difference.
        EXPECT_NEAR(TapWeight(*c.filter, 0, 0), c.centre * c.centre, kTolerance);
        EXPECT_NEAR(TapWeight(*c.filter, 1, 0), c.centre * c.neighbour, kTolerance);
        EXPECT_NEAR(TapWeight(*c.filter, 0, -1), c.centre * c.neighbour, kTolerance);
        EXPECT_NEAR(TapWeight(*c.filter, -1, 1), c.neighbour * c.neighbour, kTolerance);
        // This cell starts at 1.5, past the widest half-width here, which is 1, so the weight is
        // exactly 0.
        EXPECT_EQ(TapWeight(*c.filter, 2, 0), 0.0f);
    }
}

TEST(FilterTest, WeightsAtCentreAndEdges)
{
    const BoxFilter box(1.0f, 1.0f);
    // The box includes both of its edges.
    EXPECT_EQ(box.Weight(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(box.Weight(-0.5f, 0.0f), 1.0f);
    EXPECT_EQ(box.Weight(0.50001f, 0.0f), 0.0f);
    // NaN fails every ordered comparison, so it has to count as outside.
    EXPECT_EQ(box.Weight(NAN, 0.0f), 0.0f);

    const TriangleFilter triangle(2.0f, 2.0f);
    EXPECT_EQ(triangle.Weight(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(triangle.Weight(0.5f, 0.5f), 0.25f);
    EXPECT_EQ(triangle.Weight(1.0f, 0.0f), 0.0f);

    const GaussianFilter narrow(1.0f, 1.0f);
    // The Gaussian is lowered by its value at the edge, exp(-2.5), so that it meets 0 there; the
    // peak drops to 0.917915 on each axis.
    const float peak = 1.0f - std::exp(-2.5f);
    EXPECT_NEAR(narrow.Weight(0.0f, 0.0f), peak * peak, kTolerance);
    EXPECT_EQ(narrow.Weight(0.5f, 0.0f), 0.0f);
    const GaussianFilter gaussian(1.8f, 1.8f);
    // Alpha is 2.5 over the squared half-width: 2.5 / 0.81 = 3.08642.
    EXPECT_NEAR(gaussian.GetAlphaX(), 3.08642f, 1e-5f);
    EXPECT_NEAR(gaussian.GetEdgeY(), 0.0820850f, 1e-7f);
    EXPECT_EQ(gaussian.Weight(0.9f, 0.0f), 0.0f);
    // Past the edge the lowered curve would be negative, about 0.062 - 0.082, so it must be held
    // at 0.
    EXPECT_EQ(gaussian.Weight(0.95f, 0.0f), 0.0f);

    const MitchellFilter mitchell(1.8f, 1.8f);
    // With b = 1/3 the cubic's centre is (6 - 2b) / 6 = 8/9 on each axis, squared here.
    EXPECT_NEAR(mitchell.Weight(0.0f, 0.0f), 0.790123f, 1e-5f);
    // The footprint ends at the cubic's inner piece: b/6 there, not 0.
    EXPECT_NEAR(mitchell.Weight(0.9f, 0.0f), 0.0555556f * 0.888889f, kTolerance);
    EXPECT_EQ(mitchell.Weight(0.91f, 0.0f), 0.0f);
    EXPECT_NEAR(MitchellKernel(mitchell, 1.0f), 0.0f, 1e-6f); // t = 2, the outer piece's end
}

// A 3 x 3 grid of distinct colours; alpha differs too.
Grid<Colour> NineColours()
{
    // Red holds the column and green the row, so a mean colour reads as a position. Blue is 1
    // everywhere and stays 1 only if the weights are normalised.
    Grid<Colour> grid(3, 3);
    for (std::uint64_t y = 0; y < 3; ++y)
        for (std::uint64_t x = 0; x < 3; ++x)
            grid.At(x, y) = Colour(static_cast<float>(x), static_cast<float>(y), 1.0f, 0.1f * static_cast<float>(x + 3 * y));
    return grid;
}

// The weighted mean of the grid's colours over the given taps of pixel (px, py).
Colour WeightedMean(const Grid<Colour>& grid, const Filter& filter, int px, int py)
{
    ColourAccumulator sums;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            AccumulateFilterTap(sums, filter, px, py, grid.At(i, j), i, j);
    // Needs at least one tap with weight, or this divides zero by zero.
    return {sums.r / sums.weight, sums.g / sums.weight, sums.b / sums.weight, sums.alpha / sums.weight};
}

void ExpectColourNear(const Colour& actual, const Colour& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

TEST(FilteredPixelTest, WeightedMeanOfTheFootprint)
{
    const Grid<Colour> grid = NineColours();
    const Grid<Colour> other(3, 3);
    const auto mitchell = std::make_shared<MitchellFilter>(1.8f, 1.8f);

    // Interior: all nine taps with the axis weights' products.
    const Colour centre = FilteredPixel(1, 1, false, grid, other, mitchell);
    const float c = 0.888889f, n = 0.0911751f;
    const float total = (c + 2 * n) * (c + 2 * n);
    // The four edge alphas and the four corner alphas each average 0.4, like the centre, so by
    // symmetry the result is 0.4.
    const float alpha = (c * c * 0.4f + c * n * (0.1f + 0.3f + 0.5f + 0.7f) + n * n * (0.0f + 0.2f + 0.6f + 0.8f)) / total;
    ExpectColourNear(centre, Colour(1.0f, 1.0f, 1.0f, alpha));
    ExpectColourNear(centre, WeightedMean(grid, *mitchell, 1, 1));

    // The corner: only the pixel, its right and lower neighbours, renormalised over them.
    const Colour corner = FilteredPixel(0, 0, false, grid, other, mitchell);
    // The weights left are c * c, twice c * n and n * n, which add up to (c + n) squared. Red
    // comes from column 1 alone, so it is n / (c + n), about 0.093.
    const float cornerTotal = (c + n) * (c + n);
    ExpectColourNear(corner, Colour(n * (c + n) / cornerTotal, n * (c + n) / cornerTotal, 1.0f,
                                    (c * n * 0.1f + c * n * 0.3f + n * n * 0.4f) / cornerTotal));

    // A box of width 1 sees the pixel alone; the float grid is read when asked for.
    const auto box = std::make_shared<BoxFilter>(1.0f, 1.0f);
    // A single tap of weight 1 is divided by 1, so the colour comes back exactly.
    EXPECT_EQ(FilteredPixel(2, 1, false, grid, other, box), grid.At(2, 1));
    // The grids are swapped along with the flag, so reading the wrong one would show.
    EXPECT_EQ(FilteredPixel(2, 1, true, other, grid, box), grid.At(2, 1));
}

TEST(FilteredPixelTest, NothingUsableGivesTheMarkColour)
{
    const auto mitchell = std::make_shared<MitchellFilter>(1.8f, 1.8f);
    const Grid<Colour> none;
    // Has columns but no rows, so checking the width alone would not catch it.
    const Grid<Colour> noRows(4, 0);
    EXPECT_EQ(FilteredPixel(0, 0, false, none, none, mitchell), kNoFilteredColour);
    EXPECT_EQ(FilteredPixel(0, 0, false, noRows, noRows, mitchell), kNoFilteredColour);
    const Grid<Colour> grid = NineColours();
    // The grid is usable, but a box of width 0 gives no tap any weight, and the mean would be a
    // division by zero.
    EXPECT_EQ(FilteredPixel(1, 1, false, grid, grid, std::make_shared<BoxFilter>(0.0f, 0.0f)), kNoFilteredColour);
}

TEST(FilterTableTest, TwentyEightSquareFilters)
{
    InitFilterTable();
    const FilterTable& table = GetFilterTable();
    ASSERT_EQ(table.size(), 28u);
    EXPECT_EQ(table.begin()->first, kFirstFilterCommand);
    EXPECT_EQ(table.rbegin()->first, kLastFilterCommand);

    const float widths[] = {1.0f, 1.4f, 1.8f, 2.0f, 4.0f, 8.0f, 16.0f};
    // 2.5 over the squared half-width, or 10 / (w * w): width 1.4 gives 10 / 1.96 = 5.10204.
    const float alphas[] = {10.0f, 5.1020408f, 3.0864198f, 2.5f, 0.625f, 0.15625f, 0.0390625f};
    const float reciprocals[] = {1.0f, 0.71428573f, 0.5555556f, 0.5f, 0.25f, 0.125f, 0.0625f};
    std::set<const Filter*> distinct;
    for (unsigned i = 0; i < 7; ++i) {
        // The ids run in four blocks of seven, one per kind, with the widths in the same order in
        // each.
        const Filter& box = *table.at(34060 + i);
        const Filter& triangle = *table.at(34067 + i);
        // A cast to a reference throws on the wrong type, so these two need no null check like the
        // box and triangle below.
        const auto& gaussian = dynamic_cast<const GaussianFilter&>(*table.at(34074 + i));
        const auto& mitchell = dynamic_cast<const MitchellFilter&>(*table.at(34081 + i));
        EXPECT_NE(dynamic_cast<const BoxFilter*>(&box), nullptr);
        EXPECT_NE(dynamic_cast<const TriangleFilter*>(&triangle), nullptr);
        for (const Filter* f : {&box, &triangle, static_cast<const Filter*>(&gaussian), static_cast<const Filter*>(&mitchell)}) {
            EXPECT_EQ(f->GetWidthX(), widths[i]);
            EXPECT_EQ(f->GetWidthY(), widths[i]);
            distinct.insert(f);
        }
        EXPECT_FLOAT_EQ(gaussian.GetAlphaX(), alphas[i]);
        EXPECT_FLOAT_EQ(gaussian.GetEdgeX(), std::exp(-2.5f));
        EXPECT_FLOAT_EQ(mitchell.GetInverseWidthY(), reciprocals[i]);
        EXPECT_EQ(mitchell.GetB(), 1.0f / 3.0f);
        EXPECT_EQ(mitchell.GetC(), 1.0f / 3.0f);
    }
    // Gathered by address: no two ids may share a filter object.
    EXPECT_EQ(distinct.size(), 28u);
    DestroyFilterTable();
    EXPECT_TRUE(GetFilterTable().empty());
}

// The image pipeline's filter makers over these filters; nothing else is asked of it here.
class FilterMakers final : public ImagePipeline {
public:
    // Installed only while the object lives, so the message test creates one before it calls
    // ApplyFilter.
    FilterMakers() { SetImagePipeline(this); }
    ~FilterMakers() { SetImagePipeline(nullptr); }

    std::shared_ptr<const Filter> MakeBoxFilter(float w, float h) override { return std::make_shared<BoxFilter>(w, h); }
    std::shared_ptr<const Filter> MakeTriangleFilter(float w, float h) override
    {
        return std::make_shared<TriangleFilter>(w, h);
    }
    std::shared_ptr<const Filter> MakeGaussianFilter(float w, float h) override
    {
        return std::make_shared<GaussianFilter>(w, h);
    }
    std::shared_ptr<const Filter> MakeMitchellFilter(float w, float h, float b, float c) override
    {
        // Passes b and c on unchanged, so the values the test compares come from the caller.
        return std::make_shared<MitchellFilter>(w, h, b, c);
    }
    std::unique_ptr<ColourCorrection::ColourCorrectionManager> MakeGammaCorrection(float, float, float) override
    {
        return nullptr;
    }
    std::unique_ptr<ColourCorrection::ColourCorrectionManager> LoadLutCorrection(const std::wstring&) override
    {
        return nullptr;
    }
    int GetToneMapperKind() override { return 0; }
    void SetToneMapperKind(int) override {}
    void InstallIdentityToneMapper() override {}
    float GetUserExposure() override { return 0.0f; }
    void SetUserExposure(float) override {}
    float GetAutomaticExposure() override { return 0.0f; }
    void SetAutomaticExposure(float) override {}
    bool WriteMovie(const std::wstring&, const std::vector<std::wstring>&, std::int32_t, std::int32_t) override
    {
        return false;
    }
};

class FilterReceiver final : public RendererInterface {
public:
    boost::signals2::connection ConnectRenderFinished(const std::function<void()>&) override { return {}; }
    SceneChangeInvalidation SetExposure(const Interface::ExposureControl&) override { return {}; }
    // Shares ownership, so the filter can still be examined after ApplyFilter has returned.
    void SetFilter(std::shared_ptr<const Filter> filter_) override { filter = std::move(filter_); }
    void CancelRender() override {}

    std::shared_ptr<const Filter> filter;
};

TEST(FilterTableTest, FilterMessageBuildsItsOwnMitchellFilter)
{
    InitFilterTable();
    FilterMakers makers;
    FilterReceiver renderer;
    SceneChangeApplier applier;
    // A plain pointer: the renderer is declared before the applier and so outlives it.
    applier.renderer = &renderer;
    Interface::Filter message;
    message.filterType = 3;
    message.filterSize = 1.8f;
    ApplyFilter(applier, message);

    // 34083 is 34081 + 2, the Mitchell filter of the third width, 1.8, matching the message's
    // size.
    const auto& table = dynamic_cast<const MitchellFilter&>(*GetFilterTable().at(34083));
    const auto* built = dynamic_cast<const MitchellFilter*>(renderer.filter.get());
    // Asserted because the lines below dereference built.
    ASSERT_NE(built, nullptr);
    // The parameters must agree, but the object must be a new one and not the table's.
    EXPECT_NE(built, &table);
    EXPECT_EQ(built->GetWidthX(), table.GetWidthX());
    EXPECT_EQ(built->GetWidthY(), table.GetWidthY());
    EXPECT_EQ(built->GetB(), table.GetB());
    EXPECT_EQ(built->GetC(), table.GetC());
    EXPECT_EQ(built->GetInverseWidthX(), table.GetInverseWidthX());
    EXPECT_EQ(built->GetInverseWidthY(), table.GetInverseWidthY());
    // Comes last because table refers to a filter that the global table holds.
    DestroyFilterTable();
}

} // namespace
