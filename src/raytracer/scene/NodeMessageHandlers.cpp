/*
 * Builds a node from a message and hands it to EnterNode, which either files it under its address
 * or lets it meet the node already there. The first path touches only the node table and the
 * statistics. The second goes through the global scene, whose ReplaceNode returns the bits that
 * decide whether anyone is told.
 */
#include "scene/NodeMessageHandlers.h"

#include "scene/Asserter.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneStatistics.h"
#include "scene/SectionPlane.h"

namespace Orvex {

void EnterNode(SceneChangeApplier& applier, std::int32_t address, const updateable_ptr<SceneNode, SceneNode>& node)
{
    NodeTable& table = *applier.nodeTable;
    node->SetAddress(address);
    // Find never inserts, whereas operator[] here would leave an empty entry for a new address.
    SceneNode* const existing = table.Find(address);
    if (existing == nullptr) {
        table[address] = node;
        GetSceneStatistics().Count(*node);
        return;
    }
    // The name has to be carried over before ReplaceNode sees the new node.
    node->SetName(existing->GetName());
    const SceneChangeInvalidation bits = GetGlobalScene().ReplaceNode(*existing, *node);
    if (bits.IsNone())
        return;
    // Every holder of the node now at the address hears of the change, the table entry first.
    SceneNodeRef<SceneNode>& entry = table[address];
    entry.Replace(entry.Get());
    AddChangeKind(bits);
}

void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::Group& message)
{
    EnterNode(applier, message.address, MakeNode<Group>(message));
}

void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::Camera& message)
{
    EnterNode(applier, message.address, MakeNode<Camera>(message));
}

void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::SectionPlane& message)
{
    EnterNode(applier, message.address, MakeNode<SectionPlane>(message));
}

void ApplyNodeMessage(SceneChangeApplier& applier, const Interface::Maps::GradientRamp& message)
{
    EnterNode(applier, message.address, MakeNode<Asserter>());
}

} // namespace Orvex
