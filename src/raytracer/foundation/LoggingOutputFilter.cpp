/*
 * Sends a chunk of log text first to the listeners of a signal, then to the output device; copies
 * of a filter share one signal.
 */
#include "foundation/LoggingOutputFilter.h"

namespace Orvex::LogDetail {

LoggingOutputFilter::LoggingOutputFilter() : signal(std::make_shared<TextSignal>()) {}

void LoggingOutputFilter::Write(std::ostream& device, std::string_view chunk) const {
  (*signal)(std::string(chunk));
  device.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

boost::signals2::connection LoggingOutputFilter::Connect(const TextSignal::slot_type& slot) const {
  return signal->connect(slot);
}

}  // namespace Orvex::LogDetail
