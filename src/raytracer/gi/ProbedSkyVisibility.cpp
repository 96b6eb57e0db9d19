/*
 * Lets the sky light draw directions from a VisibilitySampler and ask for the density of a given
 * direction. The constructor sums the values of the sampler's cells once, and Pdf divides by that
 * sum, so the cells must keep their values afterwards.
 */
#include "gi/ProbedSkyVisibility.h"

#include "foundation/TraceContext.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

// Hands each sample on as a direction and a density. It lives only for one GenerateSamples call.
class ForwardingReceiver final : public VisibilitySampler::SampleReceiver {
public:
    explicit ForwardingReceiver(SkyVisibilitySampler::SampleReceiver& target) : target_(target) {}
    void Receive(const VisibilitySampler::Sample& sample) override
    {
        target_.Receive({sample.x, sample.y, sample.z}, sample.density);
    }

private:
    SkyVisibilitySampler::SampleReceiver& target_;
};

float SolidAngle(const SphericalHarmonicIntegral::ReconstructedInterval& cell)
{
    return (std::cos(cell.theta0) - std::cos(cell.theta1)) * (cell.phi1 - cell.phi0);
}

// The cells run polar band by polar band, each band split evenly in azimuth from 0.
std::size_t AzimuthCount(const SphericalHarmonicIntegral::Intervals& cells)
{
    // The exact comparison needs equal theta0 bits within a band, which holds when theta0 is
    // computed from the band index alone.
    std::size_t n = 0;
    while (n < cells.size() && cells[n].theta0 == cells[0].theta0)
        ++n;
    return n;
}

} // namespace

ProbedSkyVisibility::ProbedSkyVisibility(TraceContext& context, const Point& point, const Normal& normal,
                                         const RayHit& surface)
    : sampler_(context, point, normal, surface)
{
    for (const auto& cell : sampler_.GetIntervals())
        total_ += cell.value;
}

void ProbedSkyVisibility::GenerateSamples(std::uint32_t n, SampleReceiver& receiver)
{
    ForwardingReceiver forward(receiver);
    sampler_.GenerateSamples(n, forward);
}

float ProbedSkyVisibility::Pdf(const Vector3& direction) const
{
    const auto& cells = sampler_.GetIntervals();
    const std::size_t azimuths = AzimuthCount(cells);
    if (azimuths == 0)
        return 0.0f;
    const std::size_t bands = cells.size() / azimuths;
    // Rounding can push the quotient just past 1, where acos would give NaN and the cell index
    // would be meaningless.
    const float theta = std::acos(std::clamp(direction.z / Length(direction), -1.0f, 1.0f));
    float phi = std::atan2(direction.y, direction.x);
    if (phi < 0.0f)
        phi += 2.0f * kPi;
    // With 8 bands of 32 sectors, direction (0, 1, 0) has theta = phi = pi / 2, so band 4, sector
    // 8 and cell 4 x 32 + 8 = 136. The minimum keeps theta = pi, which would give band 8, in band
    // 7.
    const auto band = std::min(static_cast<std::size_t>(theta / kPi * static_cast<float>(bands)), bands - 1);
    const auto sector =
        std::min(static_cast<std::size_t>(phi / (2.0f * kPi) * static_cast<float>(azimuths)), azimuths - 1);
    const auto& cell = cells[band * azimuths + sector];
    // When every cell is zero, each gets an equal share, which avoids dividing by zero.
    const float share = total_ > 0.0f ? cell.value / total_ : 1.0f / static_cast<float>(cells.size());
    return share / SolidAngle(cell);
}

std::unique_ptr<SkyVisibilitySampler> MakeProbedSkyVisibility(TraceContext& context, const Normal& normal)
{
    const Ray* const ray = context.currentRay;
    if (ray == nullptr || !ray->HasHit())
        throw std::logic_error("Sky visibility sampling needs the ray that reached the shading point");
    const Point point = ray->origin + ray->direction * ray->hitDistance;
    return std::make_unique<ProbedSkyVisibility>(context, point, normal, ray->GetHit());
}

} // namespace Orvex
