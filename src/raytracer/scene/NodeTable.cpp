/*
 * Looks up an address without inserting; an absent one gives null.
 */
#include "scene/NodeTable.h"

namespace Orvex {

SceneNode* NodeTable::Find(std::int32_t address) const
{
    const auto entry = map_.find(Key(address));
    return entry != map_.end() ? entry->second.Get() : nullptr;
}

} // namespace Orvex
