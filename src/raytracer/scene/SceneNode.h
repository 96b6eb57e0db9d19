#pragma once

#include "foundation/SceneChangeInvalidation.h"
#include "interface/commands/FieldBlocks.h"
#include "scene/SceneNodeRef.h"
#include "scene/TransformPair.h"

#include <boost/noncopyable.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Orvex {

class GeometryNode;
class NodeTable;
class SectionPlane;

// Base of every scene object. Parents hold their children strongly; the parent reference is
// weak. Only the render thread creates, changes and destroys nodes.
//
// No operation recurses along the tree, so its depth is bounded only by memory: walks over a
// subtree keep their own stack, and a subclass adds its part of Update, TransformChanged,
// ChildChanged and the section-plane lookups through the per-node hooks below.
class SceneNode : public detail::update_callback<SceneNode>,
                  public enable_updateable_from_this<SceneNode, SceneNode>,
                  private boost::noncopyable {
public:
    SceneNode();

    // The sixteen operations, in this order, come first in every node class.
    void ReferenceReplaced(SceneNode* oldNode, SceneNode* newNode) override;
    virtual ~SceneNode();
    virtual SceneChangeInvalidation Detach(NodeTable& nodeTable);
    virtual void MarkChanged();
    virtual bool Update();
    virtual void SetName(const std::string& name);
    virtual std::string GetName() const;
    virtual bool FacesCamera() const;
    virtual GeometryNode* GetGeometryNode();
    virtual SectionPlane* GetSectionPlane();
    virtual void SetSectionPlane(SectionPlane* plane);
    virtual void MaterialChanged();
    virtual SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming);
    virtual void ChildChanged();
    virtual bool AffectsGeometry() const;
    virtual SceneChangeInvalidation TransformChanged();

    // Every cache that ChildChanged clears was built again: the next ChildChanged walks up
    // once more. Any thread may call it.
    static void CachesRebuilt();

    void SetAddress(std::int32_t address) { address_ = address; }
    std::int32_t GetAddress() const { return address_; }
    bool IsUpToDate() const { return upToDate_; }

    SceneNode* GetParent() const { return parent_.Get(); }
    const std::vector<SceneNodeRef<SceneNode>>& GetChildren() const { return children_; }
    const TransformPair& GetLocalTransform() const { return local_; }
    const TransformPair& GetWorldTransform() const { return world_; }

    // Tree operations. Nodes passed to them must be held strongly elsewhere (the node table).
    void AddChild(SceneNode& child);
    void RemoveChild(SceneNode& child);
    void RemoveAllChildren();
    void AppendChildReference(SceneNode& child);
    void SetParentReference(SceneNode* newParent);
    void FixTreeReference(SceneNode* oldNode, SceneNode* newNode);
    bool IsChildOf(const SceneNode& node) const { return parent_.GetTarget() == &node; }
    bool HasChild(const SceneNode& node) const;
    // True when node is this node or lies below it: making this node its child would close a cycle.
    bool IsSelfOrAncestorOf(const SceneNode& node) const;

    void UpdateWorldTransform(bool parentFacesCamera);
    SceneChangeInvalidation SetLocalTransform(const Interface::Transform4x3& m);

    std::ostream& PrintId(std::ostream& out) const;
    void PrintTree(std::ostream& out, unsigned depth) const;

protected:
    // This node's part of Update, run after its children's: `changed` says whether it or a
    // child was out of date; the answer is the node's.
    virtual bool UpdateNode(bool changed) { return changed; }
    // This node's part of TransformChanged, run after its children's.
    virtual SceneChangeInvalidation NodeTransformChanged() { return 0; }
    // What this node clears when something below it changed.
    virtual void NodeChildChanged() {}
    // The section plane this node holds for its subtree itself, if any.
    virtual SectionPlane* OwnSectionPlane() { return nullptr; }
    // True when this node holds section planes for its subtree; it then takes `plane`.
    virtual bool KeepSectionPlane(SectionPlane*) { return false; }

private:
    std::string name_;
    std::int32_t address_ = -1;
    bool upToDate_ = false;
    weak_updateable_ptr<SceneNode, SceneNode> parent_;
    std::vector<SceneNodeRef<SceneNode>> children_;
    TransformPair local_ = TransformPair::Identity();
    TransformPair world_ = TransformPair::Identity();
    // The cache generation in which ChildChanged last passed this node: it and every ancestor
    // have cleared their caches since they were last built.
    std::uint64_t toldGeneration_ = 0;
};

// Moves every reference to node (its whole ring) to the incoming node, each holder being told;
// node is destroyed. Returns SceneChanged.
SceneChangeInvalidation ReplaceInRing(SceneNode& node, SceneNode& incoming);

// The rotation that turns a node toward the active camera, about the vertical axis.
TransformPair FaceCameraRotation();

} // namespace Orvex
