/*
 * Converts the placement record to and from its 44 stored bytes and works out which placement a
 * restore should use. Encoding and decoding run through a small writer and reader that must list
 * the fields in the same order. PlacementToRestore decodes the stored bytes, then normalises and
 * clips the rectangle; the profile functions only move the bytes.
 */
#include "corvane/WindowPlacement.h"

#include <algorithm>
#include <utility>

#include "corvane/ProfileValues.h"

namespace Orvex {
namespace {

class RecordWriter {
 public:
  explicit RecordWriter(std::array<std::uint8_t, WindowPlacementSize>& bytes) : bytes_(bytes) {}
  RecordWriter& operator<<(std::uint32_t value) {
    // Lowest byte first whatever the host's byte order: 44 becomes 2C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes_[at_++] = static_cast<std::uint8_t>(value >> shift);
    return *this;
  }
  RecordWriter& operator<<(std::int32_t value) { return *this << static_cast<std::uint32_t>(value); }

 private:
  std::array<std::uint8_t, WindowPlacementSize>& bytes_;
  std::size_t at_ = 0;
};

class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  RecordReader& operator>>(std::uint32_t& value) {
    value = 0;
    // There is no bounds check here, so the caller must supply four bytes for each value read.
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{bytes_[at_++]} << shift;
    return *this;
  }
  RecordReader& operator>>(std::int32_t& value) {
    std::uint32_t bits = 0;
    *this >> bits;
    // Negative coordinates survive the round trip: -7 is stored as F9 FF FF FF and converts back
    // to -7.
    value = static_cast<std::int32_t>(bits);
    return *this;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::array<std::uint8_t, WindowPlacementSize> EncodeWindowPlacement(const WindowPlacement& placement) {
  std::array<std::uint8_t, WindowPlacementSize> bytes{};
  const PlacementRect& normal = placement.normalPosition;
  // Eleven four-byte fields fill the 44 bytes exactly; another field would need a larger
  // WindowPlacementSize.
  RecordWriter(bytes) << placement.length << placement.flags << placement.showCmd << placement.minPosition.x
                      << placement.minPosition.y << placement.maxPosition.x << placement.maxPosition.y << normal.left
                      << normal.top << normal.right << normal.bottom;
  return bytes;
}

std::optional<WindowPlacement> DecodeWindowPlacement(std::span<const std::uint8_t> bytes) {
  // Checked before reading, as the reader indexes the span unchecked.
  if (bytes.size() != WindowPlacementSize) return std::nullopt;
  WindowPlacement placement;
  PlacementRect& normal = placement.normalPosition;
  RecordReader(bytes) >> placement.length >> placement.flags >> placement.showCmd >> placement.minPosition.x >>
      placement.minPosition.y >> placement.maxPosition.x >> placement.maxPosition.y >> normal.left >> normal.top >>
      normal.right >> normal.bottom;
  // The system refuses to apply a record with any other length.
  if (placement.length != WindowPlacementSize) return std::nullopt;
  return placement;
}

PlacementRect NormalisedRect(PlacementRect rect) {
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  return rect;
}

std::optional<PlacementRect> IntersectRects(const PlacementRect& a, const PlacementRect& b) {
  const PlacementRect common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                             std::min(a.bottom, b.bottom)};
  // Rectangles that merely touch share nothing: right edge 100 against left edge 100 gives left ==
  // right.
  if (common.left >= common.right || common.top >= common.bottom) return std::nullopt;
  return common;
}

std::optional<WindowPlacement> PlacementToRestore(const WindowPlacement& current,
                                                  const std::optional<std::vector<std::uint8_t>>& stored,
                                                  const PlacementRect& virtualScreen) {
  std::optional<WindowPlacement> decoded = stored ? DecodeWindowPlacement(*stored) : std::nullopt;
  // A missing or undecodable record falls back to the current placement, which is clipped just the
  // same.
  WindowPlacement placement = decoded ? *decoded : current;
  // Normalising comes first, because a swapped rectangle would look empty to the intersection. On
  // a screen 0 to 800 wide, a stored 900 to 100 becomes 100 to 900 and is then clipped to 100 to
  // 800.
  const auto visible = IntersectRects(NormalisedRect(placement.normalPosition), virtualScreen);
  if (!visible) return std::nullopt;
  placement.normalPosition = *visible;
  return placement;
}

std::optional<std::vector<std::uint8_t>> ReadStoredPlacement() { return GetProfileBinary(WindowPlacementEntry); }

bool SaveWindowPlacement(const WindowPlacement& placement) {
  return WriteProfileBinary(WindowPlacementEntry, EncodeWindowPlacement(placement));
}

}  // namespace Orvex
