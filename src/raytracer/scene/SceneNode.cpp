#include "scene/SceneNode.h"

#include "scene/NodeTable.h"

#include <algorithm>
#include <iomanip>

namespace Orvex {

namespace {

float RowLength(const Matrix3x4& m, int row)
{
    return Length(Vector3(m[row * 3], m[row * 3 + 1], m[row * 3 + 2]));
}

TransformPair Scaling(float sx, float sy, float sz)
{
    return {{sx, 0, 0, 0, sy, 0, 0, 0, sz, 0, 0, 0}, {1 / sx, 0, 0, 0, 1 / sy, 0, 0, 0, 1 / sz, 0, 0, 0}};
}

} // namespace

SceneNode::SceneNode() = default;

SceneNode::~SceneNode() = default;

void SceneNode::ReferenceReplaced(SceneNode* oldNode, SceneNode* newNode)
{
    FixTreeReference(oldNode, newNode);
    ChildChanged();
}

SceneChangeInvalidation SceneNode::Detach(NodeTable& nodeTable)
{
    // The table entry may be the last strong reference; this keeps the node alive to the end.
    const auto self = updateable_from_this();
    RemoveAllChildren();
    if (SceneNode* const parent = GetParent())
        parent->RemoveChild(*this);
    if (nodeTable.Find(address_) == this)
        nodeTable.Erase(address_);
    return 0;
}

void SceneNode::MarkChanged()
{
    upToDate_ = false;
}

bool SceneNode::Update()
{
    bool childUpdated = false;
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->Update())
            childUpdated = true;
    if (!upToDate_) {
        upToDate_ = true;
        return true;
    }
    return childUpdated;
}

void SceneNode::SetName(const std::string& name)
{
    name_ = name;
}

std::string SceneNode::GetName() const
{
    return name_;
}

bool SceneNode::FacesCamera() const
{
    return false;
}

GeometryNode* SceneNode::GetGeometryNode()
{
    SceneNode* const parent = GetParent();
    return parent != nullptr ? parent->GetGeometryNode() : nullptr;
}

SectionPlane* SceneNode::GetSectionPlane()
{
    SceneNode* const parent = GetParent();
    return parent != nullptr ? parent->GetSectionPlane() : nullptr;
}

void SceneNode::SetSectionPlane(SectionPlane* plane)
{
    // Only groups keep a section plane; a node without a parent has nowhere to put it.
    if (SceneNode* const parent = GetParent())
        parent->SetSectionPlane(plane);
}

void SceneNode::MaterialChanged() {}

SceneChangeInvalidation SceneNode::UpdateFromMessage(SceneNode&)
{
    return 0;
}

void SceneNode::ChildChanged()
{
    if (SceneNode* const parent = GetParent())
        parent->ChildChanged();
}

bool SceneNode::AffectsGeometry() const
{
    return true;
}

SceneChangeInvalidation SceneNode::TransformChanged()
{
    MarkChanged();
    SceneChangeInvalidation bits;
    for (std::size_t i = 0; i < children_.size(); ++i)
        bits |= children_[i]->TransformChanged();
    return bits;
}

void SceneNode::AddChild(SceneNode& child)
{
    if (child.IsChildOf(*this))
        return;
    if (!HasChild(child))
        AppendChildReference(child);
    child.SetParentReference(this);
    if (child.AffectsGeometry()) {
        MarkChanged();
        ChildChanged();
    }
}

void SceneNode::RemoveChild(SceneNode& child)
{
    // Keeps the child alive through the steps below even if its entry here was its last holder.
    const updateable_ptr<SceneNode, SceneNode> hold(&child);
    const auto entry = std::find_if(children_.begin(), children_.end(),
                                    [&child](const SceneNodeRef<SceneNode>& ref) { return ref.Get() == &child; });
    if (entry != children_.end())
        children_.erase(entry);
    child.SetParentReference(nullptr);
    if (child.AffectsGeometry()) {
        MarkChanged();
        ChildChanged();
    }
}

void SceneNode::RemoveAllChildren()
{
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->SetParentReference(nullptr);
    children_.clear();
    MarkChanged();
    ChildChanged();
}

void SceneNode::AppendChildReference(SceneNode& child)
{
    children_.emplace_back(&child, this);
}

void SceneNode::SetParentReference(SceneNode* newParent)
{
    {
        const updateable_ptr<SceneNode, SceneNode> temporary(newParent, this);
        parent_.TakePlaceOf(temporary);
    }
    const SceneNode* const parent = GetParent();
    world_ = parent != nullptr ? ComposeTransform(local_, parent->world_) : local_;
    TransformChanged();
}

void SceneNode::FixTreeReference(SceneNode* oldNode, SceneNode* newNode)
{
    if (oldNode != newNode && newNode != nullptr) {
        if (std::any_of(children_.begin(), children_.end(),
                        [oldNode](const SceneNodeRef<SceneNode>& ref) { return ref.Get() == oldNode; }))
            newNode->SetParentReference(this);
        else if (parent_.Get() == oldNode)
            newNode->AppendChildReference(*this);
    }
    if ((oldNode != nullptr && oldNode->AffectsGeometry()) || (newNode != nullptr && newNode->AffectsGeometry()))
        MarkChanged();
}

bool SceneNode::HasChild(const SceneNode& node) const
{
    return std::any_of(children_.begin(), children_.end(),
                       [&node](const SceneNodeRef<SceneNode>& ref) { return ref.Get() == &node; });
}

bool SceneNode::IsSelfOrAncestorOf(const SceneNode& node) const
{
    for (const SceneNode* n = &node; n != nullptr; n = n->GetParent())
        if (n == this)
            return true;
    return false;
}

void SceneNode::UpdateWorldTransform(bool parentFacesCamera)
{
    const bool faces = FacesCamera();
    TransformPair m = local_;
    if (!parentFacesCamera && faces) {
        // Turn about the node's own axes, keeping its scale and position.
        const TransformPair s =
            Scaling(RowLength(local_.forward, 0), RowLength(local_.forward, 1), RowLength(local_.forward, 2));
        m = ComposeTransform(ComposeTransform(ComposeTransform(s, FaceCameraRotation()), s.Inverted()), local_);
    }
    const SceneNode* const parent = GetParent();
    world_ = parent != nullptr ? ComposeTransform(m, parent->world_) : m;
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->UpdateWorldTransform(faces);
}

SceneChangeInvalidation SceneNode::SetLocalTransform(const Interface::Transform4x3& m)
{
    local_ = TransformPair::FromMatrix(ToMatrix(m));
    UpdateWorldTransform(false);
    return TransformChanged();
}

std::ostream& SceneNode::PrintId(std::ostream& out) const
{
    out << "SceneNode ID: 0x" << std::hex << std::setfill('0') << std::setw(8)
        << static_cast<std::uint32_t>(address_);
    if (!name_.empty())
        out << " (" << name_ << ")";
    return out;
}

void SceneNode::PrintTree(std::ostream& out, unsigned depth) const
{
    for (unsigned i = 0; i < depth; ++i)
        out << "  ";
    PrintId(out) << std::endl;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const SceneNodeRef<SceneNode> child(children_[i]);
        child->PrintTree(out, depth + 1);
    }
}

SceneChangeInvalidation ReplaceInRing(SceneNode& node, SceneNode& incoming)
{
    updateable_ptr<SceneNode, SceneNode> handle = node.updateable_from_this();
    handle.Replace(&incoming); // node is destroyed here
    return SceneChangeInvalidation::SceneChanged;
}

} // namespace Orvex
