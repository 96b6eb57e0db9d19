/*
 * Gives the colour seen by a ray that hits nothing. CreateBackgroundSample places the sample in
 * the trace context's current allocator, and the constructor stores the ray's directions. The
 * colour is worked out only when GetElementColour is called: it starts from the flat background
 * colour, lets a map replace it, and then applies the background's intensity. The sample has no
 * children, so both visits simply succeed.
 */
#include "foundation/BackgroundSample.h"

#include "foundation/Background.h"
#include "foundation/Ray.h"
#include "foundation/SampleAllocator.h"
#include "foundation/ShadingContext.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"
#include "foundation/WorkerGenerators.h"

#include <new>

using namespace Orvex;

// Only a pointer to the background is kept, so the background must outlive the sample; later
// changes to its colour, map or intensity show up in later colour queries.
BackgroundSample::BackgroundSample(const Background& background_, const EyeRay& ray)
    : background(&background_),
      direction(Normalise(ray.direction)),
      neighbourX(Normalise(ray.neighbours.rayX.direction)),
      neighbourY(Normalise(ray.neighbours.rayY.direction))
{
}

void BackgroundSample::CountInto(SampleCountRecord& record) const { record.Add(BackgroundSampleKind); }

float BackgroundSample::GetDistanceTo(const Point&) const { return kRayInfinity; }

Colour BackgroundSample::GetElementColour(const SampleContext& context, int element) const
{
    TraceServices& services = GetTraceServices();
    if (element == 1) {
        const float grey = services.GetDisplayExposure();
        return {grey, grey, grey, 0.0f};
    }

    Colour result = background->colour;
    const ColourMap2D* const backgroundMap = background->GetMap();
    // The context's own map takes precedence, even when the background's use-map flag is off.
    const ColourMap2D* map = context.environmentMap;
    if (map == nullptr && background->useMap != 0)
        map = backgroundMap;
    if (map != nullptr) {
        std::optional<Vector2> imagePosition = context.imagePosition;
        // Moves the lookup to a random point of a square around the image position. A draw of 0
        // shifts by -footprint, 0.5 by nothing, and a draw near 1 by almost +footprint. The
        // generator advances only when both values are present.
        if (imagePosition && context.footprint) {
            const float footprint = *context.footprint;
            RandomGeneratorMersenne& generator = GetWorkerMersenne();
            const float xi1 = generator.NextFloat();
            const float xi2 = generator.NextFloat();
            imagePosition->x += 2.0f * footprint * xi1 - footprint;
            imagePosition->y += 2.0f * footprint * xi2 - footprint;
        }
        const Vector2 step = services.GetPixelStep();
        const EnvironmentShadingContext lookup(direction, neighbourX, neighbourY, imagePosition, step.x, step.y);
        const Colour mapped = services.GetMapColour(*map, lookup);
        // Alpha is not taken from the map; it is set to 0 below in every case.
        result.r = mapped.r;
        result.g = mapped.g;
        result.b = mapped.b;
    }
    // A material's own environment map is not scaled.
    if (context.environmentMap == nullptr || context.environmentMap == backgroundMap) {
        result.r *= background->intensity;
        result.g *= background->intensity;
        result.b *= background->intensity;
    }
    result.a = 0.0f;
    return result;
}

namespace Orvex {

BackgroundSample* CreateBackgroundSample(const Background& background, const EyeRay& ray, TraceContext& context)
{
    SampleAllocator* const allocator = context.GetCurrentAllocator();
    if (allocator == nullptr)
        return nullptr;
    // The memory belongs to the allocator, so the object is built in place and must not be passed
    // to delete.
    void* const block = allocator->Allocate(sizeof(BackgroundSample));
    if (block == nullptr)
        return nullptr;
    return new (block) BackgroundSample(background, ray);
}

} // namespace Orvex
