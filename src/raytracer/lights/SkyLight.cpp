/*
 * Lights the scene from its surroundings, as direct samples at shading points and as photons shot
 * inwards. ChooseEnvironment settles which map and constant colour apply, and GetRadiance turns
 * that choice into the light arriving along a direction. The optional sampler_ holds the map's
 * distribution; while it exists it answers DirectionPdf and makes GetSampleCount round up. Message
 * and map changes set refreshRequested_, and the rebuild itself waits for RefreshSampler, which
 * UpdateNode calls.
 */
#include "lights/SkyLight.h"

#include "foundation/DirectionMapping.h"
#include "foundation/GlobalOptions.h"
#include "foundation/SampleCounters.h"
#include "foundation/ShadingContext.h"
#include "foundation/WorkerGenerators.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/SampleConstruction.h"
#include "lights/SkyDirectionPacking.h"
#include "lights/SkyLightSampleContainer.h"
#include "lights/SkyVisibilitySampling.h"
#include "maps/SkyMap.h"
#include "maps/TextureMap2D.h"
#include "scene/MessageColour.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvex {

namespace {

class SkyPhotonSample final : public LightPhotonSample {
public:
    SkyPhotonSample(const SkyLight& light, const Colour& power) : LightPhotonSample(&light), power_(power) {}

    Colour GetColour(const SampleContext&) const override
    {
        // The power is the whole light's, so each photon gets an equal part, worked out when the
        // colour is read. Alpha is not a quantity of light and stays undivided.
        const float count = static_cast<float>(GetLight()->GetPhotonCount());
        return {power_.r / count, power_.g / count, power_.b / count, power_.a};
    }

private:
    Colour power_;
};

// Swapping leaves the old value in the other object. The result tells the caller whether an
// invalidation bit is due.
template <class T>
bool SwapIfDifferent(T& a, T& b)
{
    if (a == b)
        return false;
    std::swap(a, b);
    return true;
}

}  // namespace

SkyLight::SkyLight(const Interface::SkyLight& message)
    : LightNode(message.lightFlags.diffuseEnabled != 0,
                message.lightFlags.specularEnabled != 0 && !DisableSkySpecular()),
      direction_{message.sky.skyVector.x, message.sky.skyVector.y, message.sky.skyVector.z},
      intensity_(message.sky.skyScale),
      useOwnEnvironment_(message.sky.skyKind),
      colour_(ToColour(message.sky.skyColour)),
      castsShadows_(message.sky.skyCastShadows),
      sampleCount_(message.sky.skySamples),
      useVisibilitySampling_(message.sky.skySampleSplit),
      reserved_(message.sky.skyValue),
      isReflectionEnvironment_(message.sky.reflectedEnvironment)
{
}

SkyLight::~SkyLight()
{
    // Materials must not go on reflecting a map that leaves with this light.
    ColourMap2D* const published = GetReflectionEnvironmentMap();
    // Only a map this light could have published is withdrawn; a different one set by someone else
    // stays.
    if (published != nullptr && (published == constantMap_.Get() || published == GetMap(0).map))
        SetReflectionEnvironmentMap(nullptr);
}

SkyLight::EnvironmentChoice SkyLight::ChooseEnvironment() const
{
    if (useOwnEnvironment_ != 0) {
        // An own map with an amount of zero or less counts as no map, which leaves the plain
        // colour. The scene's background map below is taken at full amount.
        const MapSlot slot = GetMap(0);
        return {slot.amount > 0.0f ? slot.map : nullptr, slot.amount, colour_};
    }
    const Background& background = GetGlobalScene().GetBackground();
    const ColourMap2D* const map = background.useMap != 0 ? background.GetMap() : nullptr;
    return {map, 1.0f, background.colour};
}

Colour SkyLight::GetRadiance(const Vector3& direction) const
{
    const Vector3 d = Normalise(direction);
    const EnvironmentChoice choice = ChooseEnvironment();
    Colour c = choice.constant;
    if (choice.map != nullptr) {
        const Vector3 uv = DirectionToMapCoordinates(choice.map->GetMapCommon().environmentMapping, d, {});
        TextureCoordinate coordinate;
        coordinate.u = uv.x;
        coordinate.v = uv.y;
        const Colour m = choice.map->GetColour(SimpleShadingContext(coordinate));
        const float a = choice.amount;
        // The amount blends map over constant: 0.25 with a map value of 2 and a constant of 1
        // gives 1.25. Alpha comes from the map unblended, and the intensity below leaves it alone
        // too.
        c = {m.r * a + c.r * (1.0f - a), m.g * a + c.g * (1.0f - a), m.b * a + c.b * (1.0f - a), m.a};
    }
    return {c.r * intensity_, c.g * intensity_, c.b * intensity_, c.a};
}

float SkyLight::DirectionPdf(const Normal& normal, const Vector3& d) const
{
    // The map's distribution covers directions without regard to the surface, so the normal
    // matters only for the cosine density below, which is zero behind the surface.
    if (sampler_)
        return sampler_->DirectionPdf(d);
    return std::max(Dot(normal, d), 0.0f) * 0.31830987f;
}

std::uint32_t SkyLight::GetSampleCount(const TraceContext& context) const
{
    std::int64_t base = sampleCount_;
    // With a map distribution the base count is rounded up to a power of two. For 5, v starts as 4
    // (binary 100), the shifts fill the lower bits to 7, and adding one gives 8. The path weight
    // is applied afterwards, so the final count need not be a power of two.
    if (sampler_ && (base <= 0 || (base & (base - 1)) != 0)) {
        if (base <= 0) {
            base = 0;
        } else {
            std::uint64_t v = static_cast<std::uint64_t>(base) - 1;
            for (unsigned shift = 1; shift < 64; shift *= 2)
                v |= v >> shift;
            base = static_cast<std::int64_t>(v + 1);
        }
    }
    // In 64 bits and clamped, so that the records and the 16-bit counts agree.
    const double scaled = static_cast<double>(base) * static_cast<double>(context.pathWeight);
    // Written as a negation so that a NaN weight also ends up as one sample. Larger values are cut
    // to whole numbers, so 2.9 gives 2.
    if (!(scaled >= 2.0))
        return 1;
    return static_cast<std::uint32_t>(std::min(scaled, 65535.0));
}

bool SkyLight::GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const
{
    TraceContext& context = receiver.GetTraceContext();
    const auto n = static_cast<std::uint16_t>(GetSampleCount(context));
    auto* const container = ConstructSample<SkyLightSampleContainer>(
        CurrentSampleAllocator(context), n, receiver.GetNormal(), *this, context, useVisibilitySampling_ != 0);
    // The receiver gets the container with its directions and densities already drawn, but before
    // Generate has queued a shadow ray.
    receiver.Receive(container, nullptr, this);
    return container->Generate(context, receiver.GetShadingSample());
}

Colour SkyLight::ComputeTransmission(const SampleContext& context, const SkyLightSample& sample) const
{
    // With shadows off a sample passes whole, whatever its marks say. Otherwise a missing shadow
    // result counts as blocked, so callers must handle samples that were simply not hit, as
    // GetIllumination does.
    if (castsShadows_ == 0)
        return Colour(1.0f);
    const Sample* const shadow = sample.GetShadowSample();
    if (sample.IsBlocked() || shadow == nullptr)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    return CountAndGetColour(*shadow, context);
}

std::optional<PhotonRay> SkyLight::GetRandomPhotonRay() const
{
    const BoundingBox& bounds = GetGlobalScene().GetBounds();
    // An empty scene has no sphere to shoot from.
    if (!(bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y && bounds.min.z <= bounds.max.z))
        return std::nullopt;
    // The sphere about the centre of the bounds reaches their corners, so it encloses the scene.
    const Point c = (bounds.min + bounds.max) * 0.5f;
    const float r = Length(bounds.max - c);
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    const auto pointOnSphere = [&] {
        const float u1 = generator.NextFloat();
        const float u2 = generator.NextFloat();
        // Equal steps in z cut equal areas from a sphere, so a uniform z gives uniformly spread
        // points. A u1 of 0.25 gives z = 0.5 and a circle radius s of about 0.866; the max keeps
        // rounding from putting a negative number under the root.
        const float z = 1.0f - 2.0f * u1;
        const float phi = 6.2831855f * u2;
        const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
        return c + r * Vector3{s * std::cos(phi), s * std::sin(phi), z};
    };
    const Point first = pointOnSphere();
    const Point second = pointOnSphere();
    // The chord between two independent uniform points is cosine-distributed about the inward
    // normal at the first one, so no separate direction sampling is needed.
    const Vector3 d = Normalise(second - first);
    // The photon travels along d, so its light comes from the sky in the opposite direction.
    const Colour l = GetRadiance(-d);
    // The surface of the sphere, 4 pi r squared, scales the radiance. Negative channels are
    // clamped so that no photon carries negative power.
    const float area = 12.566371f * r * r;
    const Colour power{std::max(l.r, 0.0f) * area, std::max(l.g, 0.0f) * area, std::max(l.b, 0.0f) * area, l.a};
    auto* const photon = ConstructSample<SkyPhotonSample>(GetPhotonSampleAllocator(), *this, power);
    return PhotonRay(first, d, photon, 1.0f, RayHit{}, 1, 0.0f);
}

bool SkyLight::UpdateNode(bool changed)
{
    RefreshSampler();
    return LightNode::UpdateNode(changed);
}

void SkyLight::RefreshSampler()
{
    const EnvironmentChoice choice = ChooseEnvironment();
    const auto* const texture = dynamic_cast<const TextureMap2D*>(choice.map);
    const auto* const sky = dynamic_cast<const SkyMap*>(choice.map);
    // Only an active texture or a sky map has a distribution to sample. For anything else the
    // remembered state is cleared as well, so a map that returns later is built afresh.
    if ((texture == nullptr || !texture->IsActive()) && sky == nullptr) {
        sampler_.reset();
        samplerMap_ = nullptr;
        samplerAmount_ = 0.0f;
        samplerFileName_.clear();
        refreshRequested_ = false;
        return;
    }
    // A changed amount alone keeps the distribution.
    bool rebuild = choice.map != samplerMap_ || !sampler_;
    if (texture != nullptr) {
        // The same texture node may point to another file, so the path is compared as well as the
        // pointer.
        rebuild = rebuild || texture->GetPath() != samplerFileName_;
        samplerAmount_ = choice.amount;
        samplerFileName_ = texture->GetPath();
    }
    samplerMap_ = choice.map;
    if (rebuild || refreshRequested_) {
        try {
            sampler_ = std::make_shared<const EnvironmentMapSampler>(*choice.map);
        } catch (const EnvironmentMapSamplerException&) {
            // A failed build leaves no sampler, so directions are drawn about the normal instead.
            // The empty sampler_ also makes the next refresh try again.
            sampler_.reset();
        }
    }
    refreshRequested_ = false;
}

void SkylightSampleReceiver::Receive(const EnvironmentMapSampler::Sample& sample)
{
    // The arrays belong to the caller and hold capacity_ elements; draws beyond that are dropped
    // silently.
    if (count_ == capacity_)
        return;
    directions_[count_] = PackDirection(sample.direction);
    densities_[count_] = sample.pdf;
    ++count_;
}

void SetReflectionEnvironment(bool flag, ColourMap2D* map, SceneNodeRef<ConstantMap>& holder, const Colour& colour)
{
    // The constant map is made even when it is not published. The holder keeps it alive, because
    // only a plain pointer is handed on.
    holder = MakeNode<ConstantMap>(colour);
    ColourMap2D* published = nullptr;
    if (flag)
        published = map != nullptr ? map : holder.Get();
    SetReflectionEnvironmentMap(published);
}

void SkyLight::PublishReflectionEnvironment()
{
    // The constant colour carries the intensity with it, while an own map is published as it is.
    const Colour c{colour_.r * intensity_, colour_.g * intensity_, colour_.b * intensity_, colour_.a};
    SetReflectionEnvironment(isReflectionEnvironment_ != 0, GetMap(0).map, constantMap_, c);
}

SceneChangeInvalidation SkyLight::MapChanged(std::uint32_t)
{
    PublishReflectionEnvironment();
    const MapSlot slot = GetMap(0);
    // A change matters only if there was or is a map, and the old or new amount is not zero. The
    // request is needed because a map's contents can change while its pointer and path stay the
    // same.
    if ((samplerMap_ != nullptr || slot.map != nullptr) && (samplerAmount_ != 0.0f || slot.amount != 0.0f)) {
        refreshRequested_ = true;
        return SceneChangeInvalidation::SceneChanged;
    }
    return {};
}

SceneChangeInvalidation SkyLight::UpdateFromMessage(SceneNode& incoming)
{
    // A node of another kind cannot hand over its values, so it takes this light's place instead.
    auto* const other = dynamic_cast<SkyLight*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    SceneChangeInvalidation bits = LightNode::UpdateFromMessage(*other);
    // The direction is taken over without raising a bit, as is reserved_ below.
    for (int k = 0; k < 3; ++k)
        SwapIfDifferent(direction_[k], other->direction_[k]);
    SwapIfDifferent(reserved_, other->reserved_);
    if (SwapIfDifferent(intensity_, other->intensity_))
        bits |= SceneChangeInvalidation::LightingChanged;
    if (SwapIfDifferent(castsShadows_, other->castsShadows_))
        bits |= SceneChangeInvalidation::SceneChanged;
    if (SwapIfDifferent(useVisibilitySampling_, other->useVisibilitySampling_))
        bits |= SceneChangeInvalidation::SceneChanged;
    if (SwapIfDifferent(isReflectionEnvironment_, other->isReflectionEnvironment_))
        bits |= SceneChangeInvalidation::LightingChanged;
    if (SwapIfDifferent(useOwnEnvironment_, other->useOwnEnvironment_)) {
        const Background& background = GetGlobalScene().GetBackground();
        // Where a map may be involved the change of source counts as a scene change; between plain
        // colours it is only a lighting change.
        const bool mapInPlay = (background.useMap != 0 && background.GetMap() != nullptr) || GetMap(0).IsUsable();
        bits |= (sampler_ || mapInPlay) ? SceneChangeInvalidation::SceneChanged
                                         : SceneChangeInvalidation::LightingChanged;
        refreshRequested_ = true;
    }
    if (!sampler_ && SwapIfDifferent(sampleCount_, other->sampleCount_))
        bits |= SceneChangeInvalidation::SceneChanged;
    // This comes after the swap of useOwnEnvironment_, so it tests the new setting.
    if (useOwnEnvironment_ != 0 && SwapIfDifferent(colour_, other->colour_))
        bits |= SceneChangeInvalidation::LightingChanged;
    // Comes last so that the constant map is made from the new colour, intensity and flag.
    PublishReflectionEnvironment();
    return bits;
}

}  // namespace Orvex
