#pragma once
// The reflectance of the layered material's base: a rough diffuse term, a glossy lobe weighted
// by Fresnel (with an optional Phong part, isotropic or anisotropic) and an absorbing lacquer
// coat over both. Everything that does not depend on the light is computed once per point.
#include "foundation/Colour.h"
#include "foundation/Vector.h"
#include "lights/LightSample.h"
#include "materials/KivShaderMaterial.h"

#include <optional>

namespace Orvex {

enum KivTerm : int {
    KivDiffuseTerm = 1,
    KivSpecularTerm = 2,
    KivLacquerTerm = 4,
    KivAllTerms = 7,
};

// Unpolarised reflectance of a dielectric boundary seen from the nFrom side at cosine c; 1 under
// total internal reflection, 0 between equal indices.
float FresnelDielectric(float c, float nFrom, float nTo);

// Lights evaluated side by side.
constexpr int kKivLanes = 8;

struct KivBrdfResult {
    Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
    // The light's cosine to the normal, 0 below the surface.
    float cosI = 0.0f;
};

struct KivBrdfRecord {
    static KivBrdfRecord Build(const Normal& n, const Vector3& v, float cosR, const KIVShaderMaterial& material,
                               const KivMapTable& table, std::optional<float> grey);

    // l: unit direction towards the light.
    KivBrdfResult Evaluate(const Vector3& l, int mask) const;
    // kKivLanes lights at once, each with its own mask; the same results as one at a time.
    void Evaluate(const Vector3 (&l)[kKivLanes], const int (&masks)[kKivLanes],
                  KivBrdfResult (&results)[kKivLanes]) const;

    Normal N;
    Vector3 V;
    float cosR;
    const KIVShaderMaterial* material;
    Colour diffuseColour;
    float diffuseWeight;
    Vector3 Vt;
    float thetaR;
    float sigma;
    float specularIndex;
    float outsideIndex;
    float exponentU;
    float m;
    float exponentV;
    float rotation;
    float fresnelWeight;
    // The glossy lobe's factor in the specular sum: fresnelWeight / (cosR pi) (1 - phongWeight).
    float lobeScale;
    Colour lacquerColour;
    float lacquerThickness;
    Colour specularColour;
    float phongExponent;
    float phongWeight;
    // View-side shadowing: p = exponentU / m, Gr = 1 - (1 - c)^p, Gr16 = 1 - (1 - c)^(1.6 p).
    float p;
    float Gr;
    float Gr16;
    float sinThetaR;
    float tanThetaR;
    // The rough-diffuse factors of sigma: A, B = 0.45 J, 0.125 J and 0.17 s2 / (s2 + 0.13).
    float diffuseA;
    float diffuseB;
    float diffuseC3;
    float diffuseL;
    // Natural logarithms of the lacquer channels.
    Vector3 lacquerLog;
    // The anisotropic lobe's frame (tangent T, bitangent Bt) and its view side: the direction
    // exponent PV, the shadowing 1 - (1 - cosR)^PV and the lobe's factor of the view's width.
    Vector3 T;
    Vector3 Bt;
    float PV;
    float viewShadowing;
    float viewWidth;
    // 1 / max(exponentU, 1e-4) and 1 / max(exponentV, 1e-4).
    float inverseExponentU;
    float inverseExponentV;
    // Reciprocals of the lobe's widest squared widths (isotropic: max(4 E, 1e-4) at E0 = m;
    // anisotropic: the two max(e^2, 1e-4)), which bound it from above: set when the lobe's E0
    // cannot exceed m.
    bool lobeBounded;
    float lobeInverseWidthU;
    float lobeInverseWidthV;

private:
    void BuildAnisotropicFrame();
    // sqrt((along exponentU)^2 + (across exponentV)^2) / m.
    float DirectionExponent(float along, float across) const;
};

// Adds light colour × reflectance (× cosine unless noCosine) of each light sample it is given.
// The reflectance is evaluated kKivLanes lights at a time: the accumulator holds the whole sum
// once Flush has run.
class AddColourForLightFunctor {
public:
    AddColourForLightFunctor(const KivBrdfRecord* record, float* accumulator, int mask, bool noCosine)
        : record(record), accumulator(accumulator), mask(mask), noCosine(noCosine)
    {
    }

    bool operator()(const Light::SampleBase& sample, const SampleContext& context);
    // Adds the lights still waiting for a full group.
    void Flush();

    const KivBrdfRecord* record;
    float* accumulator;
    int mask;
    bool noCosine;

private:
    int pending_ = 0;
    Vector3 directions_[kKivLanes];
    Colour colours_[kKivLanes];
    int masks_[kKivLanes];
};

} // namespace Orvex
