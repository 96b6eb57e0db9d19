/*
 * Puts filters, colour corrections, tone mapping and movie writing behind one ImagePipeline
 * object. That object has no fields: the tone mapper and the exposures are kept by
 * ToneMapperHolder, so a change made through the pipeline is visible to other users of the holder.
 * InstallImagePipeline connects the object and sets the starting colour correction.
 */
#include "output/OutputImagePipeline.h"

#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "framebuffer/Filter.h"
#include "framebuffer/PixelToneMapping.h"
#include "output/GammaColourCorrection.h"
#include "output/LUTColourCorrection.h"
#include "output/LutLoadError.h"
#include "output/MetadataPacket.h"
#include "output/Movie.h"
#include "output/ToneMapperHolder.h"
#include "platform/XmpPacket.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

#include <mutex>

namespace Orvex {

namespace {

using ColourCorrection::ColourCorrectionManager;

class OutputImagePipeline final : public ImagePipeline {
public:
    std::shared_ptr<const Filter> MakeBoxFilter(float width, float height) override
    {
        return std::make_shared<const BoxFilter>(width, height);
    }
    std::shared_ptr<const Filter> MakeTriangleFilter(float width, float height) override
    {
        return std::make_shared<const TriangleFilter>(width, height);
    }
    std::shared_ptr<const Filter> MakeGaussianFilter(float width, float height) override
    {
        return std::make_shared<const GaussianFilter>(width, height);
    }
    std::shared_ptr<const Filter> MakeMitchellFilter(float width, float height, float b, float c) override
    {
        return std::make_shared<const MitchellFilter>(width, height, b, c);
    }

    std::unique_ptr<ColourCorrectionManager> MakeGammaCorrection(float input, float output, float display) override
    {
        // The constructor takes display first, so the order differs from this method's parameters.
        // All three are floats, and the compiler would not notice a swap.
        return std::make_unique<ColourCorrection::GammaColourCorrection>(display, input, output);
    }

    std::unique_ptr<ColourCorrectionManager> LoadLutCorrection(const std::wstring& file) override
    {
        // A file that cannot be used is logged and gives null, so callers must test the result.
        // Other exception types pass through.
        try {
            return std::make_unique<ColourCorrection::LUTColourCorrection>(file);
        } catch (const ColourCorrection::LutLoadError& error) {
            // The line reads like "Failed to open LUT file. [a.lut] (reason)"; the last part is
            // left out when there is no detail.
            std::string line = std::string(error.what()) + " [" + ToUtf8(file) + "]";
            if (!error.Detail().empty())
                line += " (" + error.Detail() + ")";
            LogLineStamped(GetLogstream(), line);
            return nullptr;
        }
    }

    int GetToneMapperKind() override { return ToneMapperHolder::GetActive()->GetType(); }
    void SetToneMapperKind(int kind) override { ToneMapperHolder::SetType(kind); }
    void InstallIdentityToneMapper() override { ToneMapperHolder::Reset(std::make_shared<IdentityToneMapper>()); }
    float GetUserExposure() override { return ToneMapperHolder::GetUserExposure(); }
    void SetUserExposure(float exposure) override { ToneMapperHolder::SetUserExposure(exposure); }
    float GetAutomaticExposure() override { return ToneMapperHolder::GetAutomaticExposure(); }
    void SetAutomaticExposure(float exposure) override { ToneMapperHolder::SetAutomaticExposure(exposure); }

    bool WriteMovie(const std::wstring& path, const std::vector<std::wstring>& frames,
                    std::int32_t frameRateNumerator, std::int32_t frameRateDenominator) override
    {
        // The temporary Movie copies the frame list and lives until Write returns.
        return Movie(frames, frameRateNumerator, frameRateDenominator).Write(path);
    }
};

} // namespace

ImagePipeline& GetOutputImagePipeline()
{
    // Built on the first call and kept until the program exits, so the pointer given to
    // SetImagePipeline stays valid.
    static OutputImagePipeline pipeline;
    return pipeline;
}

void InstallImagePipeline()
{
    SetImagePipeline(&GetOutputImagePipeline());
    // Passes the function, not the current tone mapper, so a mapper set later is found at the next
    // call.
    SetPixelToneMapperSource(&ToneMapperHolder::GetActive);
    {
        // Held only while the global correction is replaced, so code that holds the same lock does
        // not see it change; the block ends the lock before the namespace is registered.
        const std::lock_guard lock(GetFramebufferLock());
        SetGlobalColourCorrection(std::make_unique<ColourCorrection::GammaColourCorrection>(2.2f, 2.2f, 2.2f));
    }
    platform::RegisterXmpNamespace(kMetadataNamespace, kMetadataPrefix);
}

} // namespace Orvex
