#pragma once
// The failure mappings that the method bodies share. A body runs under RubyMethod
// (CorvaneRubyExporter/RubyBoundary.h), which raises the outcome's error once every native
// object of the body is gone.
#include <ruby.h>

#include <memory>
#include <string>
#include <type_traits>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExporter/RubyExporter.h"

namespace CorvaneRubyExtension {

// CVIOError: "Connection lost" when the exporter is no longer connected, else `message`.
RubyOutcome RaiseExporterError(const Orvex::RubyExporter& exporter, const std::string& message);

// The common body of a sending method: `work` returns the method's value (or its outcome); a
// pipe failure gives CVIOError and any other native failure CVUnknownException, both with
// `message`. The interpreter's own jumps pass on.
template <class Work>
RubyOutcome SendingBody(const char* message, Work&& work) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Work&>, RubyOutcome>)
      return work();
    else
      return RubyOutcome::FromValue(work());
  } catch (const Orvex::OrvexIOException&) {
    return MakeRubyError("CVIOError", message);
  } catch (const RubyJump&) {
    throw;
  } catch (...) {
    return MakeRubyError("CVUnknownException", message);
  }
}

// Builds a record of type Record, lets `fill` set its fields and sends it through the
// exporter, all inside SendingBody's failure mapping.
template <class Record, class Fill>
RubyOutcome SendRecord(const char* message, Fill&& fill) {
  return SendingBody(message, [&] {
    auto record = std::make_shared<Record>();
    fill(*record);
    Orvex::GetExporter().Send(record);
    return Qnil;
  });
}

}  // namespace CorvaneRubyExtension
