#pragma once
// One host material as the scripts describe it: the material instance object (its own
// texture, the side it is on, its address) and the parameter object with the shader settings
// and the texture names the user chose. Host Ruby thread only.
#include <ruby.h>

#include <cstdint>
#include <string>

#include "foundation/Colour.h"

namespace Orvex {

struct TextureScale {
  float u = 0;
  float v = 0;
};

struct MaterialDescription {
  Colour colour{0, 0, 0, 1};
  std::wstring diffuseFileName;
  float opacity = 0;
  // The uv set every map of the material reads: 0 the mesh's front set, 1 its back set.
  std::uint8_t isBackFace = 0;
  std::uint32_t itemId = 0;
  std::uint8_t castsShadows = 0;
  float roughness = 0;
  float bumpAmount = 0;
  Colour specularColour{0, 0, 0, 1};
  float specularIndex = 0;
  float specularGlossiness = 0;
  Colour reflectionColour{0, 0, 0, 1};
  float reflectivity = 0;
  float reflectionGlossiness = 0;
  std::int32_t glossySamples = 0;
  float reflectiveBump = 0;
  std::uint8_t customReflectivity = 0;
  float facingReflectivity = 0;
  float glancingReflectivity = 0;
  float anisotropyAmount = 0;
  // Degrees.
  float anisotropyRotation = 0;
  Colour lacquerColour{0, 0, 0, 1};
  float lacquerThickness = 0;
  float transparency = 0;
  float ior = 0;
  Colour volumeColour{0, 0, 0, 1};
  float volumeRange = 0;
  std::uint8_t thinWall = 0;
  float colourTemperature = 0;
  std::uint8_t visibleInReflections = 0;
  Colour filterColour{0, 0, 0, 1};
  float luminance = 0;
  std::uint8_t lightEmitting = 0;
  std::int32_t reflectionMaxRayDepth = 0;
  float reflectionCutoff = 0;
  std::int32_t refractionMaxRayDepth = 0;
  float refractionCutoff = 0;
  std::uint8_t ambientOcclusion = 0;
  std::int32_t aoSamples = 0;
  float aoMaxDistance = 0;
  float aoFactor = 0;
  std::uint8_t diffuseOverride = 0;
  std::wstring diffuseMap;
  std::wstring bumpMap;
  std::wstring roughnessMap;
  std::wstring specularColourMap;
  std::wstring reflectionColourMap;
  std::wstring reflectionGlossinessMap;
  std::wstring reflectiveBumpMap;
  std::wstring lacquerColourMap;
  std::wstring lacquerThicknessMap;
  std::wstring transparencyMap;
  std::wstring filterColourMap;
  std::wstring luminanceMap;
  std::wstring cutoutMap;
  std::wstring environmentMap;
  TextureScale textureScale;
  std::uint8_t ignoreDiffuseMap = 0;
  float bumpNoiseAmountScale = 0;
  std::int32_t bumpNoiseKind = 0;
  float bumpNoiseSize = 0;
  std::uint8_t isTransparentMaterial = 0;
};

// Reads `instance` (nil: no texture of its own, the front side, address 1) and every setting
// of `params`. A missing or mistyped setting raises the interpreter's error before any text of
// the description is made, so the raise leaks nothing; call it before other native objects
// of the caller exist.
MaterialDescription MaterialDescriptionFromRuby(VALUE instance, VALUE params);

}  // namespace Orvex
