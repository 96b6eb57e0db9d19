#pragma once
// The rules by which geometry turns a surface's effective material into the material of a hit
// side: sub-materials by index (level by level, at most kMaterialNestingLimit deep), then front
// or back, then the global override.
namespace Orvex {

class SurfaceMaterialRules;

const SurfaceMaterialRules& GetMaterialResolutionRules();

} // namespace Orvex
