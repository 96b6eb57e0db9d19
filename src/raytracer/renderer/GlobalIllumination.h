#pragma once
// The engine global that holds the scene's one GI buffer.
#include "gi/GIBuffer.h"

#include <memory>

namespace Orvex {

// Changed on the render thread only, while no tracing pass runs.
GIBuffer* GetGlobalIllumination();
// The previous buffer is destroyed unless it is the same object.
void SetGlobalIllumination(std::unique_ptr<GIBuffer> buffer);
// A buffer with its light-cut cache exists.
bool HasGICache();

} // namespace Orvex
