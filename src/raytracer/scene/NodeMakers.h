#pragma once
// How the message handlers build the nodes of classes that later layers define: meshes and
// planes, lights, materials and maps. Each layer installs the maker of each of its message types
// at start-up, before the render thread applies any change; a message without a maker is
// refused.
#include "scene/NodeTable.h"

namespace Orvex {

// Builds the node of one message (for a light, its scene-node part) and hands back the first
// strong reference to it. The node table resolves the addresses that the message names.
template <class Message>
using NodeMaker = updateable_ptr<SceneNode, SceneNode> (*)(const Message& message, const NodeTable& nodeTable);

namespace detail {

template <class Message>
inline NodeMaker<Message> installedNodeMaker = nullptr;

} // namespace detail

// Null removes the maker.
template <class Message>
void InstallNodeMaker(NodeMaker<Message> maker)
{
    detail::installedNodeMaker<Message> = maker;
}

// Null when none is installed.
template <class Message>
NodeMaker<Message> GetNodeMaker()
{
    return detail::installedNodeMaker<Message>;
}

} // namespace Orvex
