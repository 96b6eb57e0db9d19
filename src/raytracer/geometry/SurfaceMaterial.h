#pragma once
// How the geometry resolves the material of a surface side, shared by meshes
// and planes: the geometry node's effective material, then the rules of the
// materials layer (sub-material by index, front or back, the global override).
#include <cstdint>
#include <optional>

namespace Orvex {

class GeometryNode;
class Intersectable;
class Material;

// Installed by the materials layer at start-up; not owned.
class SurfaceMaterialRules {
public:
    // From the node's effective material to the material of the side. The index comes by
    // reference: a copy is made on the stack in pieces and read back whole, which waits for the
    // pieces' stores.
    virtual Material* Resolve(const GeometryNode& node, const std::optional<std::uint64_t>& subMaterialIndex,
                              bool front) const = 0;
    virtual bool CastsShadows(const Material& material) const = 0;

protected:
    ~SurfaceMaterialRules() = default;
};

void SetSurfaceMaterialRules(const SurfaceMaterialRules* rules);

// Without installed rules a material stands for all of its sides and the
// override replaces any material.
Material* ResolveSideMaterial(const GeometryNode& node, const std::optional<std::uint64_t>& subMaterialIndex,
                              bool front);

// A missing material casts no shadows.
bool CastsShadowsFor(const Material* material);

// A missing material is not opaque.
bool IsOpaqueFor(const Material* material, const Intersectable& object);

} // namespace Orvex
