#include "renderer/GlobalIllumination.h"

namespace Orvex {

namespace {

GIBufferMaker& Maker()
{
    static GIBufferMaker maker;
    return maker;
}

std::unique_ptr<GIBuffer>& Buffer()
{
    static std::unique_ptr<GIBuffer> buffer;
    return buffer;
}

} // namespace

void SetGIBufferMaker(GIBufferMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<GIBuffer> MakeGIBuffer(Scene& scene, bool finalGather)
{
    return Maker() ? Maker()(scene, finalGather) : nullptr;
}

GIBuffer* GetGlobalIllumination()
{
    return Buffer().get();
}

void SetGlobalIllumination(std::unique_ptr<GIBuffer> buffer)
{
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
