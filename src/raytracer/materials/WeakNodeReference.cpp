#include "materials/WeakNodeReference.h"

namespace Orvex {

void ReferToWeakly(weak_updateable_ptr<SceneNode, SceneNode>& weak, SceneNode& node)
{
// The temporary leaves the ring when it ends: the weak member keeps no address of it, which
// GCC's dangling-pointer analysis cannot see through the ring's links.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    const auto strong = node.updateable_from_this();
    weak.TakePlaceOf(strong);
#pragma GCC diagnostic pop
}

} // namespace Orvex
