/*
 * Registers for each geometry message type a function that turns the message into a scene node, so
 * handlers can find the builder by message type. Plain and emissive mesh messages both become
 * PolygonMesh nodes; only duplicates also receive the node table.
 */
#include "geometry/GeometryNodeMakers.h"

#include "geometry/Plane.h"
#include "geometry/PolygonMesh.h"
#include "scene/NodeMakers.h"

namespace Orvex {

namespace {

using NodeHandle = updateable_ptr<SceneNode, SceneNode>;

template <class Node, class Message>
NodeHandle Make(const Message& message, const NodeTable&)
{
    return MakeNode<Node>(message);
}

NodeHandle MakeDuplicate(const Interface::DuplicatePolygonMesh& message, const NodeTable& nodes)
{
    return MakeNode<PolygonMesh>(message, nodes);
}

} // namespace

void InstallGeometryNodeMakers()
{
    InstallNodeMaker<Interface::PolygonMesh>(&Make<PolygonMesh, Interface::PolygonMesh>);
    InstallNodeMaker<Interface::EmissivePolygonMesh>(&Make<PolygonMesh, Interface::EmissivePolygonMesh>);
    InstallNodeMaker<Interface::DuplicatePolygonMesh>(&MakeDuplicate);
    InstallNodeMaker<Interface::Plane>(&Make<Plane, Interface::Plane>);
}

} // namespace Orvex
