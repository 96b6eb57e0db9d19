#pragma once
// The builders of the light nodes that the scene's node-message handlers use. Installed once
// at start-up, before any change is applied.
namespace Orvex {

// For PointLight, SpotLight and DirectionalLight.
void InstallLightNodeMakers();

} // namespace Orvex
