#pragma once
// Lights with an emitter shape and shadow settings: the base of point, spot and portal lights.
// A light without an extent carries a rectangle of size zero, which has no area.
#include "interface/commands/LightBlocks.h"
#include "lights/AreaLightShapes.h"
#include "lights/LightNode.h"
#include "lights/ShadowableLight.h"

#include <cstdint>
#include <memory>

namespace Orvex {

class TraceContext;

namespace LightTrait {

class AreaLight {
public:
    // The count is clamped to [0, 65535]: a negative count would make a negative sample
    // product, and more would wrap the 16-bit sample counts.
    explicit AreaLight(const Interface::LightShape& shape);

    // Area samples per shading point at full importance.
    std::uint32_t GetSampleCount() const { return sampleCount_; }
    const AreaLightImpl& GetShape() const { return *shape_; }
    void SetShape(std::unique_ptr<AreaLightImpl> shape, std::uint32_t sampleCount);
    std::unique_ptr<PolygonMesh> CreateEmitterGeometry() const { return shape_->CreateEmitterGeometry(); }

    // Takes over the other light's shape when it differs (by class or by its values), and
    // its count when it differs; SceneChanged for either.
    SceneChangeInvalidation ExchangeAreaShape(AreaLight& other);

private:
    std::uint32_t sampleCount_;
    std::unique_ptr<AreaLightImpl> shape_;
};

} // namespace LightTrait

// Area samples for one shading point: count × 4 × the context's path weight, truncated,
// at least 1 and at most count (a negative or non-numeric product gives count).
std::uint32_t AreaLightSampleCount(std::uint32_t count, const TraceContext& context);

class AreaLight : public LightNode, public LightTrait::AreaLight, public LightTrait::ShadowableLight {
public:
    // Another area light: the light flags, the shadow settings, the shape and the sample
    // count are taken over where they differ. Any other node takes this one's place.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

protected:
    AreaLight(const Interface::LightShadow& flags, const Interface::LightShape& shape,
              const Interface::LightCommon& common);
    // The steps of UpdateFromMessage for another area light.
    SceneChangeInvalidation ExchangeAreaLight(AreaLight& other);
};

} // namespace Orvex
