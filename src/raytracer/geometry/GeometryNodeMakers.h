#pragma once
// The builders of the mesh and plane nodes that the scene's node-message
// handlers use. Installed once at start-up, before any change is applied.
namespace Orvex {

// For PolygonMesh, EmissivePolygonMesh, DuplicatePolygonMesh and Plane.
void InstallGeometryNodeMakers();

} // namespace Orvex
