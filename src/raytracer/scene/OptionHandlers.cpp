/*
 * Applies option messages to the renderer, the render settings and the global colour correction.
 * Handlers of stored values pass the message to a setter and give the bits it returns to
 * AddChangeKind. The filter and colour handlers first build an object, and log and drop a message
 * of unknown type before any state has changed.
 */
#include "scene/OptionHandlers.h"

#include "foundation/ColourCorrection.h"
#include "foundation/Logstream.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/ImagePipeline.h"
#include "scene/MaterialLayer.h"
#include "scene/MessageColour.h"
#include "scene/RenderSettings.h"
#include "scene/RendererInterface.h"
#include "scene/SceneChangeApplier.h"
#include "scene/SceneGlobals.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace Orvex {

namespace {

using ColourCorrection::ColourCorrectionManager;

// Null for a kind that names no correction.
std::unique_ptr<ColourCorrectionManager> MakeCorrection(const Interface::ColourOptions& message)
{
    switch (message.kind) {
    case Interface::ColourOptions::DefaultKind:
        return std::make_unique<ColourCorrection::DefaultColourCorrection>();
    case Interface::ColourOptions::GammaKind:
        return GetImagePipeline().MakeGammaCorrection(message.inputGamma, message.outputGamma, message.displayGamma);
    case Interface::ColourOptions::LutKind:
        // A null result for the file falls back to the default correction here; passed on, it
        // would make the caller report an unknown kind.
        if (auto lut = GetImagePipeline().LoadLutCorrection(message.lutFile))
            return lut;
        return std::make_unique<ColourCorrection::DefaultColourCorrection>();
    default:
        return nullptr;
    }
}

} // namespace

void ApplyFilter(SceneChangeApplier& applier, const Interface::Filter& message)
{
    ImagePipeline& pipeline = GetImagePipeline();
    const float width = message.filterSize;
    // NaN fails the comparison and infinity fails isfinite, so both are refused along with zero
    // and negative sizes.
    if (!(width > 0.0f && std::isfinite(width))) {
        GetLogstream() << "Filter ignored: filter size " << width << " is not a positive finite number" << std::endl;
        return;
    }
    std::shared_ptr<const Filter> filter;
    switch (message.filterType) {
    case 0:
        filter = pipeline.MakeBoxFilter(width, width);
        break;
    case 1:
        filter = pipeline.MakeTriangleFilter(width, width);
        break;
    case 2:
        filter = pipeline.MakeGaussianFilter(width, width);
        break;
    case 3:
        // One third for both parameters is the well-known compromise of this filter between
        // blurring and ringing.
        filter = pipeline.MakeMitchellFilter(width, width, 1.0f / 3.0f, 1.0f / 3.0f);
        break;
    default:
        GetLogstream() << "Filter ignored: unknown filter type " << message.filterType << std::endl;
        return;
    }
    applier.renderer->SetFilter(std::move(filter));
}

void ApplyExposureControl(SceneChangeApplier& applier, const Interface::ExposureControl& message)
{
    AddChangeKind(applier.renderer->SetExposure(message));
}

void ApplyImageOptions(const Interface::ImageOptions& message)
{
    AddChangeKind(GetRenderSettings().SetImageOptions(message));
}

void ApplyElementOptions(const Interface::ElementOptions& message)
{
    AddChangeKind(GetRenderSettings().SetElementOptions(message));
}

void ApplyGIOptions(const Interface::GIOptions& message)
{
    AddChangeKind(GetRenderSettings().SetGIOptions(message));
}

void ApplyOcclusionOptions(const Interface::OcclusionOptions& message)
{
    // Which occlusion values matter depends on the materials in the scene, so the dependence is
    // queried for each message and the setter weighs it against what changed.
    const OcclusionDependence dependence = GetMaterialLayer().GetOcclusionDependence(GetGlobalScene());
    AddChangeKind(GetRenderSettings().SetOcclusionOptions(message, dependence));
}

void ApplyTraceOptions(const Interface::TraceOptions& message)
{
    AddChangeKind(GetRenderSettings().SetTraceOptions(message));
}

void ApplyColourOptions(const Interface::ColourOptions& message)
{
    // Built before the lock is taken, so that loading a table does not hold up other users of the
    // framebuffer lock.
    std::unique_ptr<ColourCorrectionManager> correction = MakeCorrection(message);
    if (correction == nullptr) {
        GetLogstream() << "ColourOptions ignored: unknown colour correction kind " << message.kind << std::endl;
        return;
    }
    // Covers both the comparison and the swap. RenderSettings::GetDisplayExposure reads the global
    // correction under the same lock, so it cannot lose the object while using it.
    const std::lock_guard lock(GetFramebufferLock());
    const ColourCorrectionManager* const current = GetGlobalColourCorrection();
    // An equal correction leaves the installed object in place and reports no change.
    if (current != nullptr && current->Equals(*correction))
        return;
    SetGlobalColourCorrection(std::move(correction));
    AddChangeKind(SceneChangeInvalidation::SceneChanged);
}

void ApplyAmbientLighting(const Interface::AmbientLighting& message)
{
    AddChangeKind(GetRenderSettings().SetAmbientColour(ToColour(message.colour)));
}

void ApplySectionPlanesEnabled(const Interface::SectionPlanesEnabled& message)
{
    AddChangeKind(GetRenderSettings().SetSectionPlanesEnabled(message.enabled));
}

} // namespace Orvex
