/*
 * Keeps the flat lists of intersectables and lights in step with the node tree, and answers ray
 * queries over them. Edits to the tree go through SetParent, RemoveNode and ReplaceNode, which
 * adjust the lists and return the invalidation bits for the caller to pass on. A change below the
 * scene drops the KD-tree, and UpdateNode rebuilds the bounds. PrepareScene prepares the objects
 * and then has the tree built again; while there is none, queries clip the ray to the bounds and
 * walk the list. The lists hold raw pointers, so a node has to leave them before it is destroyed.
 */
#include "scene/Scene.h"

#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/Intersectable.h"
#include "geometry/RayClipping.h"
#include "geometry/SceneKDTree.h"
#include "lights/Light.h"
#include "scene/EmitterMembership.h"
#include "scene/KDTreeBuildProgress.h"
#include "scene/NodeTable.h"
#include "scene/SceneGlobals.h"

#include <algorithm>

namespace Orvex {

namespace {

template <class T>
bool Contains(const std::vector<T*>& list, const T* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// Removes every occurrence; true when the list became shorter.
template <class T>
bool RemoveFrom(std::vector<T*>& list, const T* object)
{
    return std::erase(list, object) != 0;
}

// A change in the light list reports both bits, while a change in the intersectables alone reports
// just SceneChanged.
constexpr SceneChangeInvalidation kLightListChanged =
    SceneChangeInvalidation::SceneChanged | SceneChangeInvalidation::GIInvalidated;

// Hands the existing entry's place to the replacement, or drops the entry without one.
template <class T>
void ReplaceIn(std::vector<T*>& list, const T* existing, T* replacement)
{
    const auto entry = std::find(list.begin(), list.end(), existing);
    if (entry == list.end())
        return;
    // The replacement takes over the slot of the first occurrence, which keeps the list order.
    // Without a replacement every occurrence goes.
    if (replacement != nullptr)
        *entry = replacement;
    else
        RemoveFrom(list, existing);
}

} // namespace

Scene::Scene()
{
    SetAddress(0);
}

Scene::~Scene() = default;

bool Scene::UpdateNode(bool changed)
{
    // A false from the base leaves both boxes as they are. Otherwise they start again from empty,
    // because extending the old boxes could not shrink them after an object moved or left.
    if (!Group::UpdateNode(changed))
        return false;
    bounds_ = BoundingBox::Empty();
    shadowCasterBounds_ = BoundingBox::Empty();
    for (const Intersectable* object : intersectables_) {
        const ObjectBounds placed = object->GetWorldBounds();
        // The box and its transform come separately, so the box has to be transformed before it
        // can extend a box in the scene's space.
        const BoundingBox box = placed.box.Transform(placed.transform.forward);
        bounds_.Extend(box);
        if (object->CastsShadows())
            shadowCasterBounds_.Extend(box);
    }
    return true;
}

void Scene::NodeChildChanged()
{
    // Until the next BuildKDTree, Intersect and IntersectPacket walk the intersectable list
    // instead.
    kdTree_.reset();
}

void Scene::BuildKDTree()
{
    if (kdTree_ != nullptr || intersectables_.empty())
        return;
    // The tree is built in a local and reaches kdTree_ when it is complete. If Build throws,
    // kdTree_ stays null and queries go on walking the list.
    auto tree = std::make_unique<SceneKDTree>(*this);
    tree->Build(ExhaustiveSweepSplitter());
    ResetSceneKDTree(kdTree_, std::move(tree));
    CachesRebuilt();
}

SceneChangeInvalidation Scene::SetParent(SceneNode& parent, SceneNode& child)
{
    if (parent.HasChild(child) || child.IsSelfOrAncestorOf(parent))
        return 0;
    if (SceneNode* const oldParent = child.GetParent())
        oldParent->RemoveChild(child);
    parent.AddChild(child);

    // Only the direct parent decides whether the node is rendered.
    SceneChangeInvalidation bits;
    if (auto* const light = dynamic_cast<Light*>(&child)) {
        const bool emits = light->EmitsLight();
        const bool listed = Contains(lights_, static_cast<const Light*>(light));
        // A light that does not emit reports the change under the unattached root even when it was
        // not listed. An unlisted light that does emit matches neither branch there and reports
        // nothing.
        if (parent.GetAddress() == 1 && (listed || !emits)) {
            RemoveFrom(lights_, static_cast<const Light*>(light));
            bits |= kLightListChanged;
            // The null test is needed because the cast gives null for an ordinary light, which
            // would otherwise equal an unset skyLight_.
            if (skyLight_ != nullptr && dynamic_cast<SceneSkyLight*>(light) == skyLight_)
                SetSkyLight(nullptr);
        } else if (parent.GetAddress() != 1 && emits && !listed) {
            lights_.push_back(light);
            bits |= kLightListChanged;
            if (auto* const sky = dynamic_cast<SceneSkyLight*>(light))
                SetSkyLight(sky);
        }
    }
    if (auto* const object = dynamic_cast<Intersectable*>(&child)) {
        const bool listed = Contains(intersectables_, object);
        if (parent.GetAddress() == 1 && listed) {
            RemoveFrom(intersectables_, object);
            bits |= SceneChangeInvalidation::SceneChanged;
        } else if (parent.GetAddress() != 1 && !listed) {
            intersectables_.push_back(object);
            bits |= SceneChangeInvalidation::SceneChanged;
        }
        if (UpdateEmitters(child))
            bits |= kLightListChanged;
    }
    return bits;
}

bool Scene::UpdateEmitters(SceneNode& node)
{
    // A change is told by the length of the list alone: 3 lights before and 4 after give true, 3
    // and 3 give false.
    const std::size_t before = lights_.size();
    UpdateEmitterMembership(node, *this);
    return lights_.size() != before;
}

SceneChangeInvalidation Scene::RemoveNode(SceneNode& node, NodeTable& nodeTable)
{
    // Children first, each subtree whole before the next, without recursion. Strong references
    // without owner keep each child alive until its own removal is done.
    struct Frame {
        SceneNode* node;
        std::vector<SceneNodeRef<SceneNode>> children;
        std::size_t next = 0;
    };
    SceneChangeInvalidation bits;
    const auto enter = [this, &bits](SceneNode& entered) {
        // The node leaves the lists on the way down, before anything in its subtree is detached,
        // so no list still points to it when Detach may destroy it.
        bits |= LeaveLists(entered);
        Frame frame{&entered, {}};
        // The children are copied because each child's Detach takes it out of the list that would
        // otherwise be walked here.
        frame.children.reserve(entered.GetChildren().size());
        for (const auto& child : entered.GetChildren())
            frame.children.emplace_back(child.Get());
        return frame;
    };
    std::vector<Frame> stack;
    stack.push_back(enter(node));
    // With node A holding B and C, and B holding D, the lists are left in the order A, B, D, C and
    // the nodes are detached in the order D, B, C, A.
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.children.size()) {
            // The child is fetched and next is advanced before the push, because push_back may
            // move the frames and leave top dangling. The loop takes top anew on each pass.
            SceneNode& child = *top.children[top.next++];
            stack.push_back(enter(child));
            continue;
        }
        bits |= top.node->Detach(nodeTable); // may destroy the node
        // The pop drops the references to children that have all been detached by now. It does not
        // touch the frame's own node, which may be gone.
        stack.pop_back();
    }
    return bits;
}

SceneChangeInvalidation Scene::LeaveLists(SceneNode& node)
{
    SceneChangeInvalidation bits;
    if (const auto* const light = dynamic_cast<const Light*>(&node))
        if (RemoveFrom(lights_, light))
            bits |= kLightListChanged;
    if (skyLight_ != nullptr && dynamic_cast<SceneSkyLight*>(&node) == skyLight_)
        SetSkyLight(nullptr);
    if (const auto* const object = dynamic_cast<const Intersectable*>(&node)) {
        if (RemoveFrom(intersectables_, object))
            bits |= SceneChangeInvalidation::SceneChanged;
        // This runs after the object has left intersectables_, as in SetParent, so the emitter
        // rule sees the list as it now stands.
        if (UpdateEmitters(node))
            bits |= kLightListChanged;
    }
    return bits;
}

SceneChangeInvalidation Scene::ReplaceNode(SceneNode& existing, SceneNode& incoming)
{
    if (&existing == &incoming)
        return 0;
    // Follows the node's ring: after a substitution it refers to the incoming node.
    const auto held = existing.updateable_from_this();
    // The casts and the sky light test are done before UpdateFromMessage, since a dynamic_cast
    // needs a living object and the existing node may not survive that call.
    const Intersectable* const existingObject = dynamic_cast<const Intersectable*>(&existing);
    const Light* const existingLight = dynamic_cast<const Light*>(&existing);
    const bool existingIsSky = skyLight_ != nullptr && dynamic_cast<SceneSkyLight*>(&existing) == skyLight_;

    const SceneChangeInvalidation bits = existing.UpdateFromMessage(incoming);

    // When the existing node took the values over in place, held still refers to it and its list
    // entries remain valid, so there is nothing to swap.
    if (held.Get() == &incoming) { // existing is gone: only its addresses are compared
        if (existingObject != nullptr)
            ReplaceIn(intersectables_, existingObject, dynamic_cast<Intersectable*>(&incoming));
        if (existingLight != nullptr) {
            auto* const incomingLight = dynamic_cast<Light*>(&incoming);
            ReplaceIn(lights_, existingLight, incomingLight);
            auto* const sky = dynamic_cast<SceneSkyLight*>(&incoming);
            // ReplaceIn adds nothing for a light that was not listed, for example one parked under
            // the unattached root. The test on lights_ keeps such a sky light from becoming the
            // scene's.
            if (sky != nullptr && Contains(lights_, static_cast<const Light*>(incomingLight)))
                SetSkyLight(sky);
            else if (existingIsSky)
                SetSkyLight(nullptr);
        }
    }
    return bits;
}

SceneChangeInvalidation Scene::SetNodeTransform(SceneNode& node, const Interface::Transform4x3& m)
{
    const Matrix3x4 values = ToMatrix(m);
    const Matrix3x4& current = node.GetLocalTransform().forward;
    // The first value that differs hands over the whole matrix, so 1.0 against 1.5 sets the
    // transform. Equal matrices return no bits, and a message that repeats the transform
    // invalidates nothing. A NaN is neither less nor greater, so on its own it does not count as a
    // difference.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] < current[i] || values[i] > current[i])
            return node.SetLocalTransform(m);
    return 0;
}

void Scene::Clear()
{
    // This may destroy nodes that lights_, skyLight_ and intersectables_ still point to, so
    // nothing may follow those pointers until they are cleared below. SetSkyLight(nullptr) just
    // overwrites the old pointer.
    RemoveAllChildren();
    MarkChanged();
    lights_.clear();
    SetSkyLight(nullptr);
    intersectables_.clear();
    background_.Reset();
}

void Scene::SetSkyLight(SceneSkyLight* light)
{
    skyLight_ = light;
    if (light != nullptr)
        light->PublishReflectionEnvironment();
    else
        SetReflectionEnvironmentMap(nullptr);
}

void Scene::AddLight(Light& light)
{
    if (!Contains(lights_, static_cast<const Light*>(&light)))
        lights_.push_back(&light);
}

bool Scene::RemoveLight(const Light& light)
{
    return RemoveFrom(lights_, &light);
}

bool Scene::Intersect(Ray& ray)
{
    if (kdTree_ != nullptr)
        return kdTree_->Intersect(ray);
    // Clipping narrows the segment to the scene bounds for the walk over the list. The caller's
    // limits are put back at the end, hit or not.
    const float entry = ray.segmentEntry;
    const float exit = ray.segmentExit;
    bool hit = false;
    // A true from ClipRay skips the list and leaves hit false. Otherwise each object is asked even
    // after a hit, because the first one hit in list order need not be the nearest.
    if (!ClipRay(bounds_, ray))
        for (Intersectable* const object : intersectables_)
            hit |= object->Intersect(ray);
    ray.segmentEntry = entry;
    ray.segmentExit = exit;
    return hit;
}

unsigned Scene::IntersectPacket(RayPacket4& packet)
{
    if (kdTree_ != nullptr)
        return MaskBits(kdTree_->IntersectPacket(packet));
    const __m128 entry = packet.segmentEntry;
    const __m128 exit = packet.segmentExit;
    Mask4 hits{};
    ClipPacket(bounds_, packet);
    // The list is skipped when clipping has left none of the four rays alive; hits then stays
    // zero.
    if (packet.LiveBits() != 0)
        for (Intersectable* const object : intersectables_)
            hits |= object->IntersectPacket(packet);
    packet.segmentEntry = entry;
    packet.segmentExit = exit;
    // The lane mask becomes one integer: hits in lanes 0 and 2 give 1 + 4 = 5.
    return MaskBits(hits);
}

void Scene::Dump(std::ostream& out) const
{
    PrintTree(out, 0);
    for (Intersectable* const object : intersectables_) {
        out << "Intersectable: ";
        object->GetSceneNode().PrintId(out) << std::endl;
    }
}

void PrepareScene(Scene& scene)
{
    // A copy: preparing must not depend on the list changing under it.
    const std::vector<Intersectable*> objects = scene.GetIntersectables();
    // Read once, so that Begin and Finish reach the same object even if another one is registered
    // in between.
    KDTreeBuildProgress* const progress = GetKDTreeBuildProgress();
    if (progress != nullptr)
        progress->Begin(objects.size());
    for (Intersectable* const object : objects)
        object->Prepare();
    // Without a commit or an active camera the objects are prepared but no tree is built, and
    // Finish is still reported.
    if (IsSceneReady())
        scene.BuildKDTree();
    if (progress != nullptr)
        progress->Finish();
}

} // namespace Orvex
