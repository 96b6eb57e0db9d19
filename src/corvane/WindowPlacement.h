#pragma once
// The main frame's placement record as the profile value "window placement" keeps it: 44
// bytes, little-endian, and what restoring it at start-up applies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Orvex {

struct PlacementPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PlacementPoint&) const = default;
};

struct PlacementRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const PlacementRect&) const = default;
};

// Show states of the record.
namespace PlacementShow {
inline constexpr std::uint32_t Normal = 1;
inline constexpr std::uint32_t Minimized = 2;
inline constexpr std::uint32_t Maximized = 3;
}  // namespace PlacementShow

inline constexpr std::size_t WindowPlacementSize = 44;
inline constexpr std::wstring_view WindowPlacementEntry = L"window placement";

struct WindowPlacement {
  std::uint32_t length = WindowPlacementSize;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = PlacementShow::Normal;
  PlacementPoint minPosition;
  PlacementPoint maxPosition;
  PlacementRect normalPosition;
  bool operator==(const WindowPlacement&) const = default;
};

std::array<std::uint8_t, WindowPlacementSize> EncodeWindowPlacement(const WindowPlacement& placement);
// Nothing unless the bytes are exactly one record whose length field says 44.
std::optional<WindowPlacement> DecodeWindowPlacement(std::span<const std::uint8_t> bytes);

// Left not above right, top not above bottom.
PlacementRect NormalisedRect(PlacementRect rect);
// The common part; nothing when it has no area.
std::optional<PlacementRect> IntersectRects(const PlacementRect& a, const PlacementRect& b);

// What start-up applies: the stored record (when it decodes) over the current placement,
// its normal rectangle normalised and clipped to the virtual screen; nothing when that
// rectangle lies wholly outside.
std::optional<WindowPlacement> PlacementToRestore(const WindowPlacement& current,
                                                  const std::optional<std::vector<std::uint8_t>>& stored,
                                                  const PlacementRect& virtualScreen);

// The profile value "window placement" as stored, whatever its length.
std::optional<std::vector<std::uint8_t>> ReadStoredPlacement();
// Writes the 44-byte record; false when it could not be stored.
bool SaveWindowPlacement(const WindowPlacement& placement);

}  // namespace Orvex
