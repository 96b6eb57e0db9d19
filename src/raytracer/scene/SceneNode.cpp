#include "scene/SceneNode.h"

#include "scene/GeometryNode.h"
#include "scene/NodeTable.h"

#include <algorithm>
#include <atomic>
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

// Starts above every node's initial told generation.
std::atomic<std::uint64_t>& CacheGeneration()
{
    static std::atomic<std::uint64_t> generation{1};
    return generation;
}

// A walk's place in one node: the next child to visit.
struct WalkFrame {
    SceneNode* node;
    std::size_t next = 0;
};

} // namespace

SceneNode::SceneNode() = default;

SceneNode::~SceneNode()
{
    // Children that die with this node are taken apart here, one after another: each hands
    // its own children over before it goes, so no destructor runs inside another and a deep
    // tree cannot exhaust the stack.
    std::vector<SceneNodeRef<SceneNode>> dying;
    dying.swap(children_);
    for (std::size_t i = 0; i < dying.size(); ++i) {
        SceneNode* const child = dying[i].Get();
        if (child != nullptr && dying[i].IsLastStrong() && !child->children_.empty()) {
            std::vector<SceneNodeRef<SceneNode>> orphans;
            orphans.swap(child->children_);
            for (SceneNodeRef<SceneNode>& orphan : orphans)
                orphan.SetOwner(nullptr); // their parent is about to go
            dying.insert(dying.end(), orphans.begin(), orphans.end());
        }
        dying[i] = SceneNodeRef<SceneNode>();
    }
}

void SceneNode::CachesRebuilt()
{
    CacheGeneration().fetch_add(1, std::memory_order_relaxed);
}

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
    struct Frame {
        SceneNode* node;
        std::size_t next;
        bool childUpdated;
    };
    std::vector<Frame> stack{{this, 0, false}};
    for (;;) {
        Frame& top = stack.back();
        if (top.next < top.node->children_.size()) {
            SceneNode* const child = top.node->children_[top.next++].Get();
            stack.push_back({child, 0, false});
            continue;
        }
        SceneNode& node = *top.node;
        const bool wasOutOfDate = !node.upToDate_;
        node.upToDate_ = true;
        const bool updated = node.UpdateNode(top.childUpdated || wasOutOfDate);
        stack.pop_back();
        if (stack.empty())
            return updated;
        if (updated)
            stack.back().childUpdated = true;
    }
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
    for (SceneNode* n = GetParent(); n != nullptr; n = n->GetParent())
        if (auto* const geometry = dynamic_cast<GeometryNode*>(n))
            return geometry;
    return nullptr;
}

SectionPlane* SceneNode::GetSectionPlane()
{
    for (SceneNode* n = this; n != nullptr; n = n->GetParent())
        if (SectionPlane* const plane = n->OwnSectionPlane())
            return plane;
    return nullptr;
}

void SceneNode::SetSectionPlane(SectionPlane* plane)
{
    // Only groups keep a section plane; a node without one above it has nowhere to put it.
    for (SceneNode* n = this; n != nullptr; n = n->GetParent())
        if (n->KeepSectionPlane(plane))
            return;
}

void SceneNode::MaterialChanged() {}

SceneChangeInvalidation SceneNode::UpdateFromMessage(SceneNode&)
{
    return 0;
}

void SceneNode::ChildChanged()
{
    // A node already passed since the caches were last built had every ancestor clear its
    // caches then: the walk ends there, so many changes deep in one branch cost little.
    const std::uint64_t generation = CacheGeneration().load(std::memory_order_relaxed);
    for (SceneNode* n = this; n != nullptr && n->toldGeneration_ != generation; n = n->GetParent()) {
        n->toldGeneration_ = generation;
        n->NodeChildChanged();
    }
}

bool SceneNode::AffectsGeometry() const
{
    return true;
}

SceneChangeInvalidation SceneNode::TransformChanged()
{
    SceneChangeInvalidation bits;
    MarkChanged();
    std::vector<WalkFrame> stack{{this}};
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next < top.node->children_.size()) {
            SceneNode* const child = top.node->children_[top.next++].Get();
            child->MarkChanged();
            stack.push_back({child});
            continue;
        }
        SceneNode* const done = top.node;
        stack.pop_back();
        bits |= done->NodeTransformChanged();
    }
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
    SceneNode* const parent = GetParent();
    world_ = parent != nullptr ? ComposeTransform(local_, parent->world_) : local_;
    // This node claimed that its ancestors had cleared their caches; its new ones have not.
    if (parent != nullptr && toldGeneration_ == CacheGeneration().load(std::memory_order_relaxed))
        parent->ChildChanged();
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
    // Up from node and down through this subtree by turns: the shorter walk decides, so
    // attaching a new node deep in a tree, or a deep subtree to a new node, costs little.
    struct Frame {
        const SceneNode* node;
        std::size_t next;
    };
    std::vector<Frame> down{{this, 0}};
    for (const SceneNode* up = &node; up != nullptr; up = up->GetParent()) {
        if (up == this)
            return true;
        while (!down.empty() && down.back().next == down.back().node->children_.size())
            down.pop_back();
        if (down.empty())
            return false;
        Frame& top = down.back();
        const SceneNode* const child = top.node->children_[top.next++].Get();
        if (child == &node)
            return true;
        down.push_back({child, 0});
    }
    return false;
}

void SceneNode::UpdateWorldTransform(bool parentFacesCamera)
{
    struct Pending {
        SceneNode* node;
        bool parentFaces;
    };
    std::vector<Pending> pending{{this, parentFacesCamera}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        SceneNode& node = *next.node;
        const bool faces = node.FacesCamera();
        TransformPair m = node.local_;
        if (!next.parentFaces && faces) {
            // Turn about the node's own axes, keeping its scale and position.
            const TransformPair& local = node.local_;
            const TransformPair s =
                Scaling(RowLength(local.forward, 0), RowLength(local.forward, 1), RowLength(local.forward, 2));
            m = ComposeTransform(ComposeTransform(ComposeTransform(s, FaceCameraRotation()), s.Inverted()), local);
        }
        const SceneNode* const parent = node.GetParent();
        node.world_ = parent != nullptr ? ComposeTransform(m, parent->world_) : m;
        // Last child first on the stack, so that children are visited in order.
        for (std::size_t i = node.children_.size(); i-- > 0;)
            pending.push_back({node.children_[i].Get(), faces});
    }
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
    struct Pending {
        SceneNodeRef<SceneNode> node; // printing must not end a node's life
        unsigned depth;
    };
    const auto print = [&out](const SceneNode& node, unsigned indent) {
        for (unsigned i = 0; i < indent; ++i)
            out << "  ";
        node.PrintId(out) << std::endl;
    };
    print(*this, depth);
    std::vector<Pending> pending;
    const auto push = [&pending](const SceneNode& node, unsigned childDepth) {
        for (std::size_t i = node.children_.size(); i-- > 0;)
            pending.push_back({node.children_[i], childDepth});
    };
    push(*this, depth + 1);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        print(*next.node, next.depth);
        push(*next.node, next.depth + 1);
    }
}

SceneChangeInvalidation ReplaceInRing(SceneNode& node, SceneNode& incoming)
{
    updateable_ptr<SceneNode, SceneNode> handle = node.updateable_from_this();
    handle.Replace(&incoming); // node is destroyed here
    return SceneChangeInvalidation::SceneChanged;
}

} // namespace Orvex
