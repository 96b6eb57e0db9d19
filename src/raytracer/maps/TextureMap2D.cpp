/*
 * Evaluates a bitmap texture for colour and bump lookups and takes over changes from a newly sent
 * map. The constructor opens the cache file, which decides between byte and float texels, and then
 * gets the mip levels for the path from the matching registry. A colour lookup runs coordinates
 * through the base transform and the placement window, samples the levels, picks alpha and colour
 * sources and ends in TextureOutput::Apply. WithSampler is the one place where lookups branch on
 * the texel kind, so useByteTexels_ must stay in step with whichever level pointer is set.
 */
#include "maps/TextureMap2D.h"

#include "maps/TextureSampler.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/MessageColour.h"
#include "scene/RenderSettings.h"

#include <cmath>

namespace Orvex {

namespace {

constexpr float kThird = 0.33333334f;

// Plain mean with equal weights, not a luminance: (0.3, 0.6, 0.9) gives 0.6.
float Grey(const Colour& c) { return ((c.g + c.r) + c.b) * kThird; }

// A null result means there is no curve stage; TextureOutput::Apply and its comparison both rely
// on that.
std::unique_ptr<ColourCorrection::ColourConversionTable> MakeCurves(const Interface::Maps::TextureCurves& c)
{
    if (!c.useTables)
        return nullptr;
    if (c.perChannel)
        return std::make_unique<ColourCorrection::ColourConversionTableRGB>(c.redTable, c.greenTable, c.blueTable);
    return std::make_unique<ColourCorrection::ColourConversionTableMono>(c.monoTable);
}

float Clamp01(float x)
{
    // std::clamp would hand a NaN straight back, so it is turned into 0 first.
    if (std::isnan(x))
        return 0.0f;
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

bool PlacementWindow::Apply(MapCoordinates& c) const
{
    // Crop squeezes the whole 0 to 1 range into the window: offsetU 0.25 and sizeU 0.5 send u = 0
    // to 0.25 and u = 1 to 0.75. offsetV counts from the top of the image, hence the flips of v.
    // The footprint shrinks by the same factor, so the mip level fits the smaller area.
    if (mode == 0) {
        c.u = sizeU * c.u + offsetU;
        c.v = 1.0f - ((1.0f - c.v) * sizeV + offsetV);
        c.footprintU = sizeU * c.footprintU;
        c.footprintV = sizeV * c.footprintV;
        return true;
    }
    if (mode != 1)
        return true;
    // Place does the reverse and stretches the window to the full range: with offsetU 0.25 and
    // sizeU 0.5, u = 0.5 stays 0.5 and u = 0.25 becomes 0. The upper edge is excluded. When only
    // one axis is inside, that axis is still rewritten, so the coordinates are of no use after a
    // false result.
    const bool insideU = offsetU <= c.u && c.u < offsetU + sizeU;
    const float down = 1.0f - c.v;
    const bool insideV = offsetV <= down && down < offsetV + sizeV;
    if (insideU) {
        c.u = (c.u - offsetU) / sizeU;
        if (sizeU != 0.0f)
            c.footprintU /= sizeU;
    }
    if (insideV) {
        c.v = 1.0f - (down - offsetV) / sizeV;
        if (sizeV != 0.0f)
            c.footprintV /= sizeV;
    }
    return insideU && insideV;
}

bool TextureOutput::operator==(const TextureOutput& other) const
{
    // Curves are compared by content. Comparing the pointers would make each re-sent map with
    // curves look changed, since every message builds its own tables.
    const bool sameCurves = curves == nullptr ? other.curves == nullptr
                                              : other.curves != nullptr && curves->Equals(*other.curves);
    return sameCurves && clamp == other.clamp && invert == other.invert &&
           alphaFromIntensity == other.alphaFromIntensity && outputAmount == other.outputAmount &&
           rgbOffset == other.rgbOffset && rgbLevel == other.rgbLevel && auxiliaryAmount == other.auxiliaryAmount;
}

Colour TextureOutput::Apply(const Colour& p) const
{
    const Colour q = curves != nullptr ? curves->Convert(p) : p;
    Colour r{q.r, q.g, q.b, p.a};
    if (rgbLevel != 1.0f)
        r = {r.r * rgbLevel, r.g * rgbLevel, r.b * rgbLevel, r.a};
    if (rgbOffset != 0.0f) {
        // The offset is weighted by alpha, so fully transparent texels gain no colour: offset 0.2
        // at alpha 0.5 adds 0.1.
        const float add = rgbOffset * p.a;
        r = {r.r + add, r.g + add, r.b + add, r.a};
    }
    if (outputAmount != 1.0f)
        r = {r.r * outputAmount, r.g * outputAmount, r.b * outputAmount, std::clamp(r.a * outputAmount, 0.0f, 1.0f)};
    if (invert)
        r = {1.0f - r.r, 1.0f - r.g, 1.0f - r.b, r.a};
    if (clamp)
        r = {Clamp01(r.r), Clamp01(r.g), Clamp01(r.b), Clamp01(r.a)};
    // Comes last, so alpha follows the finished colour, after inversion and clamping.
    if (alphaFromIntensity)
        r.a = Grey(r);
    return r;
}

TextureMap2D::TextureMap2D(const Interface::Maps::Texture2D& m)
    : ColourMap2D(m.mapCommon, m.mapCommon2), intensitySource_(m.monoSource), colourSource_(m.rgbSource),
      alphaSource_(m.alphaSource), premultipliedAlpha_(m.noPremultiply),
      placement_{m.cropEnabled, m.cropMode, m.cropU, m.cropV, m.cropWidth, m.cropHeight, m.cropFlag, m.cropValue},
      path_(m.fileName), filterMode_(m.filtering), fallbackColour_(ToColour(m.outsideColour))
{
    output_.curves = MakeCurves(m.curves);
    output_.clamp = m.curves.clamp;
    output_.invert = m.curves.invert;
    output_.alphaFromIntensity = m.curves.alphaFromRgb;
    output_.outputAmount = m.curves.outputAmount;
    output_.rgbOffset = m.curves.rgbOffset;
    output_.rgbLevel = m.curves.rgbLevel;
    output_.auxiliaryAmount = m.curves.curvesValue;
    const bool loaded = LoadTexture(path_);
    if (!loaded) {
        active_ = false;
        // With no file the map turns inactive but still gets levels below, built on a null file,
        // because GetWidth and GetHeight dereference them unchecked.
        alphaSource_ = 0;
    }
    BuildLevels(loaded);
}

TextureMap2D::~TextureMap2D() = default;

bool TextureMap2D::LoadTexture(const std::wstring& path)
{
    // Assigned before the open is tried, so cacheFile_ isn't null even after a failure;
    // UpdateFromMessage dereferences it. On failure useByteTexels_ keeps its default of 1, which
    // leads BuildLevels to the byte registry.
    cacheFile_ = std::make_shared<TextureCacheFile>();
    if (!cacheFile_->Open(path))
        return false;
    useByteTexels_ = cacheFile_->GetHeader().bitsPerTexel == 32 ? 1 : 0;
    return true;
}

void TextureMap2D::BuildLevels(bool loaded)
{
    const std::shared_ptr<const TextureCacheFile> file = loaded ? cacheFile_ : nullptr;
    // A file that was just regenerated goes through Create, so this map doesn't pick up levels
    // that were shared before the rebuild.
    const bool replace = loaded && cacheFile_->Regenerated();
    if (useByteTexels_ != 0) {
        auto& registry = TextureRegistry<Colour8>::Instance();
        byteLevels_ = replace ? registry.Create(path_, file) : registry.GetOrCreate(path_, file);
    } else {
        auto& registry = TextureRegistry<Colour>::Instance();
        floatLevels_ = replace ? registry.Create(path_, file) : registry.GetOrCreate(path_, file);
    }
}

// The operation must accept either sampler type and return the same type for both. Colour
// correction is passed for byte texels only; float texels are used as stored.
template <class Operation>
decltype(auto) TextureMap2D::WithSampler(Operation operation) const
{
    if (useByteTexels_ != 0)
        return operation(TextureSampler<Colour8>(*byteLevels_, GetGlobalColourCorrection(), *this));
    return operation(TextureSampler<Colour>(*floatLevels_, nullptr, *this));
}

int TextureMap2D::GetWidth() const
{
    return useByteTexels_ != 0 ? static_cast<int>((*byteLevels_)[0]->Width())
                               : static_cast<int>((*floatLevels_)[0]->Width());
}

int TextureMap2D::GetHeight() const
{
    return useByteTexels_ != 0 ? static_cast<int>((*byteLevels_)[0]->Height())
                               : static_cast<int>((*floatLevels_)[0]->Height());
}

MapCoordinates TextureMap2D::GetCoordinates(const ShadingContext& context) const
{
    MapCoordinates c = ColourMap2D::GetCoordinates(context);
    if (GetMapCommon().environmentMapping != 5)
        return c;
    const RenderSettings& settings = GetRenderSettings();
    const float t = static_cast<float>(GetWidth()) / static_cast<float>(GetHeight());
    const float s = static_cast<float>(settings.GetWidth()) / static_cast<float>(settings.GetHeight());
    // Mapping 5 fits the image over the rendered frame without distortion by cutting the longer
    // side. A 2:1 image in a square frame has s / t = 0.5, so u runs from 0.25 to 0.75 and the
    // middle half shows. The footprint scales along with its axis.
    if (t > s) {
        c.u = c.u * (s / t) + (1.0f - s / t) * 0.5f;
        c.footprintU = c.footprintU * (s / t);
    } else {
        c.v = c.v * (t / s) + (1.0f - t / s) * 0.5f;
        c.footprintV = c.footprintV * (t / s);
    }
    c.degenerate = false;
    return c;
}

// The sampler calls this for each texel it needs for a gradient, so intensitySource_ shapes the
// bumps and not the colour; an unknown source gives 0 and thus a flat surface.
float TextureMap2D::GetIntensity(const Colour& c) const
{
    switch (intensitySource_) {
    case 0:
        return Grey(c);
    case 1:
        return c.a;
    default:
        return 0.0f;
    }
}

Colour TextureMap2D::GetColour(const ShadingContext& context) const
{
    const MapCoordinates c = GetCoordinates(context);
    // An inactive or mirrored-out map gives transparent black; fallbackColour_ is kept for
    // coordinates that land outside the map.
    if (!IsActive() || (GetMapCommon().channelCheck != 0 && context.IsMirrored(GetMapCommon().channel)))
        return {0, 0, 0, 0};
    return EvaluateColour(c);
}

// Takes the coordinates by value because the transform and the placement rewrite them. The
// fallback colour is returned as it is, without the output stages.
Colour TextureMap2D::EvaluateColour(MapCoordinates c) const
{
    if (!TransformCoordinates(c) || (placement_.enabled && !placement_.Apply(c)))
        return fallbackColour_;
    const Colour t = WithSampler([&](const auto& sampler) {
        return filterMode_ == 2 ? sampler.SampleNearest(c.u, c.v) : sampler.SampleFiltered(c, filterMode_);
    });
    // An alpha source other than 0 and 1 means opaque.
    float a = 1.0f;
    if (alphaSource_ == 0)
        a = t.a;
    else if (alphaSource_ == 1)
        a = Grey(t);
    // Colour is multiplied by alpha here unless premultipliedAlpha_ is set: red 0.8 at alpha 0.5
    // becomes 0.4, or stays 0.8 with the flag.
    const float f = premultipliedAlpha_ ? 1.0f : a;
    Colour p{0, 0, 0, a};
    if (colourSource_ == 0)
        p = {t.r * f, t.g * f, t.b * f, a};
    else if (colourSource_ == 1)
        p = {t.a, t.a, t.a, a};
    return output_.Apply(p);
}

Vector3 TextureMap2D::GetGradient(const ShadingContext& context, float scale) const
{
    MapCoordinates c = GetCoordinates(context);
    // Outside the map the surface stays flat, so the unbent normal is returned.
    if (!TransformCoordinates(c))
        return {0, 0, 1};
    const Vector3 g = WithSampler([&](const auto& sampler) {
        const float level = MipLevelForFootprint(GetWidth(), GetHeight(), std::max(c.footprintU, c.footprintV),
                                                 sampler.LevelCount() - 1);
        return sampler.GradientTrilinear(c.u, c.v, level);
    });
    // The sampled normal is tilted by scaling x and y and then made unit length again. A scale of
    // 2 keeps the sampled slope, and 0 gives (0, 0, 1).
    const double k = double(scale) * 0.5;
    const double x = k * g.x, y = k * g.y, z = g.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

SceneChangeInvalidation TextureMap2D::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<TextureMap2D*>(&incoming);
    // A node of another type can't be merged field by field, so it takes this one's place.
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    SceneChangeInvalidation result = ExchangePlacement(*other);
    // Uses |= and not ||, so each exchange runs even after a difference has been found.
    bool changed = ExchangeIfDifferent(path_, other->path_);
    changed |= ExchangeIfDifferent(filterMode_, other->filterMode_);
    changed |= ExchangeIfDifferent(intensitySource_, other->intensitySource_);
    changed |= ExchangeIfDifferent(colourSource_, other->colourSource_);
    changed |= ExchangeIfDifferent(alphaSource_, other->alphaSource_);
    changed |= ExchangeIfDifferent(premultipliedAlpha_, other->premultipliedAlpha_);
    changed |= ExchangeIfDifferent(placement_, other->placement_);
    changed |= ExchangeIfDifferent(output_, other->output_);
    // A re-sent map follows the message's fallback colour like every other field.
    changed |= ExchangeIfDifferent(fallbackColour_, other->fallbackColour_);
    // The image may have changed on disk under the same path, in which case no field differs but
    // the levels must still be taken over.
    if (changed || other->cacheFile_->SourceChanged())
        result |= SceneChangeInvalidation::SceneChanged;
    if (result.IsNone())
        return result;
    // The incoming map has already loaded its file, so its levels, cache file and flags are taken
    // together. Moving the levels without useByteTexels_ would make WithSampler dereference the
    // wrong pointer. The former levels leave with the incoming map.
    std::swap(floatLevels_, other->floatLevels_);
    std::swap(byteLevels_, other->byteLevels_);
    std::swap(cacheFile_, other->cacheFile_);
    std::swap(active_, other->active_);
    std::swap(useByteTexels_, other->useByteTexels_);
    // Only the registry of the new file's texel kind holds levels of this file.
    if (active_) {
        if (useByteTexels_ != 0)
            TextureRegistry<Colour8>::Instance().Rebind(path_, cacheFile_);
        else
            TextureRegistry<Colour>::Instance().Rebind(path_, cacheFile_);
    }
    return EmitChanged();
}

// Works by path, so blocks used by other maps of the same path are purged too.
std::uint32_t TextureMap2D::PurgeBlocks(std::uint32_t threshold) const
{
    if (useByteTexels_ != 0)
        return TextureRegistry<Colour8>::Instance().PurgeTexture(path_, threshold);
    return TextureRegistry<Colour>::Instance().PurgeTexture(path_, threshold);
}

} // namespace Orvex
