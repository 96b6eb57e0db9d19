/*
 * Measures how bright the scene is and derives an exposure value from it. AutomaticExposureValue
 * starts the measurement, which spreads bands of a coarse grid over the workers; each worker sums
 * logarithms into its own record, and the records are merged once the bands are done. The means
 * are then turned back into brightness and compared with the target grey. The skip-wait flag is
 * polled along the way, and a cancelled measurement yields no value.
 */
#include "output/AutomaticExposure.h"

#include "foundation/Background.h"
#include "foundation/ColourCorrection.h"
#include "platform/Heap.h"
#include "foundation/Logstream.h"
#include "foundation/ParallelFor.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/Team.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "framebuffer/FrameBufferSample.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/RenderSettings.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace Orvex {

namespace {

// Each band covers two rows, so 32 bands make up the 64 rows; the default column count and step
// must change along with this.
constexpr int kBands = 32;

bool AddLog(const Colour& c, std::uint32_t& count, float& sum)
{
    // The offset keeps the logarithm of pure black finite, at about -11.5.
    const float shifted = std::max({c.r, c.g, c.b}) + 0.00001f;
    if (!std::isfinite(shifted))
        return false;
    sum += std::log(shifted);
    ++count;
    return true;
}

} // namespace

void BrightnessAverage::AddAll(const Colour& c)
{
    AddLog(c, allCount, allSum);
}

void BrightnessAverage::AddForeground(const Colour& c)
{
    AddLog(c, foregroundCount, foregroundSum);
}

BrightnessAverage& BrightnessAverage::operator+=(const BrightnessAverage& other)
{
    allCount += other.allCount;
    foregroundCount += other.foregroundCount;
    allSum += other.allSum;
    foregroundSum += other.foregroundSum;
    return *this;
}

float BrightnessAverage::AllMean() const
{
    // A log mean of 0 becomes a brightness of 1 after the exponential.
    return allCount == 0 ? 0.0f : allSum / static_cast<float>(allCount);
}

std::optional<float> BrightnessAverage::ForegroundMean() const
{
    // Kept apart from a mean of 0, which is a valid result, so that the caller can fall back to
    // the average over all samples.
    if (foregroundCount == 0)
        return std::nullopt;
    return foregroundSum / static_cast<float>(foregroundCount);
}

void AutomaticExposureBand(std::uint64_t band, BrightnessCache& cache, int columns, float step)
{
    if (GetSkipWait())
        return;
    // Bands run by the same worker add to the same record, so no lock is needed; the cache must
    // have an entry for each worker index.
    BrightnessAverage& record = cache[static_cast<std::size_t>(CurrentWorkerIndex())];
    // Divides the background's intensity back out, so that raising it does not change the measured
    // brightness.
    const float backgroundScale = 1.0f / GetTraceServices().GetBackground().intensity;
    const auto allocator = std::make_shared<SampleAllocator>(Heap::Create());
    TraceContext context;
    // Band 0 samples rows 1/65 and 2/65, band 31 rows 63/65 and 64/65, so the grid stays off the
    // image's edges.
    const float y = static_cast<float>(2 * band + 1) * step;
    for (int d = 0; d < columns && !GetSkipWait(); d += 2) {
        const float x = static_cast<float>(d + 1) * step;
        const std::array<Vector2, 4> positions{Vector2(x, y), Vector2(x + step, y), Vector2(x, y + step),
                                               Vector2(x + step, y + step)};
        std::array<std::unique_ptr<RenderElementsFrameBufferSample>, 4> samples;
        std::array<PrimaryEyeRay, 4> rays{PrimaryEyeRay({}, {}), PrimaryEyeRay({}, {}), PrimaryEyeRay({}, {}),
                                          PrimaryEyeRay({}, {})};
        bool allRays = true;
        for (std::size_t i = 0; i < 4; ++i) {
            samples[i] = std::make_unique<RenderElementsFrameBufferSample>(positions[i], allocator);
            samples[i]->SetContextValue(0.5f);
            // The call stands left of the && so that it still runs for the remaining rays after
            // one has failed.
            allRays = GetTraceServices().GeneratePrimaryRay(rays[i], positions[i]) && allRays;
            rays[i].SetOwner(samples[i].get(), samples[i]->GetShadingTreeSlot());
            rays[i].framebufferSample = samples[i].get();
        }
        // The camera went away: nothing left to measure.
        if (!allRays)
            return;
        RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], true);
        context.TracePacket(packet);
        for (const std::unique_ptr<RenderElementsFrameBufferSample>& sample : samples) {
            const bool background = sample->GetShadingTree() != nullptr && sample->LeftTheScene();
            sample->Collapse();
            Colour beauty = sample->GetColour(0);
            if (background)
                beauty = {beauty.r * backgroundScale, beauty.g * backgroundScale, beauty.b * backgroundScale, beauty.a};
            else
                record.AddForeground(sample->GetColour(1));
            record.AddAll(beauty);
        }
    }
}

ExposureResult ComputeAutomaticExposure()
{
    GetLogstream() << "Calculating automatic exposure..." << std::endl;
    BrightnessCache cache(GetProcessorCount());
    ParallelFor(0, kBands, [&cache](std::uint64_t band) { AutomaticExposureBand(band, cache); });
    BrightnessAverage total;
    for (const BrightnessAverage& record : cache)
        total += record;
    ExposureResult result;
    // The exponential of a mean logarithm is the geometric mean: samples of 0.01 and 1 give about
    // 0.1, so a few very bright ones weigh little.
    result.allBrightness = std::exp(total.AllMean());
    if (const std::optional<float> foreground = total.ForegroundMean())
        result.foregroundBrightness = std::exp(*foreground);
    GetLogstream() << "Calculating automatic exposure... done" << std::endl;
    return result;
}

float ExposureValueFrom(const ExposureResult& result, float middleGrey, float displayGamma, bool affectsBackground)
{
    // For a middle grey of 0.5 and a gamma of 2, e is 0.25. With b = 1 and a = 0.25, f is about
    // 1.39 and g is 0; the difference is held to -0.8, leaving about 0.59. Without a foreground f
    // equals g and the correction is 0.
    const float a = result.allBrightness;
    const float b = result.foregroundBrightness.value_or(a);
    const float e = std::pow(middleGrey, displayGamma);
    float f = std::log((1.0f / e) * b);
    const float g = std::log((1.0f / e) * a);
    if (affectsBackground)
        f = f + std::max(std::min(g - f, 0.8f), -0.8f);
    return f;
}

std::optional<float> AutomaticExposureValue()
{
    const ExposureResult result = ComputeAutomaticExposure();
    // Checked after the measurement, because bands that stopped early leave sums over only part of
    // the grid.
    if (GetSkipWait())
        return std::nullopt;
    const RenderSettings& settings = GetRenderSettings();
    // Held while the correction pointer and its gamma are read, and taken only after the tracing
    // is over.
    const std::lock_guard lock(GetFramebufferLock());
    const ColourCorrection::ColourCorrectionManager* const correction = GetGlobalColourCorrection();
    const float displayGamma = correction != nullptr ? correction->GetGamma() : 1.0f;
    return ExposureValueFrom(result, settings.GetMiddleGrey(), displayGamma, settings.GetExposureAffectsBackground());
}

} // namespace Orvex
