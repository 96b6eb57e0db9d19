#pragma once
// Changes a float for the length of a scope and writes the old value back when
// the scope ends. The guard can be handed out of the function that made it; a
// moved-from guard restores nothing, so the value goes back exactly once.
#include <utility>

namespace Orvex {

class [[nodiscard]] ScopedFloatChange {
public:
    ScopedFloatChange(float& target_, float value) : target(&target_), old(target_) { target_ = value; }
    // Only saves: whatever the scope does to the float is undone when it ends.
    explicit ScopedFloatChange(float& target_) : target(&target_), old(target_) {}
    ScopedFloatChange(ScopedFloatChange&& other) noexcept : target(std::exchange(other.target, nullptr)), old(other.old)
    {
    }
    ScopedFloatChange(const ScopedFloatChange&) = delete;
    ScopedFloatChange& operator=(const ScopedFloatChange&) = delete;
    ScopedFloatChange& operator=(ScopedFloatChange&&) = delete;
    ~ScopedFloatChange()
    {
        if (target != nullptr)
            *target = old;
    }

private:
    float* target;
    float old;
};

} // namespace Orvex
