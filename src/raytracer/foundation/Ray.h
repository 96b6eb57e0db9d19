#pragma once
// The ray classes. A ray carries its own hit record; the scene intersection only
// fills that record, and the ray's Trace turns the hit into a sample.
// Fields are public: the traversals and intersectables read and write them on
// the hot path.
#include "foundation/Vector.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace Orvex {

class FrameBufferSample;
class Intersectable;
class LightPhotonSample;
class Primitive;
class PrimaryEyeRay;
class Sample;
class TraceContext;
class TransmissionRay;

inline constexpr float kRayInfinity = std::numeric_limits<float>::infinity();
inline constexpr float kFloatMax = std::numeric_limits<float>::max();

// Origin and direction; the direction is not necessarily of unit length.
struct BasicRay {
    Point origin;
    Vector3 direction;

    Point GetPoint(float t) const { return origin + t * direction; }
};

class Material;

// The two neighbour rays: the full rays through the neighbouring image positions.
struct RayNeighbours {
    BasicRay rayX;
    BasicRay rayY;
};

// The pair (hit object, hit primitive) handed to the hit operations.
struct RayHit {
    Intersectable* object = nullptr;
    Primitive* primitive = nullptr;

    // The surface-parameter steps from the hit parameter to where each neighbour ray meets the
    // hit primitive's plane.
    std::pair<Vector2, Vector2> SurfaceSteps(const RayNeighbours& neighbours, const Vector2& hitParameter) const;

    bool operator==(const RayHit&) const = default;
};

// How a ray of some direction meets a hit: the primitive's geometric normal, that normal
// in world space (not of unit length), whether the ray arrives at the front (travelling
// against it) and the material of that side, or null.
struct HitFacing {
    Normal objectNormal;
    Normal worldNormal;
    bool front = true;
    Material* material = nullptr;
};

HitFacing FaceHit(const RayHit& hit, const Vector3& direction);
// FaceHit's material.
Material* EvaluateHitFacing(const RayHit& hit, const Vector3& direction);

class Ray : public BasicRay {
public:
    // What class a ray is of, for the questions a trace asks of every ray: read from a field
    // rather than through a call.
    enum class Kind : std::uint8_t { Eye, Primary, Transmission, Probe, Shadow, Photon };

    // The start distance is the ray bias in force (see RayBias.h).
    Ray(const Point& origin, const Vector3& direction, const RayHit& originHit, Kind kind);
    Ray(const Ray&) = default;
    // Assigning a ray keeps its own kind, that of its class.
    Ray& operator=(const Ray&) = default;
    virtual ~Ray() = default;

    // Any-hit rays may stop at the first blocking hit. Every any-hit ray is a
    // ProbeRay, and every other ray but a PhotonRay an EyeRay.
    bool IsAnyHit() const { return kind_.value == Kind::Probe || kind_.value == Kind::Shadow; }
    bool IsPrimary() const { return kind_.value == Kind::Primary; }
    bool IsTransmission() const { return kind_.value == Kind::Transmission; }
    bool IsShadow() const { return kind_.value == Kind::Shadow; }
    bool IsPhoton() const { return kind_.value == Kind::Photon; }
    // Turns the hit record into a sample (null when there is none).
    virtual Sample* Trace(TraceContext& context) = 0;
    // Surface-parameter offsets towards the neighbour rays' hits.
    virtual Vector2 GetSurfaceStepX() const { return {0.001f, 0.001f}; }
    virtual Vector2 GetSurfaceStepY() const { return {0.001f, 0.001f}; }

    // Copies every field of the Ray part and nothing of a subclass.
    Ray& CopyRay(const Ray& other);

    // A ray has a hit only when both halves of its hit record are set.
    bool HasHit() const { return hitObject != nullptr && hitPrimitive != nullptr; }
    RayHit GetHit() const { return {hitObject, hitPrimitive}; }
    RayHit GetOriginHit() const { return {originObject, originPrimitive}; }
    bool StartsOn(const Intersectable* object, const Primitive* primitive) const
    {
        return originObject == object && originPrimitive == primitive;
    }

    float GetMinDistance() const { return minDistance; }
    float GetMaxDistance() const { return maxDistance; }
    void SetDistances(float minimum, float maximum)
    {
        minDistance = minimum;
        maxDistance = maximum;
    }
    std::uint8_t GetDepth() const { return depth; }
    void SetDepth(std::uint8_t value) { depth = value; }
    void SetOwner(Sample* ownerSample, Sample** slot)
    {
        owner = ownerSample;
        resultSlot = slot;
    }
    std::pair<Sample*, Sample**> GetOwner() const { return {owner, resultSlot}; }

    Sample* owner = nullptr;       // sample that spawned the ray; null for primary rays
    Sample** resultSlot = nullptr; // where the trace stores its sample; null: return value only
    Intersectable* originObject = nullptr;
    Primitive* originPrimitive = nullptr; // skipped by the intersection
    Intersectable* hitObject = nullptr;
    Primitive* hitPrimitive = nullptr;
    Vector2 surfaceParameter;
    float segmentEntry = 0.0f;
    float segmentExit = kRayInfinity;
    float minDistance = 0.0f;
    float maxDistance = kRayInfinity;
    float hitDistance = kRayInfinity;
    std::uint8_t depth = 0; // generations above this ray; wraps at 256

private:
    // Set by the class's constructor and copied with the ray; assigning leaves it as it is.
    struct KindField {
        explicit KindField(Kind kind) : value(kind) {}
        KindField(const KindField&) = default;
        KindField& operator=(const KindField&) { return *this; }

        Kind value;
    };

    KindField kind_;
};

// The world-space steps of the shading normal towards the neighbour hits.
void ComputeShadingDerivatives(const Ray& ray, Normal& stepX, Normal& stepY);

class EyeRay : public Ray {
public:
    EyeRay(const Point& origin, const Vector3& direction, const RayHit& originHit);
    EyeRay(const EyeRay&) = default;
    // An eye ray made from a primary or a transmission ray would answer as one.
    EyeRay(const PrimaryEyeRay&) = delete;
    EyeRay(const TransmissionRay&) = delete;
    EyeRay& operator=(const EyeRay&) = default;

    Sample* Trace(TraceContext& context) override;
    Vector2 GetSurfaceStepX() const override;
    Vector2 GetSurfaceStepY() const override;

    // World-space position offsets towards the neighbour hits.
    Vector3 GetPositionStepX() const;
    Vector3 GetPositionStepY() const;
    float GetFootprintArea() const;

    // The ray has a new hit, or one put back: where its neighbours meet that hit is worked out
    // when next asked. Most hits never are, their material reading no footprint.
    void ForgetNeighbourParameters();

    RayNeighbours neighbours;

protected:
    EyeRay(const Point& origin, const Vector3& direction, const RayHit& originHit, Kind kind);

    // EyeRay::Trace without the background fallback for a hit without a material.
    Sample* TraceHit(TraceContext& context, bool backgroundWithoutMaterial);

private:
    void ResolveSurfaceSteps() const;

    // The steps towards where the neighbour rays meet the hit primitive's surface, once resolved.
    mutable Vector2 stepX_;
    mutable Vector2 stepY_;
    mutable bool stepsPending_ = false;
};

class PrimaryEyeRay final : public EyeRay {
public:
    // The camera fills the neighbour rays and the framebuffer sample.
    PrimaryEyeRay(const Point& origin, const Vector3& direction);

    // Makes this the ray that construction from origin and direction gives.
    void Restart(Point origin, Vector3 direction);

    FrameBufferSample* framebufferSample = nullptr;
};

class ReflectionRay : public EyeRay {
public:
    // incoming has a hit; n is the shading normal, g the geometric normal (turned
    // in place to face the incoming direction), nx and ny the shading normals at
    // the neighbour positions.
    ReflectionRay(const EyeRay& incoming, const Normal& n, const Normal& nx, const Normal& ny, Normal& g);
    // Without neighbour normals the normal steps come from the hit primitive.
    ReflectionRay(const EyeRay& incoming, const Normal& n, Normal& g);

    Sample* Trace(TraceContext& context) override;

private:
    ReflectionRay(const EyeRay& incoming, const Normal& n, Normal& g, const Normal* nx, const Normal* ny);
};

class TransmissionRay : public EyeRay {
public:
    // eta is the relative index of refraction; g is only turned to face the
    // incoming direction. Total internal reflection is the caller's to rule out.
    TransmissionRay(const EyeRay& incoming, const Normal& n, const Normal& nx, const Normal& ny, Normal& g,
                    float eta);
    TransmissionRay(const EyeRay& incoming, const Normal& n, Normal& g, float eta);

private:
    TransmissionRay(const EyeRay& incoming, const Normal& n, Normal& g, float eta, const Normal* nx,
                    const Normal* ny);
};

// Its neighbour rays stay zero.
class FinalGatherRay : public EyeRay {
public:
    FinalGatherRay(const Point& origin, const Vector3& direction, const RayHit& originHit);
};

class ProbeRay : public Ray {
public:
    ProbeRay(const Point& origin, const Vector3& direction, float maxDistance, const RayHit& originHit);

    // Set by an intersectable at an opaque hit while ignoreOpacity is false; the
    // traversal stops once it is set.
    bool blocked = false;
    bool ignoreOpacity = false;

protected:
    ProbeRay(const Point& origin, const Vector3& direction, float maxDistance, const RayHit& originHit, Kind kind);
};

// Its neighbour rays would be the ray itself, so its surface steps vanish; it carries none,
// as the sample of a surface it passes takes no differential offsets from it either.
class ShadowRay : public ProbeRay {
public:
    // Maximum distance FLT_MAX.
    ShadowRay(const Point& origin, const Vector3& direction, const RayHit& originHit);
    ShadowRay(const Point& origin, const Vector3& direction, float maxDistance, const RayHit& originHit);

    Sample* Trace(TraceContext& context) override;
    Vector2 GetSurfaceStepX() const override { return {}; }
    Vector2 GetSurfaceStepY() const override { return {}; }

    bool lightFlag = false;
};

// Owned by an occluded material sample, into whose occlusion total it adds.
class OcclusionRay : public ProbeRay {
public:
    OcclusionRay(const Point& origin, const Vector3& direction, float maxDistance, const RayHit& originHit,
                 float weight);

    Sample* Trace(TraceContext& context) override;

    // The ray beyond this ray's hit, its weight scaled by factor, storing into slot.
    OcclusionRay Continue(float factor, Sample** slot) const;

    float weight = 1.0f; // transmittance accumulated so far
};

class PhotonRay : public Ray {
public:
    // Stores minimumDistance squared.
    PhotonRay(const Point& origin, const Vector3& direction, LightPhotonSample* photon,
              float continuationProbability, const RayHit& originHit, std::uint8_t flag, float minimumDistance);

    Sample* Trace(TraceContext& context) override;

    LightPhotonSample* photon = nullptr; // handed on from bounce to bounce
    float continuationProbability = 1.0f;
    std::uint8_t flag = 0;
    float minDistanceSquared = 0.0f; // hits of a shorter squared travel are ignored
};

} // namespace Orvex
