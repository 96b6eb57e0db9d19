#pragma once
// The shading point's side of the light loop. The lit material sample builds a receiver on
// the stack and hands it to every light; each light reads the point from it and gives it
// light samples with their shadow rays. A light node wraps the receiver so that the light
// works in its own local space.
//
// Header only, except LightSampleReceiver's constructor: emissive meshes wrap receivers too.
#include "foundation/Ray.h"
#include "foundation/Vector.h"
#include "geometry/SpaceTransforms.h"
#include "lights/LightSample.h"
#include "scene/TransformPair.h"

namespace Orvex {

class TraceContext;

// The lit material sample as the lights see it; the lit part of material samples implements it.
class ILitSample {
public:
    virtual Point GetPosition() const = 0;
    // The shading normal, turned to the side that is lit.
    virtual Normal GetLightingNormal() const = 0;
    // The geometric normal turned towards the incoming ray.
    virtual Normal GetFacingNormal() const = 0;
    // The surface the point lies on, which rays leaving it skip.
    virtual RayHit GetSurface() const = 0;

protected:
    ~ILitSample() = default;
};

class ILightSampleReceiver {
public:
    // Accepts a light sample (may be null) and the shadow ray that tests it (may be null);
    // true when both were given.
    virtual bool Receive(Light::SampleBase* sample, ShadowRay* ray, const Light* light) = 0;
    virtual Point GetPosition() const = 0;
    // The lit sample's lighting normal.
    virtual Normal GetNormal() const = 0;
    virtual Normal GetFacingNormal() const = 0;
    virtual const ILitSample& GetShadingSample() const = 0;
    // Lights allocate their samples from its current allocator and read its path weight.
    virtual TraceContext& GetTraceContext() const = 0;

protected:
    ~ILightSampleReceiver() = default;
};

// A receiver of one lit sample; what it does with each sample and ray is its subclass's.
class LightSampleReceiver : public ILightSampleReceiver {
public:
    LightSampleReceiver(const ILitSample& lit, const Point& position, const Normal& normal,
                        const Normal& facingNormal, TraceContext& context);

    bool Receive(Light::SampleBase* sample, ShadowRay* ray, const Light* light) override;
    Point GetPosition() const override { return position_; }
    Normal GetNormal() const override { return normal_; }
    Normal GetFacingNormal() const override { return facingNormal_; }
    const ILitSample& GetShadingSample() const override { return lit_; }
    TraceContext& GetTraceContext() const override { return context_; }

    // Called by Receive with whatever it was given.
    virtual void AddSample(Light::SampleBase* sample, ShadowRay* ray) = 0;

protected:
    ~LightSampleReceiver() = default;

private:
    const ILitSample& lit_;
    Point position_;
    Normal normal_;
    Normal facingNormal_;
    TraceContext& context_;
};

// The inner receiver seen from a light's local space: points through the inverse of the
// light's world transform, normals through the transpose of its forward linear part (not
// normalised), and rays handed back mapped into world space. The lighting normal, which few
// lights read, is mapped when asked.
class TransformedLightSampleReceiver final : public ILightSampleReceiver {
public:
    TransformedLightSampleReceiver(ILightSampleReceiver& inner, const TransformPair& transform)
        : inner_(inner),
          transform_(transform),
          position_(TransformPoint(transform.inverse, inner.GetPosition())),
          facingNormal_(TransformByTranspose(transform.forward, inner.GetFacingNormal()))
    {
    }

    bool Receive(Light::SampleBase* sample, ShadowRay* ray, const Light* light) override
    {
        if (ray != nullptr)
            TransformRayToWorld(*ray, transform_);
        return inner_.Receive(sample, ray, light);
    }
    Point GetPosition() const override { return position_; }
    Normal GetNormal() const override { return TransformByTranspose(transform_.forward, inner_.GetNormal()); }
    Normal GetFacingNormal() const override { return facingNormal_; }
    const ILitSample& GetShadingSample() const override { return inner_.GetShadingSample(); }
    TraceContext& GetTraceContext() const override { return inner_.GetTraceContext(); }

private:
    ILightSampleReceiver& inner_;
    const TransformPair& transform_;
    Point position_;
    Normal facingNormal_;
};

} // namespace Orvex
