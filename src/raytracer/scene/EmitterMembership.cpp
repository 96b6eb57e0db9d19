#include "scene/EmitterMembership.h"

namespace Orvex {

namespace {

// Set at start-up and read by the render thread only.
EmitterMembershipUpdate installed = nullptr;

} // namespace

void SetEmitterMembershipUpdate(EmitterMembershipUpdate update)
{
    installed = update;
}

void UpdateEmitterMembership(SceneNode& node, Scene& scene)
{
    if (installed != nullptr)
        installed(node, scene);
}

} // namespace Orvex
