#pragma once

#include "foundation/SceneChangeInvalidation.h"

#include <memory>
#include <mutex>

namespace Orvex {

// Collects the invalidation bits of every application of changes until the image pipeline takes
// them.
class InvalidationAccumulator {
public:
    // ORs in the defined bits (0x01 to 0x10) of one application's change-kind word.
    void Add(SceneChangeInvalidation bits);
    // The accumulated bits; afterwards there are none.
    SceneChangeInvalidation TakeAll();

private:
    std::mutex mutex_;
    SceneChangeInvalidation bits_;
};

// The process-wide accumulator.
std::shared_ptr<InvalidationAccumulator> GetInvalidationAccumulator();

} // namespace Orvex
