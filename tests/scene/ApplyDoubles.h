/*
 * Stands in for three services the scene layer calls: the renderer, the image pipeline and the
 * material layer. Each double either records what it was asked or answers from public fields that
 * a test fills in beforehand. The pipeline and material doubles register themselves process-wide
 * on construction and unregister on destruction, while the renderer double has to be handed over
 * by the test. Filters and materials are never real objects here: their pointers are reinterpreted
 * addresses of a request record or a scene node, good for storing, comparing and mapping back, but
 * not for calling through.
 */
#pragma once
// Doubles for what the message handlers reach beyond the scene layer: the render thread, the
// image pipeline and the materials layer. Materials, maps and filters are opaque handles to the
// scene layer, which only stores and compares them; the doubles map them back.
#include "foundation/ColourCorrection.h"
#include "scene/ImagePipeline.h"
#include "scene/MaterialLayer.h"
#include "scene/GeometryNode.h"
#include "scene/RendererInterface.h"

#include <boost/signals2/signal.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace SceneTest {

// Counts or stores the requests made of the renderer without rendering anything. Tests emit
// renderFinished themselves to play the end of a render.
class RecordingRenderer final : public Orvex::RendererInterface {
public:
    boost::signals2::connection ConnectRenderFinished(const std::function<void()>& listener) override
    {
        return renderFinished.connect(listener);
    }
    // The exposure values are ignored; what the change reports is whatever the test put in
    // exposureBits.
    Orvex::SceneChangeInvalidation SetExposure(const Orvex::Interface::ExposureControl&) override
    {
        ++exposures;
        return exposureBits;
    }
    // Keeps the filters in the order they were set, and by shared ownership, so
    // FakeImagePipeline::RequestOf can still read them later.
    void SetFilter(std::shared_ptr<const Orvex::Filter> filter) override { filters.push_back(std::move(filter)); }
    void CancelRender() override { ++cancels; }

    boost::signals2::signal<void()> renderFinished;
    std::vector<std::shared_ptr<const Orvex::Filter>> filters;
    Orvex::SceneChangeInvalidation exposureBits;
    int exposures = 0;
    int cancels = 0;
};

// A colour correction that leaves colours alone; its kind decides what it equals.
class CorrectionDouble : public Orvex::ColourCorrection::ColourCorrectionManager {
public:
    Orvex::Colour CorrectForDisplay(const Orvex::Colour& c) const override { return c; }
    Orvex::Colour CorrectForOutput(const Orvex::Colour& c) const override { return c; }
    // Unlike its neighbours this does not pass its input through: the result is a default colour
    // whatever the bytes are.
    Orvex::Colour DecodeBytes(const Orvex::Colour8&) const override { return {}; }
    Orvex::Colour LineariseInput(const Orvex::Colour& c) const override { return c; }
    Orvex::Colour EncodeInput(const Orvex::Colour& c) const override { return c; }
    float GetInputGamma() const override { return 1.0f; }
    float GetGamma() const override { return 1.0f; }
};

// A gamma correction: equal to another with the same three values.
class GammaDouble final : public CorrectionDouble {
public:
    GammaDouble(float input, float output, float display) : values{input, output, display} {}

    float GetInputGamma() const override { return values[0]; }
    float GetGamma() const override { return values[1]; }
    // A correction of another kind fails the cast and so compares unequal. The floats are compared
    // exactly and by position: input 2 with output 1 differs from input 1 with output 2.
    bool Equals(const ColourCorrectionManager& other) const override
    {
        const auto* const gamma = dynamic_cast<const GammaDouble*>(&other);
        return gamma != nullptr && gamma->values == values;
    }

    std::array<float, 3> values;
};

// A LUT correction: equal only to itself.
class LutDouble final : public CorrectionDouble {
public:
    // Loading the same file twice therefore gives two corrections that are not equal.
    bool Equals(const ColourCorrectionManager& other) const override { return &other == this; }
};

// What a filter maker was asked for.
struct FilterRequest {
    std::string kind;
    float width = 0;
    float height = 0;
    // Set for Mitchell filters only; the other makers leave b and c at 0.
    float b = 0;
    float c = 0;
};

class FakeImagePipeline final : public Orvex::ImagePipeline {
public:
    // There is one process-wide pipeline, and the destructor sets it to null rather than to its
    // predecessor. Two of these alive at once would leave none registered as soon as either one
    // goes.
    FakeImagePipeline() { Orvex::SetImagePipeline(this); }
    ~FakeImagePipeline() { Orvex::SetImagePipeline(nullptr); }
    // A copy would not be registered itself, yet its destruction would unregister the original.
    FakeImagePipeline(const FakeImagePipeline&) = delete;
    FakeImagePipeline& operator=(const FakeImagePipeline&) = delete;

    std::shared_ptr<const Orvex::Filter> MakeBoxFilter(float w, float h) override { return Make({"box", w, h}); }
    std::shared_ptr<const Orvex::Filter> MakeTriangleFilter(float w, float h) override
    {
        return Make({"triangle", w, h});
    }
    std::shared_ptr<const Orvex::Filter> MakeGaussianFilter(float w, float h) override
    {
        return Make({"gaussian", w, h});
    }
    std::shared_ptr<const Orvex::Filter> MakeMitchellFilter(float w, float h, float b, float c) override
    {
        return Make({"mitchell", w, h, b, c});
    }

    std::unique_ptr<Orvex::ColourCorrection::ColourCorrectionManager> MakeGammaCorrection(float input, float output,
                                                                                         float display) override
    {
        return std::make_unique<GammaDouble>(input, output, display);
    }
    // The request is noted before the lookup, so lutLoads holds failed loads as well. A file
    // missing from loadableLuts gives null.
    std::unique_ptr<Orvex::ColourCorrection::ColourCorrectionManager> LoadLutCorrection(const std::wstring& file) override
    {
        lutLoads.push_back(file);
        if (!loadableLuts.contains(file))
            return nullptr;
        return std::make_unique<LutDouble>();
    }

    int GetToneMapperKind() override { return toneMapperKind; }
    // Counts calls, not differences: setting the kind already in force still adds one to
    // kindChanges.
    void SetToneMapperKind(int kind) override
    {
        toneMapperKind = kind;
        ++kindChanges;
    }
    // Resets the kind without touching kindChanges, so a test can tell this path from
    // SetToneMapperKind.
    void InstallIdentityToneMapper() override { toneMapperKind = 0; }
    float GetUserExposure() override { return userExposure; }
    void SetUserExposure(float exposure) override { userExposure = exposure; }
    float GetAutomaticExposure() override { return automaticExposure; }
    void SetAutomaticExposure(float exposure) override { automaticExposure = exposure; }

    // The request is recorded even when moviesSucceed is false and the call reports failure.
    bool WriteMovie(const std::wstring& path, const std::vector<std::wstring>& frames, std::int32_t numerator,
                    std::int32_t denominator) override
    {
        movies.push_back({path, frames, numerator, denominator});
        return moviesSucceed;
    }

    // Undoes the cast in Make, so it is valid only for non-null filters that Make produced. The
    // reference lasts as long as some shared pointer keeps the request alive.
    static const FilterRequest& RequestOf(const std::shared_ptr<const Orvex::Filter>& filter)
    {
        return *reinterpret_cast<const FilterRequest*>(filter.get());
    }

    struct MovieRequest {
        std::wstring path;
        std::vector<std::wstring> frames;
        std::int32_t numerator;
        std::int32_t denominator;
    };

    std::set<std::wstring> loadableLuts;
    std::vector<std::wstring> lutLoads;
    int toneMapperKind = 0;
    int kindChanges = 0;
    float userExposure = 0;
    float automaticExposure = 0;
    std::vector<MovieRequest> movies;
    bool moviesSucceed = true;

private:
    // Every call allocates a new request, so two filters with the same parameters are still
    // different pointers.
    static std::shared_ptr<const Orvex::Filter> Make(const FilterRequest& request)
    {
        const auto owner = std::make_shared<const FilterRequest>(request);
        // The aliasing constructor shares ownership with owner but exposes the address under the
        // filter type. The last release therefore destroys a FilterRequest, and no Filter
        // destructor runs on memory that holds none.
        return {owner, reinterpret_cast<const Orvex::Filter*>(owner.get())};
    }
};

// Nodes are materials, colour maps or map holders because the double says so.
class FakeMaterialLayer final : public Orvex::MaterialLayer {
public:
    FakeMaterialLayer() { Orvex::SetMaterialLayer(this); }
    ~FakeMaterialLayer() { Orvex::SetMaterialLayer(nullptr); }
    FakeMaterialLayer(const FakeMaterialLayer&) = delete;
    FakeMaterialLayer& operator=(const FakeMaterialLayer&) = delete;

    // The handle is the node's own address under another type. NodeOf reverses it, and a null
    // material comes back as a null node.
    static Orvex::Material* MaterialHandle(Orvex::SceneNode& node) { return reinterpret_cast<Orvex::Material*>(&node); }
    static Orvex::SceneNode* NodeOf(Orvex::Material* material) { return reinterpret_cast<Orvex::SceneNode*>(material); }

    Orvex::Material* AsMaterial(Orvex::SceneNode& node) override
    {
        return materials.contains(&node) ? MaterialHandle(node) : nullptr;
    }
    Orvex::ColourMap2D* AsColourMap(Orvex::SceneNode& node) override
    {
        const auto found = maps.find(&node);
        return found != maps.end() ? found->second : nullptr;
    }
    // Nullopt tells the caller that the node holds no maps at all, which differs from a holder
    // that reports no change. The test must size the holder's slot vector beforehand: with two
    // slots, 0 and 1 are accepted and slot 2 makes at() throw std::out_of_range.
    std::optional<Orvex::SceneChangeInvalidation> SetMap(Orvex::SceneNode& holder, std::uint32_t slot,
                                                         Orvex::ColourMap2D* map, float amount) override
    {
        const auto found = holders.find(&holder);
        if (found == holders.end())
            return std::nullopt;
        std::vector<Slot>& slots = found->second;
        slots.at(slot) = {map, amount};
        return holderBits;
    }

    // Starts at the node itself and climbs through its parents until one has a material. An entry
    // holding null counts as no material, so the search goes on to the parent.
    Orvex::SceneNode* GetEffectiveMaterial(Orvex::GeometryNode& node) override
    {
        for (Orvex::SceneNode* n = &node; n != nullptr; n = n->GetParent())
            if (const auto own = ownMaterials.find(n); own != ownMaterials.end() && own->second != nullptr)
                return own->second;
        return nullptr;
    }
    // Null is stored as an entry rather than erased; GetEffectiveMaterial then inherits from the
    // parents again.
    void SetMaterial(Orvex::GeometryNode& node, Orvex::Material* material) override
    {
        ownMaterials[&node] = NodeOf(material);
    }
    void ReleaseParts(Orvex::SceneNode&) override {}

    Orvex::OcclusionDependence GetOcclusionDependence(Orvex::Scene&) override { return occlusionDependence; }

    std::wstring GetTextureCacheFolder() override { return cacheFolder; }
    std::wstring GetTextureCacheFile(const std::wstring& source) override { return cacheFileOf(source); }
    void PurgeTextureCacheFile(const std::wstring& cacheFile) override { purged.push_back(cacheFile); }

    struct Slot {
        Orvex::ColourMap2D* map = nullptr;
        float amount = 0;
    };

    // These tables hold raw addresses and own nothing, so an entry stays behind when its node is
    // destroyed.
    std::set<Orvex::SceneNode*> materials;
    // Each colour map node and the handle that stands for it.
    std::map<Orvex::SceneNode*, Orvex::ColourMap2D*> maps;
    std::map<Orvex::SceneNode*, std::vector<Slot>> holders;
    Orvex::SceneChangeInvalidation holderBits = Orvex::SceneChangeInvalidation::SceneChanged;
    std::map<Orvex::SceneNode*, Orvex::SceneNode*> ownMaterials;
    Orvex::OcclusionDependence occlusionDependence;
    std::wstring cacheFolder = L"/cache/TextureCache/";
    // Gives every source the same cache file. It reads cacheFolder through this at call time, so a
    // folder changed by a test takes effect: the default yields /cache/TextureCache/42.tcf.
    std::function<std::wstring(const std::wstring&)> cacheFileOf = [this](const std::wstring&) {
        return cacheFolder + L"42.tcf";
    };
    std::vector<std::wstring> purged;
};

} // namespace SceneTest
