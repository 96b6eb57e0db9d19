#pragma once

#include <string>

namespace Orvex {

// The image the finish step of a render saves (SaveImageAs).
struct PendingImageSave {
    bool pending = false;
    std::wstring path;
    bool alpha = false;
    bool exitAfterSave = false;
};

void RequestImageSave(const std::wstring& path, bool alpha, bool exitAfterSave);
const PendingImageSave& GetPendingImageSave();
// After the save: nothing pending.
void ClearPendingImageSave();

} // namespace Orvex
