#pragma once
// The pictures built into the program file, found by resource id and type ("JPG", "PNG").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class Image;

namespace Orvex {

namespace ResourceId {
enum : int {
  ProgramIcon = 128,               // PNG, 32 x 32
  SplashPicture = 133,             // JPG, 720 x 405
  CloseButton = 134,               // PNG, 27 x 27, plain look
  DontShowAgain = 135,             // PNG, 205 x 28, unticked
  CloseButtonPressed = 136,        // PNG, 27 x 27
  CloseButtonHover = 137,          // PNG, 27 x 27
  DontShowAgainTicked = 138,       // PNG, 205 x 28
  DontShowAgainTickedHover = 139,  // PNG, 205 x 28
};
}

struct ProgramResource {
  int id;
  const wchar_t* type;
  const unsigned char* bytes;
  std::size_t size;
};

// Every built-in resource; the build generates this from the files under resources/.
std::span<const ProgramResource> EmbeddedResources();

// The bytes of the resource with this id and type; none when there is no such resource.
std::optional<std::span<const unsigned char>> FindProgramResource(int id, const std::wstring& type);

// Decodes the resource into `image` as Image::LoadFromMemory does; false when the resource is
// missing, empty or does not decode.
bool LoadImageFromResource(Image& image, int id, const std::wstring& type);

}  // namespace Orvex
