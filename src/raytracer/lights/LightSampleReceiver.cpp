/*
 * Holds one shading point and completes each incoming sample with its light and ray direction
 * before the subclass gets it.
 */
#include "lights/LightSampleReceiver.h"

namespace Orvex {

LightSampleReceiver::LightSampleReceiver(const ILitSample& lit, const Point& position, const Normal& normal,
                                         const Normal& facingNormal, TraceContext& context)
    : lit_(lit),
      position_(position),
      normal_(normal),
      facingNormal_(facingNormal),
      context_(context)
{
}

bool LightSampleReceiver::Receive(Light::SampleBase* sample, ShadowRay* ray, const Light* light)
{
    if (sample != nullptr) {
        // SetLight overwrites the flag bits too, so it has to run before AddSample, where a
        // blocked mark could be set.
        sample->SetLight(light);
        if (ray != nullptr)
            sample->SetDirection(ray->direction);
    }
    AddSample(sample, ray);
    return sample != nullptr && ray != nullptr;
}

} // namespace Orvex
