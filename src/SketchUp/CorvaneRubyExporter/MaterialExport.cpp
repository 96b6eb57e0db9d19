/*
 * Turns a material description into the list of records that fill or empty the material's map
 * slots. ExportMaterialMaps picks the base texture, adds the maps that depend on it, and ends by
 * handing the same list to ExportBumpMaps, which works with or without a base texture. MapTarget
 * gives both functions the material address and the map ids. In a normal export the ids come from
 * one shared counter, so the order of the NextId calls decides which map gets which number.
 */
#include "CorvaneRubyExporter/MaterialExport.h"

#include <cmath>
#include <utility>

#include "CorvaneRubyExporter/MaterialRecords.h"
#include "CorvaneRubyExporter/RubyExporter.h"

namespace Orvex {
namespace {

// The material's map slots.
enum Slot : std::uint32_t {
  DiffuseSlot = 0,
  SpecularColourSlot = 1,
  ReflectionColourSlot = 2,
  TransparencySlot = 6,
  FilterColourSlot = 7,
  CutoutSlot = 22,
  DiffuseAlphaSlot = 24,
  BumpSlot = 25,
  ReflectiveBumpSlot = 26,
};

// Where the maps go and how they are numbered.
class MapTarget {
 public:
  // Only the preview replaces the material's own address; the choice is made once, so all records
  // of one target agree.
  MapTarget(const Interface::Materials::Kiv& material, bool preview)
      : preview_(preview), address_(preview ? PreviewMaterialAddress : material.address) {}

  std::int32_t Address() const { return address_; }

  // The preview's fixed id, or the next item id.
  std::int32_t NextId(std::int32_t previewId) const {
    // Each call in a normal export uses up a number, even if no map follows. The preview ids
    // passed in this file all differ, so preview maps cannot collide with each other.
    return preview_ ? previewId : static_cast<std::int32_t>(ClientItemIdCounter++);
  }

 private:
  bool preview_;
  std::int32_t address_;
};

}  // namespace

RecordList ExportMaterialMaps(MaterialDescription d, const std::shared_ptr<Interface::Materials::Kiv>& material,
                              bool preview) {
  const MapTarget target(*material, preview);
  const std::int32_t a = target.Address();
  RecordList list;
  // The preview meshes carry their uv coordinates only in the second set; every map of the
  // preview, the bump maps included, reads it.
  if (preview) d.isBackFace = 1;
  // The preview shows the texture chosen in the settings, while a normal export takes the one on
  // the material instance.
  const std::wstring base = preview ? d.diffuseMap : d.diffuseFileName;
  // Without a base texture, or with the override on, the specular, reflection and filter maps are
  // left out as well, even if they have file names of their own.
  if (base.empty() || d.diffuseOverride == 1) {
    list.ClearMapSlots(a, {CutoutSlot, DiffuseAlphaSlot, SpecularColourSlot, TransparencySlot, ReflectionColourSlot,
                           FilterColourSlot});
  } else {
    // Affects just the diffuse and filter colour maps; the other textures here are built
    // unprojected in both modes.
    const bool projected = !preview;
    const bool c = d.isBackFace != 0;
    const TextureScale scale = d.textureScale;

    if (d.ignoreDiffuseMap == 1) {
      list.ClearMapSlot(a, DiffuseSlot);
    } else {
      const std::int32_t id = target.NextId(0xFFFB);
      list.AddMap(a, id, MakeTexture2D(base, scale, c, projected, id), DiffuseSlot, 1.0f);
    }
    // A base of "wood.jpg" with no transparency map skips both maps below, while "wood.png" sends
    // both.
    if (TextureMayHaveAlpha(base) || !d.transparencyMap.empty()) {
      const std::int32_t cutout = target.NextId(0xFFFC);
      const bool fromTransparencyMap = !d.transparencyMap.empty();
      // An opacity of 0.7 gives an offset of about 0.3; MakeTexture2DCutout adds it to a
      // transparency map but subtracts it from inverted diffuse alpha.
      list.AddMap(a, cutout,
                  MakeTexture2DCutout(fromTransparencyMap ? d.transparencyMap : base, scale, c, 1.0f - d.opacity,
                                      cutout, fromTransparencyMap),
                  CutoutSlot, 1.0f);
      const std::int32_t variant = target.NextId(0xFFFD);
      // Reads the base texture's alpha even when the cutout above came from the transparency map.
      list.AddMap(a, variant, MakeTexture2DVariant(base, scale, c, variant), DiffuseAlphaSlot, 1.0f);
    }
    if (!d.specularColourMap.empty()) {
      const std::int32_t id = target.NextId(0xFFFF);
      list.AddMap(a, id, MakeTexture2D(d.specularColourMap, scale, c, false, id), SpecularColourSlot, 1.0f);
    }
    if (d.transparency > 0 || d.opacity < 1) {
      // The id is taken even when a transparent material sends no map for it.
      const std::int32_t id = target.NextId(0xFFFA);
      if (d.isTransparentMaterial != 1)
        list.AddMap(a, id, MakeTexture2DTransparency(base, scale, c, 1.0f - d.opacity, id), TransparencySlot, 1.0f);
    }
    if (!d.reflectionColourMap.empty()) {
      const std::int32_t id = target.NextId(0xFFF9);
      list.AddMap(a, id, MakeTexture2D(d.reflectionColourMap, scale, c, false, id), ReflectionColourSlot, 1.0f);
    }
    if (!d.filterColourMap.empty()) {
      const std::int32_t id = target.NextId(0xFFF6);
      list.AddMap(a, id, MakeTexture2D(d.filterColourMap, scale, c, projected, id), FilterColourSlot, 1.0f);
    }
  }
  // Runs for both branches above. It gets the local copy `d`, so the preview's switch to the
  // second uv set reaches the bump maps too.
  ExportBumpMaps(list, d, material, preview);
  return list;
}

void ExportBumpMaps(RecordList& list, const MaterialDescription& d,
                    const std::shared_ptr<Interface::Materials::Kiv>& material, bool preview) {
  // A second target is harmless to the numbering, because it holds no counter of its own.
  const MapTarget target(*material, preview);
  const std::int32_t a = target.Address();
  const bool c = d.isBackFace != 0;
  if (!d.bumpMap.empty()) {
    const std::int32_t id = target.NextId(0xFFFE);
    // A bump texture is bound with the plain bumpAmount, even if that is 0; only the noise below
    // is scaled up.
    list.AddMap(a, id, MakeTexture2D(d.bumpMap, d.textureScale, c, false, id), BumpSlot, d.bumpAmount);
  } else if (d.bumpAmount == 0 || std::isnan(d.bumpAmount)) {
    // NaN needs its own test since it never equals 0; without it, NaN would be sent as the
    // strength of a noise map.
    list.ClearMapSlot(a, BumpSlot);
  } else {
    const std::int32_t id = target.NextId(0xFFF7);
    list.AddMap(a, id, MakeBumpNoise(c, d.bumpNoiseSize, d.bumpNoiseKind, id), BumpSlot,
                d.bumpNoiseAmountScale * d.bumpAmount);
  }
  if (!d.reflectiveBumpMap.empty()) {
    const std::int32_t id = target.NextId(0xFFF8);
    list.AddMap(a, id, MakeTexture2D(d.reflectiveBumpMap, d.textureScale, c, false, id), ReflectiveBumpSlot, 1.0f);
  } else {
    list.ClearMapSlot(a, ReflectiveBumpSlot);
  }
}

}  // namespace Orvex
