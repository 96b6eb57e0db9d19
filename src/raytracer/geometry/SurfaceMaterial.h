#pragma once
// How the geometry resolves the material of a surface side, shared by meshes
// and planes.
namespace Orvex {

class GeometryNode;
class Intersectable;
class Material;

// The node's effective material, then the global override, which takes the
// place of a missing material and replaces a present one. Selecting a
// sub-material or a separate front or back material, and refusing the
// override, are the material's to answer; the material interface does not ask
// them yet, so a material stands for all of its sides.
Material* ResolveSideMaterial(const GeometryNode& node);

// A missing material casts no shadows; any material is taken to cast them.
bool CastsShadowsFor(const Material* material);

// A missing material is not opaque.
bool IsOpaqueFor(const Material* material, const Intersectable& object);

} // namespace Orvex
