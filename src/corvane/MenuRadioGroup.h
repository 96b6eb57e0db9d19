#pragma once
// Menu items that behave as one radio group: at most one of them carries a check.
#include <cstdint>
#include <vector>

#include "corvane/AppWindows.h"

namespace Orvex {

struct MenuRadioGroup {
  std::vector<std::int32_t> ids;

  void UncheckAll(AppWindows& windows) const {
    for (const std::int32_t id : ids) windows.CheckMenuItem(id, false);
  }
  void Check(AppWindows& windows, std::int32_t id) const {
    UncheckAll(windows);
    windows.CheckMenuItem(id, true);
  }
};

}  // namespace Orvex
