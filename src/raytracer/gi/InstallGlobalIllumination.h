#pragma once
// Start-up of the GI layer: photon bounces leave their virtual lights with photon shooting,
// and the sky light samples by visibility through the probing sampler.
namespace Orvex {

void InstallGlobalIllumination();

} // namespace Orvex
