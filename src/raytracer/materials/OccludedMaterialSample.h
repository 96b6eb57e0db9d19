#pragma once
// The ambient-occlusion part of a material sample: rays over the hemisphere of the point, and
// the share of them that something blocks.
#include "materials/Material.h"

#include <cstdint>

namespace Orvex {

class MaterialSample;

class OccludedMaterial::Sample {
public:
    // The settings of the material being shaded; null for none.
    virtual const OcclusionSettings* GetSettings(const Material* material) const = 0;
    virtual MaterialSample& GetMaterialSample() = 0;
    virtual const MaterialSample& GetMaterialSample() const = 0;

    // Traces the rays still due at the current path weight, up to the sample count.
    void TraceOcclusion(TraceContext& context);
    float GetOccludedFraction() const { return count_ == 0 ? 0.0f : total_ / static_cast<float>(count_); }
    // Where occlusion rays add what they found.
    float* GetOccludedTotal() { return &total_; }
    std::uint32_t GetRayCount() const { return count_; }

protected:
    ~Sample() = default;

private:
    std::uint32_t count_ = 0;
    float total_ = 0.0f;
};

} // namespace Orvex
