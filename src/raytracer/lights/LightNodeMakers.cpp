/*
 * Registers a builder for each of five light message types, each ending in MakeNode. Directional
 * and sky messages go through unchanged, point and spot messages may have their shape replaced
 * first, and portal nodes are checked once built. Both special cases log a line and still return a
 * node.
 */
#include "lights/LightNodeMakers.h"

#include "foundation/Logstream.h"
#include "lights/DirectionalLight.h"
#include "lights/PointLight.h"
#include "lights/PortalLight.h"
#include "lights/SkyLight.h"
#include "lights/SpotLight.h"
#include "scene/NodeMakers.h"

namespace Orvex {

namespace {

// The unused table parameter keeps the signature equal to that of the other makers.
template <class Node, class Message>
updateable_ptr<SceneNode, SceneNode> Make(const Message& message, const NodeTable&)
{
    return MakeNode<Node>(message);
}

constexpr const char* KindOf(const Interface::PointLight&) { return "PointLight"; }
constexpr const char* KindOf(const Interface::SpotLight&) { return "SpotLight"; }

// A mesh cannot be sampled as an emitter: the light shines from its origin instead, as a
// sphere of diameter 0.
template <class Node, class Message>
updateable_ptr<SceneNode, SceneNode> MakePointEmitter(const Message& message, const NodeTable& nodeTable)
{
    // which() gives the index of the alternative held; index 1 is the mesh, and every other shape
    // passes through unchanged.
    if (message.shape.value.which() != 1)
        return Make<Node>(message, nodeTable);
    GetLogstream() << KindOf(message) << " " << message.address
                   << ": a mesh emitter shape is not supported; the light shines from a point" << std::endl;
    // The message is const, so a copy takes the new shape and keeps the other settings.
    Message point = message;
    point.shape.value = 0.0f;
    return Make<Node>(point, nodeTable);
}

// An opening without a direction has no room side, so it would light nothing without a word.
updateable_ptr<SceneNode, SceneNode> MakePortal(const Interface::PortalLight& message, const NodeTable& nodeTable)
{
    updateable_ptr<SceneNode, SceneNode> node = Make<PortalLight>(message, nodeTable);
    const Vector3& direction = dynamic_cast<const PortalLight&>(*node).GetEmissionDirection();
    // The negated test also catches NaN: direction (0, 0, -1) gives 1 and passes, while (0, 0, 0)
    // gives 0 and is logged.
    if (!(Dot(direction, direction) > 0.0f))
        GetLogstream() << "PortalLight " << message.address
                       << ": the opening mesh has no normals; the portal gives no light" << std::endl;
    return node;
}

} // namespace

void InstallLightNodeMakers()
{
    // Node and message classes share their names, so the namespace tells the two template
    // arguments apart.
    InstallNodeMaker<Interface::PointLight>(&MakePointEmitter<PointLight, Interface::PointLight>);
    InstallNodeMaker<Interface::SpotLight>(&MakePointEmitter<SpotLight, Interface::SpotLight>);
    InstallNodeMaker<Interface::DirectionalLight>(&Make<DirectionalLight, Interface::DirectionalLight>);
    InstallNodeMaker<Interface::SkyLight>(&Make<SkyLight, Interface::SkyLight>);
    InstallNodeMaker<Interface::PortalLight>(&MakePortal);
}

} // namespace Orvex
