#pragma once
// Render options. The renderer keeps whole copies of several of them and compares a repeated
// message with the copy in force, hence their equality.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "interface/ProtocolErrors.h"
#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/WriteCheck.h"

namespace Orvex::Interface {

// The pixel reconstruction filter.
class Filter : public Subclass<Filter> {
 public:
  // 0 box, 1 triangle, 2 Gaussian, 3 Mitchell.
  std::int32_t filterType = 0;
  // Width in pixels.
  float filterSize = 1.0f;
};

template <class Io>
void Fields(Io& io, Filter& m) {
  io(m.filterType, m.filterSize);
}

class ExposureControl : public Subclass<ExposureControl> {
 public:
  bool toneMappingEnabled = false;
  float exposure = 0;
  // The next two are 4-byte flags on the wire.
  std::int32_t affectsBackground = 1;
  std::int32_t autoExposureEnabled = 0;
  // Kelvin.
  float whitePointCCT = 6504.0f;
  // 1 the better tone mapper, others the simple one.
  std::int32_t toneMapperType = 1;
  float middleGrey = 0.18f;
  float saturation = 0;
  float contrast = 1.0f;

 private:
  static auto Tie(const ExposureControl& m) {
    return std::tie(m.toneMappingEnabled, m.exposure, m.affectsBackground, m.autoExposureEnabled, m.whitePointCCT,
                    m.toneMapperType, m.middleGrey, m.saturation, m.contrast);
  }

  friend bool operator==(const ExposureControl& l, const ExposureControl& r) { return Tie(l) == Tie(r); }
};

template <class Io>
void Fields(Io& io, ExposureControl& m) {
  io(m.toneMappingEnabled, m.exposure, m.affectsBackground, m.autoExposureEnabled, m.whitePointCCT, m.toneMapperType,
     m.middleGrey, m.saturation, m.contrast);
}

class ImageOptions : public Subclass<ImageOptions> {
 public:
  friend bool operator==(const ImageOptions& l, const ImageOptions& r) {
    return l.width == r.width && l.height == r.height && l.outputPath == r.outputPath;
  }

  std::uint16_t width = 720;
  std::uint16_t height = 405;
  std::wstring outputPath;
};

template <class Io>
void Fields(Io& io, ImageOptions& m) {
  io(m.width, m.height, m.outputPath);
}

class ElementOptions : public Subclass<ElementOptions> {
 public:
  friend bool operator==(const ElementOptions& l, const ElementOptions& r) { return l.elements == r.elements; }

  std::uint64_t elements = 1;
};

template <class Io>
void Fields(Io& io, ElementOptions& m) {
  io(m.elements);
}

class GIOptions : public Subclass<GIOptions> {
 public:
  explicit GIOptions(std::optional<float> giClamping_ = std::nullopt) : giClamping(std::move(giClamping_)) {}

  bool gIEnabled = false;
  bool finalGatherOff = false;
  // A change only rebuilds the light cuts.
  std::int32_t numPhotons = 100;
  // A change rebuilds the GI buffer.
  std::int32_t numPhotonPaths = 10000;
  std::int32_t giSubsampling = 4;
  std::optional<float> giClamping;

 private:
  static auto Tie(const GIOptions& m) {
    return std::tie(m.gIEnabled, m.finalGatherOff, m.numPhotons, m.numPhotonPaths, m.giSubsampling, m.giClamping);
  }

  friend bool operator==(const GIOptions& l, const GIOptions& r) { return Tie(l) == Tie(r); }
};

template <class Io>
void Fields(Io& io, GIOptions& m) {
  io(m.gIEnabled, m.finalGatherOff, m.numPhotons, m.numPhotonPaths, m.giSubsampling, m.giClamping);
}

// Global ambient occlusion, for materials without settings of their own.
class OcclusionOptions : public Subclass<OcclusionOptions> {
 public:
  friend bool operator==(const OcclusionOptions& l, const OcclusionOptions& r) {
    return l.samples == r.samples && l.maxDistance == r.maxDistance && l.factor == r.factor;
  }

  // 0 is off.
  std::uint16_t samples = 0;
  float maxDistance = 0;
  float factor = 1.0f;
};

template <class Io>
void Fields(Io& io, OcclusionOptions& m) {
  io(m.samples, m.maxDistance, m.factor);
}

// The tracing budget.
class TraceOptions : public Subclass<TraceOptions> {
 public:
  // The threshold the renderer's settings start from.
  TraceOptions() : TraceOptions(Colour{0.05f, 0.05f, 0.05f, 0.05f}) {}
  explicit TraceOptions(const Colour& contrastThreshold_) : contrastThreshold(contrastThreshold_) {}

  std::int32_t rayDepth = 10;
  // Start distance of new rays.
  float rayBias = 0;
  float minSamples = 1.0f;
  float maxSamples = 1.0f;
  // Per-channel refinement threshold.
  Colour contrastThreshold;
  float glossySamplesMultiplier = 1.0f;
  bool autoUpdate = true;
  bool tiled = true;
  // 0 automatic limit, 1 no limit, 2 meltAllocation MiB.
  std::int32_t sampleMemoryMode = 0;
  std::int32_t meltAllocation = 0;
  bool facingDecidesInside = true;
  bool alwaysRetrace = false;

 private:
  static auto Tie(const TraceOptions& m) {
    return std::tie(m.rayDepth, m.rayBias, m.minSamples, m.maxSamples, m.contrastThreshold, m.glossySamplesMultiplier,
                    m.autoUpdate, m.tiled, m.sampleMemoryMode, m.meltAllocation, m.facingDecidesInside,
                    m.alwaysRetrace);
  }

  friend bool operator==(const TraceOptions& l, const TraceOptions& r) { return Tie(l) == Tie(r); }
};

template <class Io>
void Fields(Io& io, TraceOptions& m) {
  io(m.rayDepth, m.rayBias, m.minSamples, m.maxSamples, m.contrastThreshold, m.glossySamplesMultiplier, m.autoUpdate,
     m.tiled, m.sampleMemoryMode, m.meltAllocation, m.facingDecidesInside, m.alwaysRetrace);
}

// The display colour correction. The message holds every kind's values; only those of its
// kind cross the wire.
class ColourOptions : public Subclass<ColourOptions> {
 public:
  static constexpr std::uint32_t DefaultKind = 0;
  static constexpr std::uint32_t GammaKind = 1;
  static constexpr std::uint32_t LutKind = 2;

  std::uint32_t kind = DefaultKind;
  float inputGamma = 1.0f;
  float outputGamma = 1.0f;
  float displayGamma = 1.0f;
  std::wstring lutFile;
};

inline constexpr const char* InvalidColourCorrectionType = "Invalid colour correction type";

// Only kinds 0, 1 and 2 exist.
inline void CheckWritable(const ColourOptions& m) {
  if (m.kind > ColourOptions::LutKind) throw StreamDesync(InvalidColourCorrectionType);
}

template <class Io>
void Fields(Io& io, ColourOptions& m) {
  if constexpr (!Io::reading) CheckWritable(m);
  io(m.kind);
  switch (m.kind) {
    case ColourOptions::DefaultKind:
      break;
    case ColourOptions::GammaKind:
      io(m.inputGamma, m.outputGamma, m.displayGamma);
      break;
    case ColourOptions::LutKind:
      io(m.lutFile);
      break;
    default:
      throw StreamDesync(InvalidColourCorrectionType);
  }
}

}  // namespace Orvex::Interface
