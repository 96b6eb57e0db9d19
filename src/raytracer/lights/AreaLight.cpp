/*
 * Keeps the emitter shape and sample count of a light, scales that count by a path's weight, and
 * takes over changes from an incoming light. Changes are made by swapping, so the incoming node
 * ends up with the old values.
 */
#include "lights/AreaLight.h"

#include "foundation/TraceContext.h"

#include <algorithm>
#include <utility>

namespace Orvex {

namespace LightTrait {

AreaLight::AreaLight(const Interface::LightShape& shape)
    : sampleCount_(static_cast<std::uint32_t>(std::clamp(shape.samples, 0, 65535))),
      shape_(MakeAreaLightShape(shape.value))
{
}

void AreaLight::SetShape(std::unique_ptr<AreaLightImpl> shape, std::uint32_t sampleCount)
{
    shape_ = std::move(shape);
    sampleCount_ = sampleCount;
}

SceneChangeInvalidation AreaLight::ExchangeAreaShape(AreaLight& other)
{
    SceneChangeInvalidation bits;
    if (!SameAreaShape(*shape_, *other.shape_)) {
        std::swap(shape_, other.shape_);
        bits |= SceneChangeInvalidation::SceneChanged;
    }
    if (sampleCount_ != other.sampleCount_) {
        std::swap(sampleCount_, other.sampleCount_);
        bits |= SceneChangeInvalidation::SceneChanged;
    }
    return bits;
}

} // namespace LightTrait

std::uint32_t AreaLightSampleCount(std::uint32_t count, const TraceContext& context)
{
    // The full count is reached from a path weight of 0.25 on. For a count of 16, weight 0.1 gives
    // 6.4 and so 6 samples, while weight 1 gives 64 and is cut to 16.
    const float product = static_cast<float>(count) * 4.0f * context.pathWeight;
    std::uint32_t n = count;
    // Converting a float outside this range to an integer is undefined; NaN fails both
    // comparisons.
    if (product >= 0.0f && product < 4294967296.0f)
        n = static_cast<std::uint32_t>(product);
    if (n <= 1)
        n = 1;
    // Taken last, so a count of 0 stays 0 despite the minimum of 1.
    return std::min(n, count);
}

AreaLight::AreaLight(const Interface::LightShadow& flags, const Interface::LightShape& shape,
                     const Interface::LightCommon& common)
    : LightNode(flags.diffuseEnabled != 0, flags.specularEnabled != 0),
      LightTrait::AreaLight(shape),
      LightTrait::ShadowableLight(common)
{
}

SceneChangeInvalidation AreaLight::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<AreaLight*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    return ExchangeAreaLight(*other);
}

SceneChangeInvalidation AreaLight::ExchangeAreaLight(AreaLight& other)
{
    // The | does not short-circuit, so all three exchanges run even when the first already reports
    // a change.
    return LightNode::UpdateFromMessage(other) | SwapLightAttributesIfChanged(*this, other) |
           ExchangeAreaShape(other);
}

} // namespace Orvex
