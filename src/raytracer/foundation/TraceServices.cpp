#include "foundation/TraceServices.h"

#include <atomic>
#include <stdexcept>

namespace Orvex {
namespace {

std::atomic<TraceServices*> installed{nullptr};

// Out of the way, so that the look-up is small enough to inline on the hot paths.
[[noreturn, gnu::noinline, gnu::cold]] void NoTraceServices()
{
    throw std::logic_error("no trace services installed");
}

} // namespace

void SetTraceServices(TraceServices* services) { installed.store(services, std::memory_order_release); }

TraceServices& GetTraceServices()
{
    TraceServices* const services = installed.load(std::memory_order_acquire);
    if (services == nullptr) [[unlikely]]
        NoTraceServices();
    return *services;
}

} // namespace Orvex
