#pragma once
// Installs the materials layer at start-up, before the render thread applies any change: the
// material layer, the resolution rules of geometry and the builders of the multi-sub,
// double-sided, matte, matte shadow, chalk and KIV shader material nodes.
namespace Orvex {

void InstallMaterials();

} // namespace Orvex
