#pragma once

#include "scene/SceneNode.h"

#include <utility>
#include <vector>

namespace SceneTest {

// Counts its own destruction.
class TrackedNode : public Orvex::SceneNode {
public:
    explicit TrackedNode(int& destroyed) : destroyed_(destroyed) {}
    ~TrackedNode() override { ++destroyed_; }

private:
    int& destroyed_;
};

// A node kind that does not affect geometry (as materials, maps and lights do).
class NonGeometryNode : public Orvex::SceneNode {
public:
    bool AffectsGeometry() const override { return false; }
};

// Counts the ChildChanged calls that reach it, as a node with caches to clear.
class ChildChangedCounter : public Orvex::SceneNode {
public:
    void NodeChildChanged() override { ++childChanged; }
    int childChanged = 0;
};

// Records every call it receives as a ring owner.
class RecordingOwner : public Orvex::detail::update_callback<Orvex::SceneNode> {
public:
    void ReferenceReplaced(Orvex::SceneNode* oldNode, Orvex::SceneNode* newNode) override
    {
        calls.emplace_back(oldNode, newNode);
        if (log != nullptr)
            log->push_back(this);
    }

    std::vector<std::pair<Orvex::SceneNode*, Orvex::SceneNode*>> calls;
    std::vector<const RecordingOwner*>* log = nullptr;
};

} // namespace SceneTest
