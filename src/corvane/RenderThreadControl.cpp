/*
 * Gives the render thread a factory for its region renderer and links the application's listeners
 * to the thread's signals.
 */
#include "corvane/RenderThreadControl.h"

#include <algorithm>
#include <limits>

namespace Orvex {

RenderThreadControl::RenderThreadControl()
    : thread_([this](ProgressReporter& progress) {
        auto made = std::make_unique<RegionRenderer>(&progress);
        // Noted before the return hands ownership to the thread; the class's direct calls to the
        // renderer go through this pointer.
        regionRenderer_ = made.get();
        return made;
      }) {}

std::vector<boost::signals2::scoped_connection> RenderThreadControl::Connect(const RenderListeners& listeners) {
  // The caller owns the connections: destroying an entry disconnects its listener, so the vector
  // has to be kept for as long as the listeners should be called.
  std::vector<boost::signals2::scoped_connection> connections;
  connections.emplace_back(thread_.ConnectDisplayUpdate(listeners.displayUpdate));
  connections.emplace_back(thread_.ConnectError(listeners.error));
  connections.emplace_back(thread_.ConnectStatusText(listeners.statusText));
  connections.emplace_back(thread_.ConnectFullyTraced(listeners.fullyTraced));
  connections.emplace_back(thread_.ConnectRenderStarted(listeners.renderStarted));
  connections.emplace_back(thread_.ConnectRenderFinished(listeners.renderFinished));
  connections.emplace_back(thread_.ConnectLoopEnded(listeners.loopEnded));
  return connections;
}

void RenderThreadControl::SetSampleMemoryLimit(std::uint32_t megabytes) {
  // The option takes any 32-bit count; beyond the render side's range it means no less.
  thread_.SetSampleMemoryLimit(static_cast<std::int32_t>(
      std::min<std::uint32_t>(megabytes, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))));
}

}  // namespace Orvex
