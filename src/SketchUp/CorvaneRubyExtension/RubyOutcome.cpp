/*
 * Picks the CVIOError text after a failed send by asking whether the exporter is still connected.
 */
#include "CorvaneRubyExtension/RubyOutcome.h"

namespace CorvaneRubyExtension {

RubyOutcome RaiseExporterError(const Orvex::RubyExporter& exporter, const std::string& message) {
  return MakeRubyError("CVIOError", exporter.IsConnected() ? message : "Connection lost");
}

}  // namespace CorvaneRubyExtension
