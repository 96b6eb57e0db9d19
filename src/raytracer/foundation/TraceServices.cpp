#include "foundation/TraceServices.h"

#include <atomic>
#include <stdexcept>

namespace Orvex {
namespace {

std::atomic<TraceServices*> installed{nullptr};

} // namespace

void SetTraceServices(TraceServices* services) { installed.store(services, std::memory_order_release); }

TraceServices& GetTraceServices()
{
    TraceServices* const services = installed.load(std::memory_order_acquire);
    if (services == nullptr)
        throw std::logic_error("no trace services installed");
    return *services;
}

} // namespace Orvex
