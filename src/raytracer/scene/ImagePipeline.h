#pragma once
// What the scene layer asks of the image pipeline: reconstruction filters, colour corrections,
// the process-wide tone mapper holder and movies. The pipeline installs its implementation at
// start-up, before the render thread applies any change.
#include "scene/InstalledLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

class Filter;

namespace ColourCorrection {
class ColourCorrectionManager;
}

class ImagePipeline {
public:
    // Reconstruction filters; never null.
    virtual std::shared_ptr<const Filter> MakeBoxFilter(float width, float height) = 0;
    virtual std::shared_ptr<const Filter> MakeTriangleFilter(float width, float height) = 0;
    virtual std::shared_ptr<const Filter> MakeGaussianFilter(float width, float height) = 0;
    virtual std::shared_ptr<const Filter> MakeMitchellFilter(float width, float height, float b, float c) = 0;

    // The gamma correction of the three values in message order.
    virtual std::unique_ptr<ColourCorrection::ColourCorrectionManager> MakeGammaCorrection(float input, float output,
                                                                                          float display) = 0;
    // Null when the LUT file cannot be loaded.
    virtual std::unique_ptr<ColourCorrection::ColourCorrectionManager> LoadLutCorrection(const std::wstring& file) = 0;

    // The tone mapper holder. Kinds: 0 identity, 1 simple, 2 better.
    virtual int GetToneMapperKind() = 0;
    virtual void SetToneMapperKind(int kind) = 0;
    virtual void InstallIdentityToneMapper() = 0;
    virtual float GetUserExposure() = 0;
    virtual void SetUserExposure(float exposure) = 0;
    virtual float GetAutomaticExposure() = 0;
    virtual void SetAutomaticExposure(float exposure) = 0;

    // Writes the frames, in order, as a movie; false on failure.
    virtual bool WriteMovie(const std::wstring& path, const std::vector<std::wstring>& frames,
                            std::int32_t frameRateNumerator, std::int32_t frameRateDenominator) = 0;

protected:
    ~ImagePipeline() = default;
};

// Installs the implementation (null: none); not owned.
inline void SetImagePipeline(ImagePipeline* pipeline)
{
    InstalledLayer<ImagePipeline>::Set(pipeline);
}
// Throws std::logic_error when none is installed.
inline ImagePipeline& GetImagePipeline()
{
    return InstalledLayer<ImagePipeline>::Get("No image pipeline is installed");
}

} // namespace Orvex
