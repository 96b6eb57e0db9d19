/*
 * Paints a sky and ground backdrop split at the height where the active camera's horizon falls in
 * the image. HorizonCamera::Of recovers the camera's image-plane values from two eye rays, and
 * GetColourFor turns them into the horizon height g and compares it with the image height v of the
 * lookup. The camera is read anew on each lookup, so no horizon is stored in the map.
 */
#include "maps/SketchUpBackgroundMap.h"

#include "foundation/Ray.h"
#include "scene/Camera.h"
#include "scene/MessageColour.h"
#include "scene/SceneGlobals.h"

#include <cmath>

namespace Orvex {

namespace {

std::optional<Colour> ToOptionalColour(const std::optional<Interface::Colour>& c)
{
    if (!c)
        return std::nullopt;
    return ToColour(*c);
}

} // namespace

HorizonCamera HorizonCamera::Of(const Camera& camera)
{
    // The camera shows its image-plane values only through its rays: the ray at image height b
    // is offset by (b - 0.5 + shift) x extent along the camera's up vector.
    HorizonCamera h;
    h.perspective = camera.IsPerspective();
    h.direction = camera.GetWorldDirection();
    h.height = camera.GetWorldPosition().z;
    const Vector3& up = camera.GetWorldUp();
    PrimaryEyeRay middle({}, {}), above({}, {});
    camera.GeneratePrimaryRay(middle, 0.5f, 0.5f);
    camera.GeneratePrimaryRay(above, 0.5f, 1.5f);
    const auto offset = [&](const PrimaryEyeRay& ray) {
        // Dividing by the depth along the view direction makes the ray's length irrelevant.
        // Without perspective the offset lies in the ray's origin instead.
        if (h.perspective)
            return Dot(ray.direction, up) / Dot(ray.direction, h.direction);
        return Dot(ray.origin - camera.GetWorldPosition(), up);
    };
    const float atMiddle = offset(middle);
    // The rays are one image height apart, so their difference is the extent: offsets 0.08 and
    // 0.88 give extent 0.8 and shift 0.1.
    h.verticalExtent = offset(above) - atMiddle;
    h.verticalShift = h.verticalExtent != 0.0f ? atMiddle / h.verticalExtent : 0.0f;
    return h;
}

SketchUpBackgroundMap::SketchUpBackgroundMap(const Interface::Maps::SketchUpBackground& m)
    : ColourMap2D(m.mapCommon, m.mapCommon2), background_(ToColour(m.colour)), sky_(ToOptionalColour(m.skyColour)),
      ground_(ToOptionalColour(m.groundColour))
{
}

SceneChangeInvalidation SketchUpBackgroundMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming, [this](SketchUpBackgroundMap& other) {
        bool changed = ExchangeIfDifferent(background_, other.background_);
        changed |= ExchangeIfDifferent(sky_, other.sky_);
        changed |= ExchangeIfDifferent(ground_, other.ground_);
        return changed;
    });
}

Colour SketchUpBackgroundMap::GetColour(const ShadingContext& context) const
{
    const Camera* const camera = GetActiveCamera();
    if (camera == nullptr)
        return background_;
    return GetColourFor(context, HorizonCamera::Of(*camera));
}

Colour SketchUpBackgroundMap::GetColourFor(const ShadingContext& context, const HorizonCamera& camera) const
{
    const Vector3& d = camera.direction;
    const Colour groundOrBackground = ground_.value_or(background_);
    float g = 0.5f;
    if (!camera.perspective) {
        // Parallel rays tilted off level do not meet a horizon, so the whole image gets one
        // colour. Within 0.001 of level it lies at 0.5 - height / extent: height 2 and extent 10
        // give 0.3.
        if (d.z < -0.001f)
            return groundOrBackground;
        if (d.z > 0.001f)
            return sky_.value_or(background_);
        g = 0.5f - camera.height / camera.verticalExtent;
    } else {
        // A vertical view has no horizontal part to normalise; the division by length below would
        // be by 0.
        if (d.x == 0.0f && d.y == 0.0f)
            return groundOrBackground;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // The chord joins the view direction to its level counterpart, and its length measures the
        // tilt. Direction (0, 0.96, 0.28) gives about 0.283, so with extent 1 and shift 0 the
        // horizon sits at about 0.217.
        const Vector3 chord{d.x / length - d.x, d.y / length - d.y, -d.z};
        const float c = std::sqrt(Dot(chord, chord));
        const float k = c / camera.verticalExtent - camera.verticalShift;
        g = d.z > 0.0f ? 0.5f - k : 0.5f + k;
    }
    MapCoordinates r = GetCoordinates(context);
    TransformCoordinates(r);
    const float v = r.v;
    if (v > g) {
        if (!sky_)
            return background_;
        const Colour& s = *sky_;
        // The weight is 0 at the horizon and 1 at the top edge, where the plain sky colour
        // appears; a component of 0.5 starts at 0.865 on the horizon. A horizon below the image
        // only shifts the start: g = -1 gives 0.5 at the bottom edge.
        const float t = (v - g) / (1.0f - g);
        const auto mix = [t](float x) { return (0.24f * x + 0.745f) * (1.0f - t) + x * t; };
        return {mix(s.r), mix(s.g), mix(s.b), s.a};
    }
    if (!ground_ || camera.height < 0.0f)
        return background_;
    const Colour& gc = *ground_;
    // Runs from 0 at the bottom edge to 1 at the horizon, where the ground is halfway to white:
    // 0.2 becomes 0.6.
    const float t = v / g;
    const auto mix = [t](float x) { return x * (1.0f - t) + (0.5f * x + 0.5f) * t; };
    return {mix(gc.r), mix(gc.g), mix(gc.b), gc.a};
}

} // namespace Orvex
