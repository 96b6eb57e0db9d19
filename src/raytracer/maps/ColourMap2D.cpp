/*
 * Turns the coordinates of a shading context into the wrapped u, v at which a concrete map looks
 * up its colour. GetCoordinates picks the source and axis order; TransformCoordinates then applies
 * the placement matrix, the noise and the wrapping, and scales the footprints for filtering. The
 * matrix is built once from the rotation and scale in common_, so the two have to be exchanged
 * together. GetGradient builds on the concrete map's GetColour, calling it three times for one
 * normal.
 */
#include "maps/ColourMap2D.h"

#include "maps/GradientNoise.h"

#include <cmath>

namespace Orvex {

namespace {

using Matrix3 = std::array<float, 9>;

// Rows of the rotation by angle t about a unit axis, for row vectors.
Matrix3 AxisRotation(float ax, float ay, float az, float t)
{
    // The angle is in radians. With row vectors, a quarter turn about z takes (1, 0, 0) to (0, 1,
    // 0).
    const float c = std::cos(t);
    const float s = std::sin(t);
    const float k = 1.0f - c;
    return {c + ax * ax * k,      ax * ay * k + az * s, ax * az * k - ay * s,
            ay * ax * k - az * s, c + ay * ay * k,      ay * az * k + ax * s,
            az * ax * k + ay * s, az * ay * k - ax * s, c + az * az * k};
}

Matrix3x4 ToAffine(const Matrix3& m)
{
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], 0.0f, 0.0f, 0.0f};
}

Matrix3 Transposed(const Matrix3& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

Matrix3x4 Diagonal(float x, float y, float z) { return {x, 0, 0, 0, y, 0, 0, 0, z, 0, 0, 0}; }

// Rotation about x first, then y, then z, then the scale.
TransformPair PlacementTransform(const Interface::MapCommon& common)
{
    const Interface::Point3& r = common.uvwRotation;
    const Interface::Point3& s = common.uvwScale;
    const Matrix3 rx = AxisRotation(1, 0, 0, r.x);
    const Matrix3 ry = AxisRotation(0, 1, 0, r.y);
    const Matrix3 rz = AxisRotation(0, 0, 1, r.z);
    TransformPair pair;
    // The left factor acts first. The inverse below therefore reverses the order, using transposes
    // for the rotations and reciprocals for the scale, which must have no zero component.
    pair.forward = MultiplyAffine(
        MultiplyAffine(MultiplyAffine(ToAffine(rx), ToAffine(ry)), ToAffine(rz)), Diagonal(s.x, s.y, s.z));
    pair.inverse = MultiplyAffine(
        MultiplyAffine(MultiplyAffine(Diagonal(1.0f / s.x, 1.0f / s.y, 1.0f / s.z), ToAffine(Transposed(rz))),
                       ToAffine(Transposed(ry))),
        ToAffine(Transposed(rx)));
    return pair;
}

// Mirror wins over repeat; without either, only 0 .. 1 is inside.
bool WrapAxis(float& x, bool mirror, bool repeat)
{
    // The fraction is never negative for finite x: -0.25 gives 0.75.
    const float f = x - WrapFloor(x);
    if (mirror) {
        // One unit holds the image and its mirror image, each at double rate: fractions 0.25 and
        // 0.75 both give 0.5.
        x = f < 0.5f ? 2.0f * f : 1.0f - 2.0f * (f - 0.5f);
        return true;
    }
    if (repeat) {
        x = f;
        return true;
    }
    return x >= 0.0f && x <= 1.0f;
}

} // namespace

float WrapFloor(float x)
{
    // A float this large has no fractional part, so x is its own floor. Infinity also comes back
    // unchanged, and x - WrapFloor(x) is then NaN.
    return std::fabs(x) >= 2147483648.0f ? x : std::floor(x);
}

ColourMap2D::ColourMap2D() : ColourMap2D(Interface::MapCommon{}, Interface::MapCommon2{}) {}

ColourMap2D::ColourMap2D(const Interface::MapCommon& common, const Interface::MapCommon2& common2)
    : common_(common), common2_(common2), placement_(PlacementTransform(common))
{
}

ColourMap2D::~ColourMap2D() { changed_.disconnect_all_slots(); }

SceneChangeInvalidation ColourMap2D::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<ColourMap2D*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    // Any other map is accepted here, even of another class, but only the placement is exchanged
    // and no change is announced to the holders.
    return ExchangePlacement(*other);
}

SceneChangeInvalidation ColourMap2D::ExchangePlacement(ColourMap2D& other)
{
    SceneChangeInvalidation result;
    if (ExchangeIfDifferent(common_, other.common_))
        result |= SceneChangeInvalidation::SceneChanged;
    if (ExchangeIfDifferent(common2_, other.common2_))
        result |= SceneChangeInvalidation::SceneChanged;
    for (std::size_t i = 0; i < placement_.forward.size(); ++i) {
        if (placement_.forward[i] != other.placement_.forward[i]) {
            // The forward matrix decides for the pair, which is swapped whole. Without the break,
            // the next differing element would swap it back.
            std::swap(placement_, other.placement_);
            result |= SceneChangeInvalidation::SceneChanged;
            break;
        }
    }
    return result;
}

MapCoordinates ColourMap2D::GetCoordinates(const ShadingContext& context) const
{
    MapCoordinates r;
    if (context.IsEnvironment()) {
        r = context.GetTextureCoordinate(common_.environmentMapping);
    } else {
        // A source outside 0 to 3 leaves the default-constructed coordinates.
        switch (common_.coordinateSource) {
        case 0:
        case 1:
            r = context.GetTextureCoordinate(common_.channel);
            break;
        case 2:
            r = context.GetPositionCoordinate();
            break;
        case 3:
            r = context.GetProjectedTextureCoordinate(common_.channel);
            break;
        default:
            break;
        }
    }
    // The footprints rotate along with their axes, so each width still belongs to its coordinate.
    if (common_.coordinatePlane == 1)
        return {r.v, r.w, r.u, r.footprintV, r.footprintW, r.footprintU, false};
    if (common_.coordinatePlane == 2)
        return {r.w, r.u, r.v, r.footprintW, r.footprintU, r.footprintV, false};
    return r;
}

float ColourMap2D::GetIntensity(const Colour& c) const
{
    // Mean of the three channels times alpha: (1, 0.5, 0) with alpha 0.5 gives 0.25.
    return ((c.g + c.r) + c.b) * c.a * 0.33333334f;
}

Vector3 ColourMap2D::GetGradient(const ShadingContext& context, float scale) const
{
    const MapCoordinates r = GetCoordinates(context);
    // The step is one footprint, matching the detail being filtered; 0.01 replaces a zero or NaN
    // footprint, by which the differences could not be divided.
    const auto step = [](float footprint) { return footprint == 0.0f || std::isnan(footprint) ? 0.01f : footprint; };
    const float du = step(r.footprintU);
    const float dv = step(r.footprintV);
    MapCoordinates alongU = r;
    alongU.u = r.u + du;
    MapCoordinates alongV = r;
    alongV.v = r.v + dv;
    const float i0 = GetIntensity(GetColour(context));
    const float i1 = GetIntensity(GetColour(SimpleShadingContext(alongU)));
    const float i2 = GetIntensity(GetColour(SimpleShadingContext(alongV)));
    // The minus sign tilts the normal away from rising intensity when scale is positive. A rise of
    // 0.1 over du = 0.01 at scale 10 gives gu = -1, and with gv = 0 the normal is about (-0.707,
    // 0, 0.707).
    const float gu = static_cast<float>((double(i1) - double(i0)) * double(scale) / double(du) * -0.01);
    const float gv = static_cast<float>((double(i2) - double(i0)) * double(scale) / double(dv) * -0.01);
    const float n = 1.0f / std::sqrt(gv * gv + gu * gu + 1.0f);
    return {gu * n, gv * n, n};
}

bool ColourMap2D::TransformCoordinates(MapCoordinates& r) const
{
    if (r.degenerate)
        return false;
    const bool ok = TransformUV(r.u, r.v);
    const Interface::Point3& s = common_.uvwScale;
    // Only scale and blur widen the footprint; rotation does not enter. blurOffset is added last
    // and so is not scaled: 2 * 0.01 * 1 + 0.05 = 0.07. The footprints are updated even when ok is
    // false.
    r.footprintU = s.x * r.footprintU * common_.blur + common_.blurOffset;
    r.footprintV = s.y * r.footprintV * common_.blur + common_.blurOffset;
    r.footprintW = s.z * r.footprintW * common_.blur + common_.blurOffset;
    return ok;
}

bool ColourMap2D::TransformUV(float& u, float& v) const
{
    // h is the pivot of rotation and scale. At scale 2 without offset or rotation, u = 0.75
    // becomes 1 about the centre and 1.5 about the origin.
    const float h = common_.transformAboutOrigin != 0 ? 0.0f : 0.5f;
    const Interface::Point3& offset = common_.uvwOffset;
    // The offset comes off before the matrix, so it is scaled too: 0.1 at scale 2 shifts the
    // result by 0.2.
    const float a = u - offset.x - h;
    const float b = v - offset.y - h;
    const float g = -offset.z - h;
    const Matrix3x4& m = placement_.forward;
    u = a * m[0] + b * m[3] + g * m[6] + h;
    v = a * m[1] + b * m[4] + g * m[7] + h;
    if (common2_.uvNoise != 0 && common2_.uvNoiseAmount > 0.0f) {
        const float k = common2_.uvNoiseAmount * 0.1f;
        const float p = common2_.uvNoiseAnimate != 0 ? common2_.uvNoisePhase : 0.0f;
        const float octaves = static_cast<float>(common2_.uvNoiseLevels);
        // Both displacements are read before either coordinate changes; otherwise dv would depend
        // on the already distorted u.
        const float du = TurbulenceNoise2(v / common2_.uvNoiseSize, p, octaves);
        const float dv = TurbulenceNoise2(u / common2_.uvNoiseSize, p, octaves);
        u = u + du * k;
        v = v + dv * k;
    }
    // Wrapping comes last so that coordinates pushed out of the unit by the noise are wrapped or
    // rejected as well.
    return WrapUV(u, v);
}

bool ColourMap2D::WrapUV(float& u, float& v) const
{
    // A non-finite coordinate would wrap to NaN and leave every lookup table.
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    if (!WrapAxis(u, common_.mirrorU != 0, common_.tileU != 0))
        return false;
    return WrapAxis(v, common_.mirrorV != 0, common_.tileV != 0);
}

boost::signals2::connection ColourMap2D::ConnectChanged(const ChangeSignal::slot_type& slot)
{
    // Dropping the returned connection does not disconnect the slot; the destructor disconnects
    // those that remain.
    return changed_.connect(slot);
}

} // namespace Orvex
