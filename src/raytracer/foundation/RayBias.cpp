/*
 * Holds one process-wide float, initially zero, in a relaxed atomic that orders no other memory.
 */
#include "foundation/RayBias.h"

#include <atomic>

namespace Orvex {
namespace {

std::atomic<float> rayBias{0.0f};

} // namespace

float GetRayBias() { return rayBias.load(std::memory_order_relaxed); }

void SetRayBias(float bias) { rayBias.store(bias, std::memory_order_relaxed); }

} // namespace Orvex
