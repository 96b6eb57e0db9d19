/*
 * Keeps a single process-wide save request: a new request overwrites one not yet cleared, and
 * clearing restores the defaults.
 */
#include "scene/PendingImageSave.h"

namespace Orvex {

namespace {

PendingImageSave& GetSave()
{
    static PendingImageSave save;
    return save;
}

} // namespace

void RequestImageSave(const std::wstring& path, bool alpha, bool exitAfterSave)
{
    GetSave() = {true, path, alpha, exitAfterSave};
}

const PendingImageSave& GetPendingImageSave()
{
    return GetSave();
}

void ClearPendingImageSave()
{
    GetSave() = {};
}

} // namespace Orvex
