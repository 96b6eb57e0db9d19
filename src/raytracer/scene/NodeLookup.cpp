/*
 * Resolves the address in a message through the node table and writes the log line that explains a
 * refusal, so a caller only has to test for null and return.
 */
#include "scene/NodeLookup.h"

#include "foundation/Logstream.h"

namespace Orvex {

SceneNode* FindAddressedNode(const NodeTable& nodeTable, std::int32_t address, std::string_view message)
{
    SceneNode* const node = nodeTable.Find(address);
    if (node == nullptr)
        GetLogstream() << message << " ignored: no node at address " << address << std::endl;
    return node;
}

void LogWrongKind(std::string_view message, std::int32_t address, std::string_view kind)
{
    GetLogstream() << message << " ignored: the node at address " << address << " is not a " << kind << std::endl;
}

} // namespace Orvex
