#pragma once
// Process-wide options that the command line sets once at start-up, before any other
// thread exists, and that engine code reads from then on.
#include <string>

namespace Orvex {

// Suffix of the pipe name and prefix of the per-instance files and folders; empty for
// the main instance.
const std::wstring& InstanceName();
void AppendToInstanceName(const std::wstring& text);

// Sky lights are built without their specular part while this is set.
bool DisableSkySpecular();
void SetDisableSkySpecular();

struct GlobalOptionFlags {
  bool banding = false;      // the alternative global-illumination technique
  bool diagnostics = false;  // the "Diagnostics" submenu
  bool elements = false;     // the "&Element" submenu and render-element samples

  bool operator==(const GlobalOptionFlags&) const = default;
};

GlobalOptionFlags GetGlobalOptionFlags();
void SetGlobalOptionFlags(const GlobalOptionFlags& flags);

}  // namespace Orvex
