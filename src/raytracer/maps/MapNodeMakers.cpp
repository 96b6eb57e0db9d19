/*
 * Registers, for each map message type listed at the end, a function that builds the matching
 * node. Install names the pair, and the Make instance for that pair passes the message on to
 * MakeNode.
 */
#include "maps/MapNodeMakers.h"

#include "maps/CheckerMap.h"
#include "maps/CombiningMaps.h"
#include "maps/ConstantMap.h"
#include "maps/NoiseMap.h"
#include "maps/SketchUpBackgroundMap.h"
#include "maps/SkyMap.h"
#include "maps/TextureMap2D.h"
#include "scene/NodeMakers.h"

namespace Orvex {

namespace {

// The node table goes unused because these maps are built from their message alone; the parameter
// is there to fit the maker signature.
template <class Node, class Message>
updateable_ptr<SceneNode, SceneNode> Make(const Message& message, const NodeTable&)
{
    return MakeNode<Node>(message);
}

template <class Node, class Message>
void Install()
{
    InstallNodeMaker<Message>(&Make<Node, Message>);
}

} // namespace

void InstallMapNodeMakers()
{
    namespace M = Interface::Maps;
    Install<CheckerMap, M::Checker>();
    Install<TextureMap2D, M::Texture2D>();
    Install<NoiseMap, M::Noise>();
    Install<RgbMultiplyMap, M::RgbMultiply>();
    Install<MixMap, M::Mix>();
    Install<MaskMap, M::Mask>();
    Install<ExponentialMap, M::Exponential>();
    Install<ConstantMap, M::Constant>();
    Install<SkyMap, M::Sky>();
    Install<SketchUpBackgroundMap, M::SketchUpBackground>();
}

} // namespace Orvex
