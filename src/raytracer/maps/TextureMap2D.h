#pragma once
// The bitmap texture map: its image comes through the texture cache file of its path, its mip
// levels are shared with every other map of that path, and its colour passes the alpha,
// colour-source and output stages after a filtered lookup.
#include "interface/commands/MapMessages.h"
#include "maps/ColourMap2D.h"
#include "maps/TextureBlockCache.h"
#include "output/ColourConversionTable.h"

#include <memory>
#include <string>

namespace Orvex {

// The crop (mode 0) or place (mode 1) window in map coordinates.
struct PlacementWindow {
    bool enabled = false;
    std::int32_t mode = 0;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float sizeU = 0.0f;
    float sizeV = 0.0f;
    bool auxiliaryFlag = false;
    std::int32_t auxiliaryValue = 0;

    bool operator==(const PlacementWindow&) const = default;
    // False when the coordinates fall outside a place window.
    bool Apply(MapCoordinates& c) const;
};

struct TextureOutput {
    std::unique_ptr<ColourCorrection::ColourConversionTable> curves;
    bool clamp = false;
    bool invert = false;
    bool alphaFromIntensity = false;
    float outputAmount = 1.0f;
    float rgbOffset = 0.0f;
    float rgbLevel = 1.0f;
    float auxiliaryAmount = 1.0f;

    bool operator==(const TextureOutput& other) const;
    Colour Apply(const Colour& p) const;
};

class TextureMap2D final : public ColourMap2D {
public:
    explicit TextureMap2D(const Interface::Maps::Texture2D& message);
    ~TextureMap2D() override;

    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    MapCoordinates GetCoordinates(const ShadingContext& context) const override;
    float GetIntensity(const Colour& colour) const override;
    Vector3 GetGradient(const ShadingContext& context, float scale) const override;
    Colour GetColour(const ShadingContext& context) const override;
    bool IsActive() const override { return active_; }
    int GetWidth() const override;
    int GetHeight() const override;

    // The colour pipeline after the coordinates.
    Colour EvaluateColour(MapCoordinates c) const;

    // Render thread, between passes: frees the path's blocks last used before threshold;
    // answers how many stay.
    std::uint32_t PurgeBlocks(std::uint32_t threshold) const;
    bool UsesByteTexels() const { return useByteTexels_ != 0; }
    const std::wstring& GetPath() const { return path_; }
    const std::shared_ptr<LevelSet<Colour8>>& GetByteLevels() const { return byteLevels_; }
    const std::shared_ptr<LevelSet<Colour>>& GetFloatLevels() const { return floatLevels_; }
    const std::shared_ptr<TextureCacheFile>& GetCacheFile() const { return cacheFile_; }

private:
    bool LoadTexture(const std::wstring& path);
    void BuildLevels(bool loaded);
    template <class Operation>
    decltype(auto) WithSampler(Operation operation) const;

    std::shared_ptr<LevelSet<Colour>> floatLevels_;
    std::shared_ptr<LevelSet<Colour8>> byteLevels_;
    std::int32_t intensitySource_;
    std::int32_t colourSource_;
    std::int32_t alphaSource_;
    bool premultipliedAlpha_;
    PlacementWindow placement_;
    std::wstring path_;
    bool active_ = true;
    std::int32_t useByteTexels_ = 1;
    std::int32_t filterMode_;
    TextureOutput output_;
    std::shared_ptr<TextureCacheFile> cacheFile_;
    Colour fallbackColour_;
};

} // namespace Orvex
