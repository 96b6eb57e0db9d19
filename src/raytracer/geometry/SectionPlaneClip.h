#pragma once
// Section planes cut away what lies behind them, for primary rays while
// section planes are enabled. The planes of the enclosing groups apply in turn.
#include "foundation/RayPacket4.h"
#include "foundation/Vector.h"
#include "geometry/SpaceTransforms.h"

namespace Orvex {

class SceneNode;

// True when some plane in effect for node gives the world point a value below
// 1e-4 (or NaN).
bool IsClippedBySectionPlanes(const Point& worldPoint, SceneNode& node);

// Clears each element of mask whose point is cut away; an element stays only
// with a value strictly above 1e-4 on every plane.
void ClipPacketBySectionPlanes(const PacketVector& worldPoints, SceneNode& node, Mask4& mask);

} // namespace Orvex
