#pragma once
// Builders of the layered material record and of the texture and noise maps bound to its
// slots. They check no file names: the renderer finds a missing texture itself.
#include <cstdint>
#include <memory>
#include <string>

#include "CorvaneRubyExporter/MaterialDescription.h"
#include "interface/commands/MapMessages.h"
#include "interface/commands/MaterialMessages.h"

namespace Orvex {

// The default material at `address`: white, unreflective, opaque.
std::shared_ptr<Interface::Materials::Kiv> MakeKivMaterial(std::int32_t address);
std::shared_ptr<Interface::Materials::Kiv> MakeKivMaterialFromParams(const MaterialDescription& description);

// False only for names ending in ".jpg" in any letter case.
bool TextureMayHaveAlpha(std::wstring fileName);

// `backChannel` reads the mesh's second uv set; `projected` divides the coordinates by q.
std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2D(std::wstring fileName, TextureScale scale, bool backChannel,
                                                          bool projected, std::int32_t mapId);
// The texture clamped to 0..1 with `offset` added.
std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2DTransparency(std::wstring fileName, TextureScale scale,
                                                                      bool backChannel, float offset,
                                                                      std::int32_t mapId);
// A cut-out mask: from a transparency map's colour plus `offset`, or from a diffuse texture's
// inverted alpha less `offset`; clamped to 0..1.
std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2DCutout(std::wstring fileName, TextureScale scale,
                                                                bool backChannel, float offset, std::int32_t mapId,
                                                                bool fromTransparencyMap);
// The texture's alpha as its colour, offset by 0.1, white where it has no texel.
std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2DVariant(std::wstring fileName, TextureScale scale,
                                                                 bool backChannel, std::int32_t mapId);
std::shared_ptr<Interface::Maps::Noise> MakeBumpNoise(bool backChannel, float size, std::int32_t kind,
                                                      std::int32_t mapId);

}  // namespace Orvex
