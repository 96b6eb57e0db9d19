#pragma once
// A virtual point light as a light of the light loop: a cosine emitter at its record's
// position. The virtual-lights tree wraps every leaf and every cluster in one; a cluster's
// light stands for the cluster's summed power at its representative record.
#include "gi/VirtualLightRecord.h"
#include "lights/LightSample.h"

namespace Orvex {

class VirtualLightsTreeNode;

class GILight final : public Light {
public:
    class Sample;

    // The record must outlive the light.
    GILight(const VirtualLightRecord* record, const Colour& colour);
    ~GILight() = default;

    // At most one sample, with its shadow ray; nothing when the light lies behind the point
    // or faces away from it. The ray lives only for the call: the receiver traces it at once.
    bool GenerateLightSamples(ILightSampleReceiver& receiver) const override;
    // The same from a copy of the record's position and normal, which the light cut keeps
    // beside its nodes so that it need not read the record.
    bool GenerateLightSample(ILightSampleReceiver& receiver, const Point& position, const Normal& normal) const;
    std::optional<PhotonRay> GetPhotonRay() const override { return std::nullopt; }
    bool EmitsPhotons() const override { return false; }

    const Colour& GetColour() const { return colour_; }
    void SetColour(const Colour& colour) { colour_ = colour; }
    const VirtualLightRecord& GetRecord() const { return *record_; }

private:
    Colour colour_;
    const VirtualLightRecord* record_;
};

// One cut entry: the geometric term G towards one virtual light, its shadow result and the
// contribution, standing for a tree node's cluster when it has one.
class GILight::Sample final : public Light::SampleBase {
public:
    Sample(const GILight& light, float weight);

    void CountInto(SampleCountRecord& record) const override { record.Add(GISampleKind); }
    Colour GetColour(const SampleContext&) const override { return Scaled(); }
    Vector3 GetDirection(const SampleContext& context) const override;
    LightIllumination GetIllumination(const SampleContext&) const override
    {
        return {Scaled(), Colour(0.0f, 0.0f, 0.0f, 1.0f)};
    }

    // contribution = visibility x (node power, else light colour) x G; occluded gives
    // (0, 0, 0, 1).
    void EvaluateContribution(const SampleContext& context);
    // The same with the node power (or light colour) given by the caller.
    void EvaluateContribution(const SampleContext& context, const Colour& power);

    float GetWeight() const { return weight_; }
    void SetWeight(float weight) { weight_ = weight; }
    const Colour& GetContribution() const { return contribution_; }
    float GetScale() const { return scale_; }
    void SetScale(float scale) { scale_ = scale; }
    const VirtualLightsTreeNode* GetNode() const { return node_; }
    void SetNode(const VirtualLightsTreeNode* node) { node_ = node; }
    // 1 without a node.
    int GetLightCount() const;
    // (r + g + b) / 3 x a of the contribution.
    float GetMeanIntensity() const { return Intensity(contribution_); }

private:
    Colour Scaled() const
    {
        return {contribution_.r * scale_, contribution_.g * scale_, contribution_.b * scale_, contribution_.a};
    }

    float weight_;
    Colour contribution_{0.0f, 0.0f, 0.0f, 1.0f};
    const VirtualLightsTreeNode* node_ = nullptr;
    float scale_ = 1.0f;
};

// An entry with what its shadow ray left at a surface that lets light through.
void ReleaseCutEntry(GILight::Sample* entry, SampleAllocator& allocator);

} // namespace Orvex
