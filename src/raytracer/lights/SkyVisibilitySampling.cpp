/*
 * Keeps one maker function in an atomic pointer, null until installed, which is read whenever a
 * sky sample container is built.
 */
#include "lights/SkyVisibilitySampling.h"

#include <atomic>

namespace Orvex {

namespace {
std::atomic<SkyVisibilitySamplerMaker> installedMaker{nullptr};
}  // namespace

void InstallSkyVisibilitySamplerMaker(SkyVisibilitySamplerMaker maker)
{
    installedMaker.store(maker);
}

SkyVisibilitySamplerMaker GetSkyVisibilitySamplerMaker()
{
    return installedMaker.load(std::memory_order_acquire);
}

}  // namespace Orvex
