#include "CorvaneRubyExporter/ConnectionOpener.h"

#include "CorvaneRubyExporter/RendererLookup.h"
#include "interface/ProtocolErrors.h"

namespace CorvaneRubyExtension {

ConnectionOpener::ConnectionOpener(Orvex::RubyExporter& exporter, std::string hostVersion,
                                   std::optional<std::wstring> interfacePath)
    : exporter_(exporter), hostVersion_(std::move(hostVersion)), interfacePath_(std::move(interfacePath)) {}

void ConnectionOpener::Run(const Progress&) {
  try {
    const std::wstring executable = Orvex::FindRendererExecutable();
    started_ = Orvex::StartRendererProcess(executable, interfacePath_, hostVersion_);
    // A cancel that came before the pipe wait could hear it.
    if (cancelled) throw Orvex::UserCancelledException();
    exporter_.Connect(interfacePath_);
  } catch (const Orvex::ClientSupport::CorvaneMissingException& missing) {
    errorText_ = missing.what();
    cancelled = true;
  } catch (const Orvex::UserCancelledException&) {
    cancelled = true;
  } catch (const std::exception& failure) {
    errorText_ = failure.what();
    cancelled = true;
  } catch (...) {
    errorText_ = "Could not connect to Corvane";
    cancelled = true;
  }
}

void ConnectionOpener::Cancel() { (*exporter_.GetCancelSignal())(); }

}  // namespace CorvaneRubyExtension
