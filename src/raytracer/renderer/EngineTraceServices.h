#pragma once
// The engine's trace services: how the foundation's rays reach the scene, the geometry, the
// materials, the maps, the lights and the framebuffer.
namespace Orvex {

// Installs the one process-wide implementation; idempotent.
void InstallEngineTraceServices();

} // namespace Orvex
