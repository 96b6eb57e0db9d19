#pragma once
// What a map is evaluated against: the lookup's texture coordinate, its
// position and its footprint. Material hits, explicit coordinates and
// environment directions each have their own context.
#include "foundation/Vector.h"

#include <cstdint>
#include <optional>

namespace Orvex {

struct TextureCoordinate {
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;
    // Extent of the lookup in coordinate units, for filtered lookups.
    float footprintU = 0.0f;
    float footprintV = 0.0f;
    float footprintW = 0.0f;
    // The footprint is unusable.
    bool degenerate = false;

    bool operator==(const TextureCoordinate&) const = default;
};

// A map asks IsEnvironment first: environment contexts answer
// GetTextureCoordinate for the map's environment mapping kind; surface contexts
// answer the operation its surface mapping mode selects.
class ShadingContext {
public:
    virtual TextureCoordinate GetTextureCoordinate(std::int32_t channel) const = 0;
    virtual TextureCoordinate GetPositionCoordinate() const = 0;
    virtual TextureCoordinate GetProjectedTextureCoordinate(std::int32_t channel) const = 0;
    virtual bool IsEnvironment() const = 0;
    virtual bool IsMirrored(std::int32_t channel) const = 0;
    virtual Point GetObjectPosition() const = 0;
    virtual Point GetWorldPosition() const = 0;

protected:
    ~ShadingContext() = default;
};

// A lookup at one explicit coordinate, whatever the channel.
class SimpleShadingContext final : public ShadingContext {
public:
    explicit SimpleShadingContext(const TextureCoordinate& value) : coordinate(value) {}

    TextureCoordinate GetTextureCoordinate(std::int32_t) const override { return coordinate; }
    TextureCoordinate GetPositionCoordinate() const override { return {}; }
    TextureCoordinate GetProjectedTextureCoordinate(std::int32_t) const override { return {}; }
    bool IsEnvironment() const override { return false; }
    bool IsMirrored(std::int32_t) const override { return false; }
    Point GetObjectPosition() const override { return {}; }
    Point GetWorldPosition() const override { return {}; }

private:
    TextureCoordinate coordinate;
};

// A background or environment lookup along a view direction, with a footprint
// taken from the directions of the ray's neighbour rays.
class EnvironmentShadingContext final : public ShadingContext {
public:
    EnvironmentShadingContext(const Vector3& direction, const Vector3& neighbourX, const Vector3& neighbourY,
                              const std::optional<Vector2>& imagePosition, float pixelStepX, float pixelStepY);

    // kind 1 latitude-longitude, 2 cylindrical, 3 polar projection of the
    // directions; 4 and 5 the image position; any other kind all zero.
    TextureCoordinate GetTextureCoordinate(std::int32_t kind) const override;
    TextureCoordinate GetPositionCoordinate() const override { return {}; }
    TextureCoordinate GetProjectedTextureCoordinate(std::int32_t) const override { return {}; }
    bool IsEnvironment() const override { return true; }
    bool IsMirrored(std::int32_t) const override { return false; }
    Point GetObjectPosition() const override { return {}; }
    Point GetWorldPosition() const override { return {}; }

private:
    Vector3 direction;
    Vector3 neighbourX;
    Vector3 neighbourY;
    std::optional<Vector2> imagePosition;
    float pixelStepX;
    float pixelStepY;
};

} // namespace Orvex
