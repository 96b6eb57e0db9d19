/*
 * Registers the photon deposits by address and the sampler maker as a function pointer.
 */
#include "gi/InstallGlobalIllumination.h"

#include "gi/PhotonShooting.h"
#include "gi/ProbedSkyVisibility.h"

namespace Orvex {

void InstallGlobalIllumination()
{
    SetVirtualLightDeposits(&GetPhotonDeposits());
    InstallSkyVisibilitySamplerMaker(&MakeProbedSkyVisibility);
}

} // namespace Orvex
