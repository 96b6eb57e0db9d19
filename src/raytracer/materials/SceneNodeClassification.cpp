/*
 * Sorts a scene node into a statistics kind by trying casts in a fixed order, where the first
 * match wins.
 */
#include "materials/SceneNodeClassification.h"

#include "lights/LightNode.h"
#include "maps/TextureMap2D.h"
#include "materials/Material.h"

#include <string>

namespace Orvex {

SceneNodeClass ClassifySceneNode(const SceneNode& node)
{
    if (dynamic_cast<const LightNode*>(&node) != nullptr)
        return {SceneNodeKind::Light, {}};
    if (dynamic_cast<const Material*>(&node) != nullptr)
        return {SceneNodeKind::Material, {}};
    // Goes before the colour map test, so that a texture which is also a colour map is not counted
    // as procedural. A 512 by 256 byte texture is labelled "LDR: 512x256".
    if (const auto* const texture = dynamic_cast<const TextureMap2D*>(&node))
        return {SceneNodeKind::TextureMap, std::string(texture->UsesByteTexels() ? "LDR: " : "HDR: ") +
                                               std::to_string(texture->GetWidth()) + "x" +
                                               std::to_string(texture->GetHeight())};
    if (dynamic_cast<const ColourMap2D*>(&node) != nullptr)
        return {SceneNodeKind::ProceduralMap, {}};
    return {};
}

} // namespace Orvex
