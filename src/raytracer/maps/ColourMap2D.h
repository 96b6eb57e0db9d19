#pragma once
// Base of every two-dimensional colour map: a scene node evaluated through a shading context,
// with the placement settings every map message carries and a change signal through which the
// holders of its slots hear of its changes.
#include "foundation/Colour.h"
#include "foundation/ShadingContext.h"
#include "foundation/Vector.h"
#include "interface/commands/MapBlocks.h"
#include "scene/SceneNode.h"
#include "scene/SumCombiner.h"

#include <boost/signals2/signal.hpp>

namespace Orvex {

using MapCoordinates = TextureCoordinate;

// floor(x), except that magnitudes of 2^31 or more count as integral.
float WrapFloor(float x);

class ColourMap2D : public SceneNode {
public:
    using ChangeSignal =
        boost::signals2::signal<SceneChangeInvalidation(), SumCombiner<SceneChangeInvalidation>>;

    // Default placement: no offset or rotation, unit scale, no distortion.
    ColourMap2D();
    ColourMap2D(const Interface::MapCommon& common, const Interface::MapCommon2& common2);
    ~ColourMap2D() override;

    // Of the same class or a map: the placement is exchanged where it differs. Otherwise the
    // incoming node takes this node's place.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    bool AffectsGeometry() const override { return false; }

    // The context's coordinates before the placement (the axis order applied).
    virtual MapCoordinates GetCoordinates(const ShadingContext& context) const;
    virtual float GetIntensity(const Colour& colour) const;
    // Unit bump normal from finite differences of the intensity.
    virtual Vector3 GetGradient(const ShadingContext& context, float scale) const;
    virtual Colour GetColour(const ShadingContext& context) const = 0;
    virtual bool IsActive() const { return true; }
    virtual int GetWidth() const { return 1024; }
    virtual int GetHeight() const { return 1024; }

    // Applies offset, rotation, scale, distortion and wrapping in place; false when the
    // coordinates are unusable or fall outside an axis that neither repeats nor mirrors.
    bool TransformCoordinates(MapCoordinates& coordinates) const;
    // Repeats or mirrors u, then v, in place; false at the first axis that falls outside 0 .. 1
    // without either, or on a non-finite value.
    bool WrapUV(float& u, float& v) const;

    boost::signals2::connection ConnectChanged(const ChangeSignal::slot_type& slot);
    // What the connected holders answer; 0 without any.
    SceneChangeInvalidation EmitChanged() { return changed_(); }

    const Interface::MapCommon& GetMapCommon() const { return common_; }
    const Interface::MapCommon2& GetMapCommon2() const { return common2_; }
    const TransformPair& GetPlacement() const { return placement_; }

    // The placement blocks and matrix exchanged with another map where they differ; 0x01 when
    // anything changed.
    SceneChangeInvalidation ExchangePlacement(ColourMap2D& other);

private:
    bool TransformUV(float& u, float& v) const;

    Interface::MapCommon common_;
    Interface::MapCommon2 common2_;
    TransformPair placement_;
    ChangeSignal changed_;
};

// The update of a concrete map: with an incoming node of the map's own class the placement
// and then the map's own settings (exchangeSettings(other) answers whether any differed) are
// exchanged, and a change is announced to the holders, whose answer is the result; a node of
// another class takes the map's place.
template <class Map, class ExchangeSettings>
SceneChangeInvalidation UpdateMapFromMessage(Map& map, SceneNode& incoming, ExchangeSettings exchangeSettings)
{
    auto* const other = dynamic_cast<Map*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(map, incoming);
    SceneChangeInvalidation result = map.ExchangePlacement(*other);
    if (exchangeSettings(*other))
        result |= SceneChangeInvalidation::SceneChanged;
    return result.IsNone() ? SceneChangeInvalidation{} : map.EmitChanged();
}

// Exchanges two settings when they differ (floats by inequality, so NaN always differs).
template <class T>
bool ExchangeIfDifferent(T& mine, T& theirs)
{
    if (mine == theirs)
        return false;
    std::swap(mine, theirs);
    return true;
}

} // namespace Orvex
