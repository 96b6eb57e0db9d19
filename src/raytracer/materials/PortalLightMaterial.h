#pragma once
// The material of portal openings: camera and reflection rays see through them, shadow, probe
// and portal photon rays pass them, a sky sample whose shadow ray passes one is cancelled (the
// portal brings that light in), and sky photons end there.
namespace Orvex {

class Material;

// The one instance, made on first use and kept for the life of the process.
Material& GetPortalLightMaterialInstance();

} // namespace Orvex
