#pragma once
// The messages other threads post to the application's main thread, by their numbers.
#include <cstdint>

namespace Orvex {

inline constexpr std::uint32_t AppMessageBase = 0x8000;

enum class AppThreadMessage : std::uint32_t {
  ServerStatus = AppMessageBase + 1,
  ProgressText = AppMessageBase + 2,
  Quit = AppMessageBase + 4,
  Redraw = AppMessageBase + 5,
  OverlayReady = AppMessageBase + 6,
  SplashDone = AppMessageBase + 7,
  DisplayUpdate = AppMessageBase + 8,
  RenderBusy = AppMessageBase + 9,
  RenderIdle = AppMessageBase + 10,
};

}  // namespace Orvex
