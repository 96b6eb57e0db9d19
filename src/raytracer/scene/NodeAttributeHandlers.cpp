/*
 * Applies messages that change one attribute or link of a node already in the node table. A
 * handler first resolves the addressed node and leaves the scene unchanged when it is not found or
 * is of the wrong kind. What the change invalidates then goes to AddChangeKind, either as the bits
 * the scene, layer or plane returns or as SceneChanged. Several handlers compare old and new state
 * first, so that a message without effect does not restart the render.
 */
#include "scene/NodeAttributeHandlers.h"

#include "foundation/Logstream.h"
#include "scene/Camera.h"
#include "scene/GeometryNode.h"
#include "scene/MaterialLayer.h"
#include "scene/NodeLookup.h"
#include "scene/Scene.h"
#include "scene/SceneChangeApplier.h"
#include "scene/SceneGlobals.h"
#include "scene/SectionPlane.h"

#include <optional>
#include <stdexcept>

namespace Orvex {

namespace {

// No node gives an empty optional, which differs from every address, so comparing two results also
// notices a change between none and some.
std::optional<std::int32_t> AddressOf(const SceneNode* node)
{
    return node != nullptr ? std::optional(node->GetAddress()) : std::nullopt;
}

} // namespace

void ApplySetParent(SceneChangeApplier& applier, const Interface::SetParent& message)
{
    const NodeTable& table = *applier.nodeTable;
    SceneNode* const parent = FindAddressedNode(table, message.parent, "SetParent");
    if (parent == nullptr)
        return;
    SceneNode* const child = FindAddressedNode(table, message.child, "SetParent");
    if (child == nullptr)
        return;
    // Every walk of the tree assumes that no node is its own ancestor.
    if (child->IsSelfOrAncestorOf(*parent)) {
        // This also catches a node named as its own parent. With node 5 above node 7, a message
        // with parent 7 and child 5 ends here, because 5 is an ancestor of 7.
        GetLogstream() << "SetParent ignored: the node at address " << message.child
                       << " would become its own ancestor" << std::endl;
        return;
    }
    AddChangeKind(GetGlobalScene().SetParent(*parent, *child));
}

// A name reports no change kind, so renaming a node invalidates nothing.
void ApplySetName(SceneChangeApplier& applier, const Interface::SetName& message)
{
    if (SceneNode* const node = FindAddressedNode(*applier.nodeTable, message.address, "SetName"))
        node->SetName(message.name);
}

void ApplySetMap(SceneChangeApplier& applier, const Interface::SetMap& message)
{
    const NodeTable& table = *applier.nodeTable;
    SceneNode* const holder = FindAddressedNode(table, message.address, "SetMap");
    if (holder == nullptr)
        return;
    MaterialLayer& layer = GetMaterialLayer();
    // A map address that names no colour map clears the slot.
    ColourMap2D* map = nullptr;
    // No map in the message, an address missing from the table and a node that is no colour map
    // all leave `map` null, and the slot is then bound to none. None of these ends the handler,
    // unlike a missing holder.
    if (message.map)
        if (SceneNode* const node = table.Find(static_cast<std::int32_t>(*message.map)))
            map = layer.AsColourMap(*node);
    try {
        const std::optional<SceneChangeInvalidation> bits = layer.SetMap(*holder, message.slot, map, message.amount);
        // An empty optional means that the node holds no map slots. A holder with nothing to
        // invalidate returns a value with no bits set, which passes on to AddChangeKind.
        if (!bits) {
            LogWrongKind("SetMap", message.address, "map holder");
            return;
        }
        AddChangeKind(*bits);
    } catch (const std::out_of_range&) {
        GetLogstream() << "The number of map channels has exceeded the upper limit of map channels for a composite "
                          "material."
                       << std::endl;
    }
}

void ApplySetTransform(SceneChangeApplier& applier, const Interface::SetTransform& message)
{
    if (SceneNode* const node = FindAddressedNode(*applier.nodeTable, message.address, "SetTransform"))
        AddChangeKind(GetGlobalScene().SetNodeTransform(*node, message.transform));
}

void ApplySetDoubleSided(SceneChangeApplier& applier, const Interface::SetDoubleSided& message)
{
    GeometryNode* const node =
        FindAddressedNodeOf<GeometryNode>(*applier.nodeTable, message.address, "SetDoubleSided", "geometry node");
    // An unchanged flag ends here, before SceneChanged is reported.
    if (node == nullptr || node->GetDoubleSided() == message.value)
        return;
    node->SetDoubleSided(message.value);
    AddChangeKind(SceneChangeInvalidation::SceneChanged);
}

void ApplySetMaterial(SceneChangeApplier& applier, const Interface::SetMaterial& message)
{
    const NodeTable& table = *applier.nodeTable;
    GeometryNode* const node = FindAddressedNodeOf<GeometryNode>(table, message.address, "SetMaterial", "geometry node");
    if (node == nullptr)
        return;
    MaterialLayer& layer = GetMaterialLayer();
    Material* material = nullptr;
    // No value removes the node's own material. A value that names no node or no material instead
    // ends the handler with the present material kept, where SetMap would clear its slot.
    if (message.value) {
        const auto address = static_cast<std::int32_t>(*message.value);
        SceneNode* const named = FindAddressedNode(table, address, "SetMaterial");
        if (named == nullptr)
            return;
        material = layer.AsMaterial(*named);
        if (material == nullptr) {
            LogWrongKind("SetMaterial", address, "material");
            return;
        }
    }
    // The effective material decides, not the node's own. If the node inherits material 12 from
    // above and is now given 12 itself, the address is 12 before and after and nothing is
    // reported. It must be read before SetMaterial; keeping the address and not the pointer means
    // the old material is not touched once it is replaced.
    const std::optional<std::int32_t> before = AddressOf(layer.GetEffectiveMaterial(*node));
    layer.SetMaterial(*node, material);
    if (AddressOf(layer.GetEffectiveMaterial(*node)) != before)
        AddChangeKind(SceneChangeInvalidation::SceneChanged);
}

void ApplySetOpacity(SceneChangeApplier& applier, const Interface::SetOpacity& message)
{
    GeometryNode* const node =
        FindAddressedNodeOf<GeometryNode>(*applier.nodeTable, message.address, "SetOpacity", "geometry node");
    if (node == nullptr)
        return;
    // The opacity above is the same before and after, so it is computed once; without a geometry
    // node directly above it is 1. With 0.5 above, going from 0.8 to 0.4 changes the product from
    // 0.4 to 0.2 and reports SceneChanged. With 0 above, both products are 0: the new opacity is
    // stored but nothing is reported.
    SceneNode* const parent = node->GetParent();
    const GeometryNode* const above = parent != nullptr ? parent->GetGeometryNode() : nullptr;
    const float a = above != nullptr ? above->GetEffectiveOpacity() : 1.0f;
    const float before = a * node->GetOpacity();
    node->SetOpacity(message.value);
    const float after = a * message.value;
    if (before < after || before > after)
        AddChangeKind(SceneChangeInvalidation::SceneChanged);
}

void ApplySetActiveCamera(SceneChangeApplier& applier, const Interface::SetActiveCamera& message)
{
    const Camera* const active = GetActiveCamera();
    // The camera already active is recognised by its address before any table lookup, so selecting
    // it again reports nothing.
    if (active != nullptr && active->GetAddress() == message.address)
        return;
    Camera* const camera = FindAddressedNodeOf<Camera>(*applier.nodeTable, message.address, "SetActiveCamera", "camera");
    if (camera == nullptr)
        return;
    SetActiveCamera(*camera);
    AddChangeKind(SceneChangeInvalidation::SceneChanged);
}

void ApplyDeleteNode(SceneChangeApplier& applier, const Interface::DeleteNode& message)
{
    NodeTable& table = *applier.nodeTable;
    if (SceneNode* const node = FindAddressedNode(table, message.address, "DeleteNode"))
        AddChangeKind(GetGlobalScene().RemoveNode(*node, table));
}

void ApplyActivateSectionPlane(SceneChangeApplier& applier, const Interface::ActivateSectionPlane& message)
{
    SectionPlane* const plane = FindAddressedNodeOf<SectionPlane>(*applier.nodeTable, message.address,
                                                                  "ActivateSectionPlane", "section plane");
    if (plane == nullptr)
        return;
    // Activate is reached only with a parent in place, so a plane has to be put into the tree
    // before the message that activates it.
    if (plane->GetParent() == nullptr) {
        GetLogstream() << "ActivateSectionPlane ignored: the section plane at address " << message.address
                       << " has no parent" << std::endl;
        return;
    }
    AddChangeKind(plane->Activate());
}

} // namespace Orvex
