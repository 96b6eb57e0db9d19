/*
 * Finds built-in pictures by a linear scan of the generated resource table and passes a copy of
 * their bytes to the image decoder.
 */
#include "corvane/ProgramResources.h"

#include <vector>

#include "output/Image.h"

namespace Orvex {

std::optional<std::span<const unsigned char>> FindProgramResource(int id, const std::wstring& type) {
  for (const ProgramResource& resource : EmbeddedResources())
    if (resource.id == id && type == resource.type) return std::span(resource.bytes, resource.size);
  return std::nullopt;
}

bool LoadImageFromResource(Image& image, int id, const std::wstring& type) {
  const auto bytes = FindProgramResource(id, type);
  if (!bytes || bytes->empty()) return false;
  // The decoder takes a vector, so the bytes in the span are copied first.
  return image.LoadFromMemory(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

}  // namespace Orvex
