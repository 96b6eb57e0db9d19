#pragma once
// Handlers of the node messages: each builds a node of the message's class and enters it at the
// message's address, or lets the node already there take it over.
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/MapMessages.h"
#include "scene/NodeMakers.h"
#include "scene/SceneChangeApplier.h"

#include <stdexcept>
#include <string>

namespace Orvex {

// A new address enters the node in the table (counted in the scene statistics, no bit). At a
// known address the node there takes the values over in place, or hands its place in the scene
// to the new node; bits are set and the node re-announced only when something changed.
void EnterNode(SceneChangeApplier& applier, std::int32_t address, const updateable_ptr<SceneNode, SceneNode>& node);

void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::Group& message);
void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::Camera& message);
void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::SectionPlane& message);
// A node without behaviour, so that references to the address resolve.
void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::Maps::GradientRamp& message);

// The node classes of the later layers, through their installed makers. Without a maker the
// message is refused with std::runtime_error.
template <class Message>
void ApplyNodeMessage(SceneChangeApplier& applier, const Message& message)
{
    const NodeMaker<Message> maker = GetNodeMaker<Message>();
    if (maker == nullptr)
        throw std::runtime_error("No node class is installed for message type " + std::to_string(message.typeIndex));
    EnterNode(applier, message.address, maker(message, *applier.nodeTable));
}

} // namespace Orvex
