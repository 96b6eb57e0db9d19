#pragma once
// The builders of the colour map nodes that the scene's node-message handlers use, for every
// map message but the gradient ramp. Installed once at start-up, before any change is applied.
namespace Orvex {

void InstallMapNodeMakers();

} // namespace Orvex
