#pragma once
// Progress of the scene preparation, reported through the pointer in the engine globals
// (GetKDTreeBuildProgress) while the render machine prepares a scene.
#include <cstdint>

namespace Orvex {

class KDTreeBuildProgress {
public:
    virtual ~KDTreeBuildProgress() = default;
    virtual void Begin(std::uint64_t /*total*/) {}
    virtual void Finish() {}
    virtual void SetProgress(std::int32_t progress) { progress_ = progress; }
    virtual std::int32_t GetProgress() const { return progress_; }

private:
    std::int32_t progress_ = 0;
};

} // namespace Orvex
