#pragma once

#include "scene/SceneNode.h"

#include <cstdint>
#include <map>

namespace Orvex {

// Every node received by address, keyed by the address as an unsigned number (so -1 sorts
// last). Each entry is a strong reference without owner. Owned by the render thread.
class NodeTable {
public:
    using Map = std::map<std::uint32_t, SceneNodeRef<SceneNode>>;

    // The node at an address, or none; never inserts an entry.
    SceneNode* Find(std::int32_t address) const;
    bool Contains(std::int32_t address) const { return map_.contains(Key(address)); }
    // The entry of an address, inserted empty when absent.
    SceneNodeRef<SceneNode>& operator[](std::int32_t address) { return map_[Key(address)]; }
    void Erase(std::int32_t address) { map_.erase(Key(address)); }
    // Releases every entry (in address order); nodes nothing else holds are destroyed.
    void Clear() { map_.clear(); }

    bool Empty() const { return map_.empty(); }
    std::size_t Size() const { return map_.size(); }
    const Map& Entries() const { return map_; }

private:
    static std::uint32_t Key(std::int32_t address) { return static_cast<std::uint32_t>(address); }

    Map map_;
};

} // namespace Orvex
