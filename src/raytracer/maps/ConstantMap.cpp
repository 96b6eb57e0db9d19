/*
 * Answers the same stored colour whatever the shading context, and on an update exchanges it with
 * the incoming map's colour only where the two differ.
 */
#include "maps/ConstantMap.h"

#include "scene/MessageColour.h"

namespace Orvex {

ConstantMap::ConstantMap(const Interface::Maps::Constant& message)
    : ColourMap2D(message.mapCommon, message.mapCommon2), colour_(ToColour(message.colour))
{
}

ConstantMap::ConstantMap(const Colour& colour) : colour_(colour) {}

SceneChangeInvalidation ConstantMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming,
                                [this](ConstantMap& other) { return ExchangeIfDifferent(colour_, other.colour_); });
}

} // namespace Orvex
