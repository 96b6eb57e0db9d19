#pragma once
// Test support for colour maps: a shading context with chosen answers, a map whose colour
// is its placed u, and a holder that counts what its slots report.
#include "maps/ColourMap2D.h"
#include "maps/MapHolder.h"

#include <cstdint>
#include <vector>

namespace testing_support {

using Orvex::MapCoordinates;

struct FixedContext final : Orvex::ShadingContext {
    MapCoordinates texture;
    MapCoordinates position;
    MapCoordinates projected;
    bool environment = false;
    bool mirrored = false;
    mutable std::vector<std::int32_t> channels; // channel or kind of each texture query

    MapCoordinates GetTextureCoordinate(std::int32_t channel) const override
    {
        channels.push_back(channel);
        return texture;
    }
    MapCoordinates GetPositionCoordinate() const override { return position; }
    MapCoordinates GetProjectedTextureCoordinate(std::int32_t) const override { return projected; }
    bool IsEnvironment() const override { return environment; }
    bool IsMirrored(std::int32_t) const override { return mirrored; }
    Orvex::Point GetObjectPosition() const override { return {}; }
    Orvex::Point GetWorldPosition() const override { return {}; }
};

inline FixedContext AtUV(float u, float v, float fu = 0.0f, float fv = 0.0f)
{
    FixedContext context;
    context.texture = {u, v, 0.0f, fu, fv, 0.0f, false};
    return context;
}

// Grey of the placed u (alpha 1); (0, 0, 0, 0) where the placement rejects the lookup.
class RampMap final : public Orvex::ColourMap2D {
public:
    RampMap() = default;
    RampMap(const Orvex::Interface::MapCommon& common, const Orvex::Interface::MapCommon2& common2)
        : ColourMap2D(common, common2)
    {
    }
    Orvex::Colour GetColour(const Orvex::ShadingContext& context) const override
    {
        MapCoordinates r = GetCoordinates(context);
        if (!TransformCoordinates(r))
            return {0.0f, 0.0f, 0.0f, 0.0f};
        return Orvex::Colour(r.u);
    }
    Orvex::SceneChangeInvalidation UpdateFromMessage(Orvex::SceneNode& incoming) override
    {
        return Orvex::UpdateMapFromMessage(*this, incoming, [](RampMap&) { return false; });
    }
};

// A two-slot holder answering `answer` for every change and recording the slots that changed.
class CountingHolder final : public Orvex::SceneNode, public Orvex::MapHolderImpl<Orvex::Interface::Maps::Mask> {
public:
    Orvex::SceneChangeInvalidation MapChanged(std::uint32_t slot) override
    {
        changes.push_back(slot);
        return answer;
    }
    Orvex::SceneChangeInvalidation answer = Orvex::SceneChangeInvalidation::SceneChanged;
    std::vector<std::uint32_t> changes;
};

} // namespace testing_support
