/*
 * Creates the allocators; a requested count of 0 still gives one, the fallback outside parallel
 * runs.
 */
#include "gi/GIWorkerAllocators.h"

#include <algorithm>

namespace Orvex {

GIWorkerAllocators::GIWorkerAllocators() : allocators_(MakeWorkerPassThroughAllocators()) {}

GIWorkerAllocators::GIWorkerAllocators(std::size_t count) : allocators_(std::max<std::size_t>(count, 1)) {}

} // namespace Orvex
