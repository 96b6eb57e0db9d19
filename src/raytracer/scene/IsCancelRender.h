#pragma once
#include "interface/Subclassable.h"

namespace Orvex {

// True for CancelRender, false for every other message. Throws StreamDesync for a message
// whose type index names no class.
bool IsCancelRender(const Interface::Subclassable& message);

} // namespace Orvex
