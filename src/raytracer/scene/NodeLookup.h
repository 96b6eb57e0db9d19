#pragma once
// Finding the nodes that a message names by address. A message that names a missing node, or a
// node of the wrong class, changes nothing: the lookup logs one line saying why it is ignored.
#include "scene/NodeTable.h"

#include <cstdint>
#include <string_view>

namespace Orvex {

// The node at the address, or null after the line "<message> ignored: no node at address <a>".
SceneNode* FindAddressedNode(const NodeTable& nodeTable, std::int32_t address, std::string_view message);

// Logs "<message> ignored: the node at address <a> is not a <kind>".
void LogWrongKind(std::string_view message, std::int32_t address, std::string_view kind);

// The node at the address as a T (by dynamic type), or null after one log line.
template <class T>
T* FindAddressedNodeOf(const NodeTable& nodeTable, std::int32_t address, std::string_view message,
                       std::string_view kind)
{
    SceneNode* const node = FindAddressedNode(nodeTable, address, message);
    if (node == nullptr)
        return nullptr;
    T* const typed = dynamic_cast<T*>(node);
    if (typed == nullptr)
        LogWrongKind(message, address, kind);
    return typed;
}

} // namespace Orvex
