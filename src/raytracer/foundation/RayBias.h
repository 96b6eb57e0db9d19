#pragma once
// The start distance of every new ray. The render settings own the value and
// write it here whenever their trace options change; rays read it on
// construction without a lock.
namespace Orvex {

float GetRayBias();
void SetRayBias(float bias);

} // namespace Orvex
