#pragma once
// Keeping the machine awake while a render runs. The desktop's own power policy decides on
// this system, so the request does nothing and reports success.
namespace platform {

inline bool KeepSystemAwake(bool /*awake*/) { return true; }

}  // namespace platform
