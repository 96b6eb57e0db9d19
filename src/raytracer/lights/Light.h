#pragma once
// What every light source implements: point, spot, directional, sky and portal lights,
// emissive meshes and the virtual lights of global illumination. The lit material's light
// loop asks each light of the scene's light list for samples at a shading point; photon
// shooting asks photon-emitting lights for random photon rays.
//
// Header only, with no out-of-line member: the scene keeps the light list and the meshes
// are lights, and neither links the lights library.
#include "foundation/Ray.h"
#include "foundation/SceneChangeInvalidation.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace Orvex {

class ILightSampleReceiver;
class TraceContext;

class Light {
public:
    class SampleBase;

    enum Flags : std::uint8_t {
        DiffuseFlag = 0x01,  // the light feeds diffuse shading
        SpecularFlag = 0x02, // the light feeds specular shading
    };

    // Hands the light's samples for the receiver's shading point to the receiver; true when
    // at least one sample with a shadow ray was handed over or queued. Called by every
    // worker at once: reads the light only.
    virtual bool GenerateLightSamples(ILightSampleReceiver& receiver) const = 0;
    virtual void SetPhotonCount(std::uint32_t count) { photonCount_ = count; }
    // One random photon leaving the light, in world space, or none.
    virtual std::optional<PhotonRay> GetPhotonRay() const = 0;
    virtual bool EmitsPhotons() const = 0;
    virtual std::uint32_t AdjustPhotonCount(std::uint32_t requested) const { return requested; }
    // The area-sample container's three services: one block for all area samples of a
    // shading point, sample i built at a point of the shape, and sample i found again.
    virtual void* AllocateSampleMemory(std::uint16_t, TraceContext&) const
    {
        throw std::runtime_error("Light::AllocateSampleMemory Unimplemented");
    }
    virtual SampleBase* CreateAreaSample(const Point&, void*, std::uint16_t) const
    {
        throw std::runtime_error("Light::CreateAreaSample Unimplemented");
    }
    virtual SampleBase* GetAreaSample(void*, std::uint16_t) const
    {
        throw std::runtime_error("Light::GetAreaSample Unimplemented");
    }
    // Only lights that answer true enter the scene's light list.
    virtual bool EmitsLight() const { return true; }

    std::uint8_t GetFlags() const { return flags_; }
    bool IsDiffuse() const { return (flags_ & DiffuseFlag) != 0; }
    bool IsSpecular() const { return (flags_ & SpecularFlag) != 0; }
    std::uint32_t GetPhotonCount() const { return photonCount_; }

    // Takes over the other light's diffuse and specular bits where they differ
    // (LightingChanged each); the other light gets the old ones.
    SceneChangeInvalidation Exchange(Light& other)
    {
        SceneChangeInvalidation bits;
        for (const std::uint8_t bit : {DiffuseFlag, SpecularFlag}) {
            if ((flags_ & bit) == (other.flags_ & bit))
                continue;
            flags_ ^= bit;
            other.flags_ ^= bit;
            bits |= SceneChangeInvalidation::LightingChanged;
        }
        return bits;
    }

protected:
    Light(bool diffuse, bool specular)
        : flags_(static_cast<std::uint8_t>((diffuse ? DiffuseFlag : 0) | (specular ? SpecularFlag : 0)))
    {
    }
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;
    // Lights are destroyed through their scene node or their own class, never as a Light.
    ~Light() = default;

private:
    std::uint32_t photonCount_ = 0;
    std::uint8_t flags_;
};

} // namespace Orvex
