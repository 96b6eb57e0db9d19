/*
 * Looks up the display name of a memory category by its position in a fixed table.
 */
#include "foundation/MemoryCategories.h"

#include <array>

namespace Orvex {

// The table is built on the first call and lives until exit, so the returned reference stays valid
// in between.
const std::string& GetMemoryCategoryName(std::size_t index) {
  static const std::array<std::string, MemoryCategoryCount> names = {
      "reflection ray memory",
      "shadow ray memory",
      "occlusion ray memory",
      "photon ray memory",
      "framebuffer sample memory",
      "kiv material sample memory",
      "background sample memory",
      "colour sample memory",
      "point light sample memory",
      "directional light sample memory",
      "spot light sample memory",
      "sky light sample memory",
      "virtual light sample memory",
      "shadow sample memory",
      "photon sample memory",
      "cutout sample memory",
      "lightcut memory",
      "lightcut builder memory",
      "framebuffer pointer to pixel",
      "pixel sample memory",
      "pixel sample pointer to framebuffer samples",
      "linear sample memory",
      "shader FBS pointer memory",
  };
  // The index is not checked; 22 is the last valid one.
  return names[index];
}

}  // namespace Orvex
