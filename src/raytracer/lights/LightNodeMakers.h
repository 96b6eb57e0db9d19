#pragma once
// The builders of the light nodes that the scene's node-message handlers use. Installed once
// at start-up, before any change is applied.
namespace Orvex {

// For PointLight, SpotLight, DirectionalLight, SkyLight and PortalLight.
void InstallLightNodeMakers();

} // namespace Orvex
