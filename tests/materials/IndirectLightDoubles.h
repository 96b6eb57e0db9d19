#pragma once
// An indirect-light source that hands every lit sample one fixed result, collapsed to a
// colour or not collapsed, and counts how often it is asked.
#include "materials/IndirectLightSource.h"

#include <optional>

namespace mt {

class FixedResult final : public Orvex::IndirectLightResult {
public:
    explicit FixedResult(std::optional<Orvex::Colour> colour)
    {
        collapsed_ = colour.has_value();
        result_ = colour.value_or(result_);
    }
};

class OneCutCache final : public Orvex::IndirectLightSource {
public:
    explicit OneCutCache(std::optional<Orvex::Colour> colour = std::nullopt) : result(colour) {}

    const Orvex::IndirectLightResult* Evaluate(const Orvex::Ray&, const Orvex::Point&, const Orvex::Normal&, float,
                                               Orvex::LitMaterial::Sample&, Orvex::TraceContext&) override
    {
        ++calls;
        return &result;
    }

    FixedResult result;
    int calls = 0;
};

// Publishes the source for its life.
class ScopedIndirectLight {
public:
    explicit ScopedIndirectLight(Orvex::IndirectLightSource* source) { Orvex::SetIndirectLightSource(source); }
    ~ScopedIndirectLight() { Orvex::SetIndirectLightSource(nullptr); }
    ScopedIndirectLight(const ScopedIndirectLight&) = delete;
    ScopedIndirectLight& operator=(const ScopedIndirectLight&) = delete;
};

} // namespace mt
