#include "lights/LightNodeMakers.h"

#include "lights/DirectionalLight.h"
#include "lights/PointLight.h"
#include "lights/PortalLight.h"
#include "lights/SkyLight.h"
#include "lights/SpotLight.h"
#include "scene/NodeMakers.h"

namespace Orvex {

namespace {

template <class Node, class Message>
updateable_ptr<SceneNode, SceneNode> Make(const Message& message, const NodeTable&)
{
    return MakeNode<Node>(message);
}

} // namespace

void InstallLightNodeMakers()
{
    InstallNodeMaker<Interface::PointLight>(&Make<PointLight, Interface::PointLight>);
    InstallNodeMaker<Interface::SpotLight>(&Make<SpotLight, Interface::SpotLight>);
    InstallNodeMaker<Interface::DirectionalLight>(&Make<DirectionalLight, Interface::DirectionalLight>);
    InstallNodeMaker<Interface::SkyLight>(&Make<SkyLight, Interface::SkyLight>);
    InstallNodeMaker<Interface::PortalLight>(&Make<PortalLight, Interface::PortalLight>);
}

} // namespace Orvex
