#pragma once
// How the geometry resolves the material of a surface side, shared by meshes
// and planes.
namespace Orvex {

class Intersectable;
class Material;

// The side's resolved material after the global override: an unresolved side
// takes the override material (or none). Geometry nodes carry no material
// reference of their own yet, so every side is unresolved until they do.
Material* ResolveSideMaterial();

// A missing material is not opaque.
bool IsOpaqueFor(const Material* material, const Intersectable& object);

} // namespace Orvex
