/*
 * Finds out how open the sky is around a point and draws directions accordingly. The constructor
 * does all the tracing: a functor answers 1 or 0 for each probed direction, and the spherical
 * harmonic code turns the answers into one value per cell. Only those intervals are kept, so
 * GenerateSamples can run repeatedly without tracing, rebuilding its pick table on each call.
 */
#include "gi/VisibilitySampler.h"

#include "foundation/RandomGeneratorMersenne.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "gi/DistributionTable.h"

#include <cfloat>
#include <cmath>

namespace Orvex {

namespace {

using Interval = SphericalHarmonicIntegral::ReconstructedInterval;

// A probe that only learns whether something blocks it.
class VisibilityRay final : public ProbeRay {
public:
    VisibilityRay(const Point& origin, const Vector3& direction, const RayHit& surface)
        : ProbeRay(origin, direction, FLT_MAX, surface)
    {
    }

    // No sample is made at a hit; the caller reads only the ray's blocked flag.
    Orvex::Sample* Trace(TraceContext&) override { return nullptr; }
};

// 1 where a ray from the point escapes the scene, 0 where it is blocked or below the surface.
struct VisibilityFunctionSampler {
    TraceContext* context;
    Point point;
    Normal normal;
    RayHit surface;

    float operator()(float theta, float phi) const
    {
        const Vector3 d{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
        // Directions below the surface, or almost along it, count as blocked without costing a
        // ray.
        if (Dot(d, normal) < 0.00001f)
            return 0.0f;
        VisibilityRay ray(point, d, surface);
        context->Trace(ray);
        return ray.blocked ? 0.0f : 1.0f;
    }
};

} // namespace

VisibilitySampler::VisibilitySampler(TraceContext& context, const Point& point, const Normal& normal,
                                     const RayHit& surface)
    : intervals_(SphericalHarmonicIntegral::Reconstruct(SphericalHarmonicIntegral::SampleFunction(
          VisibilityFunctionSampler{&context, point, normal, surface})))
{
}

void VisibilitySampler::GenerateSamples(std::uint64_t n, SampleReceiver& receiver) const
{
    DistributionTable<Interval> table;
    table.Reserve(intervals_->size());
    for (const Interval& interval : *intervals_)
        table.Add(&interval, interval.value);
    table.Normalise();

    RandomGeneratorSobol<1>& draws = GetWorkerSobol1();
    RandomGeneratorMersenne cellPoints;
    const auto k = static_cast<float>(table.GetCount());
    const auto cells = static_cast<float>(intervals_->size());
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto pick = table.Sample(draws.NextFloat());
        const Interval& cell = *pick.item;
        const float weight = k * pick.probability;
        const float c0 = std::cos(cell.theta0), c1 = std::cos(cell.theta1);
        // Uniform in cos theta, not in theta, because area on the sphere is proportional to the
        // difference of cosines; uniform angles would crowd towards the poles.
        const float cosTheta = c0 + cellPoints.NextFloat() * (c1 - c0);
        const float theta = std::acos(cosTheta);
        const float phi = cell.phi0 + cellPoints.NextFloat() * (cell.phi1 - cell.phi0);
        // Probability of the cell divided by its solid angle. With 256 entries for 256 cells, a
        // probability of 1/128 gives weight 2 and again 2 / 256 = 1/128; over 0.05 steradian that
        // is a density of about 0.156.
        const float density = weight / cells / ((c0 - c1) * (cell.phi1 - cell.phi0));
        receiver.Receive({std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta), density});
    }
}

} // namespace Orvex
