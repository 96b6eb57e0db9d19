/*
 * Owns the GI buffer through a function-local static that the getter, the setter and the cache
 * query all reach.
 */
#include "renderer/GlobalIllumination.h"

namespace Orvex {

namespace {

std::unique_ptr<GIBuffer>& Buffer()
{
    static std::unique_ptr<GIBuffer> buffer;
    return buffer;
}

} // namespace

GIBuffer* GetGlobalIllumination()
{
    return Buffer().get();
}

void SetGlobalIllumination(std::unique_ptr<GIBuffer> buffer)
{
    // Passing in the held buffer again would make two owners; release keeps the argument from
    // deleting it.
    if (buffer.get() != Buffer().get())
        Buffer() = std::move(buffer);
    else
        (void)buffer.release();
}

bool HasGICache()
{
    const GIBuffer* const buffer = GetGlobalIllumination();
    return buffer != nullptr && buffer->HasLightCutCache();
}

} // namespace Orvex
