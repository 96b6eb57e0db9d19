/*
 * Supplies a colour map whose colours come from a callable instead of an image, and a receiver
 * that stores the samples it is passed. A lookup takes texture coordinate 0 from the shading
 * context and hands it to the callable, while the width and height are simply the numbers given at
 * construction.
 */
#pragma once
// Maps given by a function of their coordinates, and a receiver that keeps what it gets.
#include "lights/EnvironmentMapSampler.h"
#include "maps/ColourMap2D.h"
#include "scene/SceneNodeRef.h"

#include <functional>
#include <vector>

namespace testing_support {

struct FunctionMap final : Orvex::ColourMap2D {
    using Function = std::function<Orvex::Colour(const Orvex::TextureCoordinate&)>;
    // mapping: how the map is looked up by direction.
    FunctionMap(int w, int h, Function f, std::int32_t mapping = 1)
        : Orvex::ColourMap2D(Common(mapping), {}), width(w), height(h), function(std::move(f))
    {
    }
    // Static because its result is an argument to the base constructor, which runs before the
    // members of FunctionMap exist.
    static Orvex::Interface::MapCommon Common(std::int32_t mapping)
    {
        Orvex::Interface::MapCommon common;
        common.environmentMapping = mapping;
        return common;
    }
    Orvex::Colour GetColour(const Orvex::ShadingContext& context) const override
    {
        return function(context.GetTextureCoordinate(0));
    }
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width;
    int height;
    Function function;
};

inline auto MakeFunctionMap(int w, int h, FunctionMap::Function f, std::int32_t mapping = 1)
{
    return Orvex::MakeNode<FunctionMap>(w, h, std::move(f), mapping);
}

struct KeepingReceiver final : Orvex::EnvironmentMapSampler::SampleReceiver {
    // Stores a copy, so a test can read the sample after the call has ended.
    void Receive(const Orvex::EnvironmentMapSampler::Sample& sample) override { samples.push_back(sample); }
    std::vector<Orvex::EnvironmentMapSampler::Sample> samples;
};

}  // namespace testing_support
