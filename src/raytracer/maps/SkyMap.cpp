/*
 * Evaluates a clear-sky model with a sun disc and a flat ground, looked up by direction. The
 * constructor settles the sun's angles, and ComputeDerived turns them, the turbidity and the
 * intensities into a sun colour and a SkyModel. GetColour then converts the environment
 * coordinates to a direction and answers ground, black, sun disc or sky, tested in that order. The
 * derived values have to be rebuilt whenever their inputs change, since lookups only read them.
 */
#include "maps/SkyMap.h"

#include "foundation/JuddVosColourMatching.h"
#include "scene/MessageColour.h"

#include <cmath>
#include <numbers>

namespace Orvex {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kGroundTheta = 1.569051f; // about 0.1 degree above the horizon

// Solar spectral radiance and ozone absorption, 380 to 700 nm in steps of 5 nm.
constexpr std::array<float, 65> kSun = {
    16550, 16390, 16230, 18675, 21120, 23500, 25880, 25850, 25820, 25025, 24230, 25495, 26760,
    28210, 29660, 30100, 30540, 30300, 30060, 30360, 30660, 29745, 28830, 28770, 28710, 28265,
    27820, 27460, 27100, 27165, 27230, 26795, 26360, 25930, 25500, 25280, 25060, 25185, 25310,
    25330, 25350, 25240, 25130, 24880, 24630, 24400, 24170, 23925, 23680, 23445, 23210, 23015,
    22820, 22580, 22340, 22155, 21970, 21750, 21530, 21315, 21100, 20915, 20730, 16550, 16390};
constexpr std::array<float, 65> kOzone = {
    0.002167f, 0.002f, 0.001833f, 0.001667f, 0.0015f, 0.001333f, 0.001167f, 0.001f, 0.0008333f, 0.0006667f, 0.0005f,
    0.0003333f, 0.0001667f, 0.003f, 0.003f, 0.004f, 0.006f, 0.008f, 0.009f, 0.012f, 0.014f, 0.017f, 0.021f, 0.025f,
    0.03f, 0.035f, 0.04f, 0.045f, 0.048f, 0.057f, 0.063f, 0.07f, 0.075f, 0.08f, 0.085f, 0.095f, 0.103f, 0.11f, 0.12f,
    0.122f, 0.12f, 0.118f, 0.115f, 0.12f, 0.125f, 0.13f, 0.12f, 0.1125f, 0.105f, 0.0975f, 0.09f, 0.0845f, 0.079f,
    0.073f, 0.067f, 0.062f, 0.057f, 0.0525f, 0.048f, 0.042f, 0.036f, 0.032f, 0.028f, 0.002167f, 0.002f};
constexpr std::size_t kWaterVapourIndex = 62; // 690 nm, the only non-zero entry
constexpr float kWaterVapour = 0.016f;

// Each coefficient is a straight line in turbidity: the first luminance one at turbidity 3 is
// 0.17872 x 3 - 1.46303, about -0.927.
PerezCoefficients Linear(float t, const std::array<float, 5>& slope, const std::array<float, 5>& offset)
{
    PerezCoefficients p;
    for (std::size_t i = 0; i < 5; ++i)
        p[i] = slope[i] * t + offset[i];
    return p;
}

// The first factor depends on the angle from the zenith, the second on the angle to the sun. It
// divides by cos(theta), which is why GetColour answers directions close to the horizon as ground
// before it evaluates the sky.
float Perez(const PerezCoefficients& p, float theta, float gamma)
{
    const float cg = std::cos(gamma);
    return (1.0f + p[0] * std::exp(p[1] / std::cos(theta))) * (1.0f + p[2] * std::exp(p[3] * gamma) + p[4] * cg * cg);
}

float AngleBetween(float theta1, float phi1, float theta2, float phi2)
{
    const float c = std::sin(theta1) * std::sin(theta2) * std::cos(phi2 - phi1) + std::cos(theta1) * std::cos(theta2);
    // Rounding can push the cosine slightly past 1 for nearly equal directions, and acos would
    // then give NaN.
    if (c > 1.0f)
        return 0.0f;
    if (c < -1.0f)
        return kPi;
    return std::acos(c);
}

Colour XyYToRGB(float x, float y, float luminance)
{
    if (y == 0.0f)
        return XYZToRGB(0, 0, 0);
    // Rebuilds the two missing components from the chromaticity: x = 0.3, y = 0.3 and luminance 30
    // give 30, 30 and 40. The test above keeps a y of 0 out of the divisions.
    return XYZToRGB(x * luminance / y, luminance, (1.0f - x - y) * luminance / y);
}

} // namespace

// A plain matrix product without clamping, so strongly coloured input can yield negative
// components: (0, 1, 0) has a red of about -1.54.
Colour XYZToRGB(float x, float y, float z)
{
    return {3.2404542f * x - 1.5371385f * y - 0.4985314f * z, -0.969266f * x + 1.8760108f * y + 0.041556f * z,
            0.0556434f * x - 0.2040259f * y + 1.0572252f * z, 1.0f};
}

// Takes the turbidity t and the sun's zenith angle s in radians. Besides the five-coefficient sets
// it fills in the values straight overhead, which PerezRatio results are multiplied by.
SkyModel SkyModel::For(float t, float s)
{
    SkyModel m;
    m.luminance = Linear(t, {0.17872f, -0.3554f, -0.02266f, 0.12064f, -0.06696f},
                         {-1.46303f, 0.42749f, 5.32505f, -2.57705f, 0.37027f});
    m.chromaX = Linear(t, {-0.01925f, -0.06651f, -0.00041f, -0.06409f, -0.00325f},
                       {-0.25922f, 0.00081f, 0.21247f, -0.89887f, 0.04517f});
    m.chromaY = Linear(t, {-0.01669f, -0.09495f, -0.00792f, -0.04405f, -0.01092f},
                       {-0.26078f, 0.00921f, 0.21023f, -1.65369f, 0.05291f});
    m.zenithLuminance = std::tan((0.44444445f - 0.008333334f * t) * (kPi - 2.0f * s)) * (4.0453f * t - 4.971f) * 1000.0f -
                        0.2155f * t + 2.4192f;
    const float t2 = t * t, s2 = s * s, s3 = s2 * s;
    // A cubic in the sun angle whose factors depend on turbidity. With the sun overhead only the
    // last bracket is left: turbidity 3 gives 0.27067.
    m.zenithX = (0.00165f * t2 - 0.02902f * t + 0.11693f) * s3 + (-0.00374f * t2 + 0.06377f * t - 0.21196f) * s2 +
                (0.00208f * t2 - 0.03202f * t + 0.06052f) * s + (0.00394f * t + 0.25885f);
    m.zenithY = (0.00275f * t2 - 0.04214f * t + 0.15346f) * s3 + (-0.0061f * t2 + 0.0897f * t - 0.26756f) * s2 +
                (0.00316f * t2 - 0.04153f * t + 0.06669f) * s + (0.00515f * t + 0.26688f);
    return m;
}

// Sends the sun's spectrum through the atmosphere wavelength by wavelength, weighs what is left
// with the colour matching functions and converts the sums to RGB.
Colour SunColour(float sunZenith, float turbidity)
{
    // The relative length of the path through the air: about 1 with the sun overhead and about
    // 1.99 at 60 degrees. Past 93.885 degrees the power of a negative number is NaN; GetColour
    // does not use the sun colour once the sun is more than 90 degrees from the zenith.
    const float m =
        1.0f / (std::cos(sunZenith) + 0.15f * std::pow(93.885f - sunZenith * (1.0f / kPi) * 180.0f, -1.253f));
    // The haze term grows with turbidity: almost 0 at 1, about 0.046 at 2.
    const float beta = 0.04608366f * turbidity - 0.04586026f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (std::size_t i = 0; i < kSun.size(); ++i) {
        // In micrometres, as the power laws below expect. The matching table has to share the
        // wavelength grid of kSun and kOzone, because one index reads all three.
        const float lambda = (kJuddVosFirstWavelengthNm + kJuddVosStepNm * static_cast<float>(i)) * 0.001f;
        const float rayleigh = std::exp(-0.008735f * m * std::pow(lambda, -4.08f));
        const float aerosol = std::exp(-beta * m * std::pow(lambda, -1.3f));
        const float ozone = std::exp(-0.35f * m * kOzone[i]);
        float water = 1.0f;
        if (i == kWaterVapourIndex) {
            const float k = kWaterVapour * 2.0f * m;
            water = std::exp(-0.2385f * k / std::pow(1.0f + 20.07f * k, 0.45f));
        }
        const float radiance = kSun[i] * rayleigh * aerosol * ozone * water;
        const Vector3& cmf = kJuddVosColourMatching[i];
        // The sums are not multiplied by the wavelength step, so a finer or coarser grid would
        // change the brightness of the sun.
        x += radiance * cmf.x;
        y += radiance * cmf.y;
        z += radiance * cmf.z;
    }
    return XYZToRGB(x, y, z);
}

std::array<float, 2> SunAngles(std::int32_t dayOfYear, float timeOfDay, float latitude, float standardMeridian)
{
    const float j = static_cast<float>(dayOfYear);
    const float l = latitude * 0.017453292f;
    // The sun's tilt against the equator in radians: 0 on day 81 and the largest value, 0.4093, on
    // day 173.
    const float declination = 0.4093f * std::sin((j - 81.0f) * 2.0f * kPi * (1.0f / 368.0f));
    const float solarTime = timeOfDay + 0.17f * std::sin((j - 80.0f) * 4.0f * kPi * (1.0f / 373.0f)) -
                            0.129f * std::sin((j - 8.0f) * 2.0f * kPi * (1.0f / 355.0f)) +
                            (standardMeridian - l) * 12.0f / kPi;
    // Hours become an angle with 24 hours to the full turn, so solar noon is pi and midnight 0;
    // the minus signs before the cosine terms below belong to that choice.
    const float h = solarTime * kPi * (1.0f / 12.0f);
    // A right angle less the sun's height. At solar noon this comes to the difference of latitude
    // and declination: latitude 40 degrees on day 81 gives 40 degrees.
    const float zenith = kPi / 2.0f - std::asin(std::sin(l) * std::sin(declination) -
                                                std::cos(l) * std::cos(declination) * std::cos(h));
    const float azimuth = std::atan(-(std::cos(declination) * std::sin(h)) /
                                    (std::cos(l) * std::sin(declination) - std::sin(l) * std::cos(declination) * std::cos(h)));
    return {zenith, azimuth};
}

SkyMap::SkyMap(const Interface::Maps::Sky& m)
    : ColourMap2D(m.mapCommon, m.mapCommon2), latitude_(m.latitude), longitude_(m.siteValue),
      timeOfDay_(m.timeOfDay), dayOfYear_(m.dayOfYear), standardMeridian_(m.standardMeridian),
      turbidity_(m.turbidity), sunZenith_(m.sunZenith), sunAzimuth_(m.sunAzimuth), sunDiscSize_(m.sunDiscSize),
      groundColour_(ToColour(m.colour)), intensity_(m.skyIntensity), sunIntensity_(m.sunIntensity)
{
    // Angles given in the message win over day, time and place. They have to be settled before
    // ComputeDerived, which reads the zenith angle.
    if (!m.sunAnglesGiven) {
        const auto [zenith, azimuth] = SunAngles(dayOfYear_, timeOfDay_, latitude_, standardMeridian_);
        sunZenith_ = zenith;
        sunAzimuth_ = azimuth;
    }
    ComputeDerived();
}

void SkyMap::ComputeDerived()
{
    const Colour sun = SunColour(sunZenith_, turbidity_);
    const float scale = intensity_ * sunIntensity_;
    // Both intensities are already in the stored sun colour, so GetColour returns it for the disc
    // without scaling.
    sunColour_ = {sun.r * scale, sun.g * scale, sun.b * scale, 1.0f};
    model_ = SkyModel::For(turbidity_, sunZenith_);
}

SceneChangeInvalidation SkyMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming, [this](SkyMap& other) {
        bool changed = ExchangeIfDifferent(latitude_, other.latitude_);
        changed |= ExchangeIfDifferent(longitude_, other.longitude_);
        changed |= ExchangeIfDifferent(timeOfDay_, other.timeOfDay_);
        changed |= ExchangeIfDifferent(dayOfYear_, other.dayOfYear_);
        changed |= ExchangeIfDifferent(standardMeridian_, other.standardMeridian_);
        changed |= ExchangeIfDifferent(turbidity_, other.turbidity_);
        // The incoming map's constructor has already settled its angles, so they are taken over as
        // they are and not worked out again from day and time.
        changed |= ExchangeIfDifferent(sunAzimuth_, other.sunAzimuth_);
        changed |= ExchangeIfDifferent(sunZenith_, other.sunZenith_);
        changed |= ExchangeIfDifferent(sunDiscSize_, other.sunDiscSize_);
        changed |= ExchangeIfDifferent(sunColour_, other.sunColour_);
        changed |= ExchangeIfDifferent(groundColour_, other.groundColour_);
        changed |= ExchangeIfDifferent(intensity_, other.intensity_);
        changed |= ExchangeIfDifferent(sunIntensity_, other.sunIntensity_);
        // The sky model is not among the exchanged fields; without this call it would still
        // describe the old sun and turbidity.
        if (changed)
            ComputeDerived();
        return changed;
    });
}

float SkyMap::PerezRatio(const PerezCoefficients& set, float theta, float gamma) const
{
    // Straight overhead the angle to the sun equals the sun's zenith angle, so the ratio there is
    // 1 and the zenith value is met exactly.
    return Perez(set, theta, gamma) / Perez(set, 0.0f, sunZenith_);
}

Colour SkyMap::GetColour(const ShadingContext& context) const
{
    const MapCoordinates c = context.GetTextureCoordinate(GetMapCommon().environmentMapping);
    // u spans a full turn and v the heights from straight down to straight up: (0.5, 0.5) looks
    // along -x, and v = 1 gives +z.
    const float phiPrime = (c.u - 0.5f) * 2.0f * kPi;
    const float thetaPrime = (c.v - 0.5f) * kPi;
    Vector3 d{-std::cos(phiPrime) * std::cos(thetaPrime), std::sin(phiPrime) * std::cos(thetaPrime),
              std::sin(thetaPrime)};
    d = Normalise(d);
    const float theta = std::acos(std::clamp(d.z, -1.0f, 1.0f));
    const float halfPi = kPi / 2.0f;
    // The ground has one brightness in all directions, made of a sun part and a sky part that both
    // shrink with the cosine of the sun's zenith angle. It is black once the sun is below the
    // horizon.
    if (theta >= kGroundTheta) {
        float l = 0.0f;
        if (sunZenith_ <= halfPi) {
            const float cs = std::cos(sunZenith_);
            l = (1.0f - std::cos(sunDiscSize_)) * cs * (sunColour_.r + sunColour_.g + sunColour_.b) * sunColour_.a *
                    0.33333334f +
                PerezRatio(model_.luminance, sunZenith_, 0.0f) * cs * model_.zenithLuminance;
        }
        const float k = l * intensity_;
        return {groundColour_.r * k, groundColour_.g * k, groundColour_.b * k, groundColour_.a};
    }
    if (sunZenith_ > halfPi)
        return {0, 0, 0, 1};
    // The azimuth is measured from +y toward +x, and the sun's azimuth is compared in the same
    // sense. Close to the zenith it has no meaning, and 0 stands in for it.
    const float phi = theta >= 1e-5f ? std::atan2(d.x, d.y) : 0.0f;
    const float gamma = AngleBetween(theta, phi, sunZenith_, sunAzimuth_);
    // The disc size acts as an angular radius in radians, since gamma is measured from the sun's
    // centre.
    if (gamma < sunDiscSize_)
        return sunColour_;
    // Chromaticity and luminance each follow their own coefficient set and zenith value, and only
    // then are combined into a colour; the intensity is applied last, to the RGB result.
    const float x = PerezRatio(model_.chromaX, theta, gamma) * model_.zenithX;
    const float y = PerezRatio(model_.chromaY, theta, gamma) * model_.zenithY;
    const float luminance = PerezRatio(model_.luminance, theta, gamma) * model_.zenithLuminance;
    const Colour rgb = XyYToRGB(x, y, luminance);
    return {rgb.r * intensity_, rgb.g * intensity_, rgb.b * intensity_, 1.0f};
}

} // namespace Orvex
