#include "CorvaneRubyExporter/ConnectionOpener.h"

#include <stdexcept>

#include "CorvaneRubyExporter/ProcessEndWatch.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "foundation/Logstream.h"
#include "interface/ProtocolErrors.h"

namespace CorvaneRubyExtension {
namespace {

const char* const ConnectFailure = "Could not connect to Corvane";

}  // namespace

ConnectionOpener::ConnectionOpener(Orvex::RubyExporter& exporter, std::string hostVersion,
                                   std::optional<std::wstring> interfacePath,
                                   std::optional<std::chrono::milliseconds> waitLimit)
    : exporter_(exporter),
      hostVersion_(std::move(hostVersion)),
      interfacePath_(std::move(interfacePath)),
      waitLimit_(waitLimit) {}

void ConnectionOpener::Run(const Progress&) {
  try {
    const std::wstring executable = Orvex::FindRendererExecutable();
    std::optional<ClientProcess::ChildProcess> renderer =
        Orvex::StartRendererProcess(executable, interfacePath_, hostVersion_);
    started_ = renderer.has_value();
    // A cancel that came before the pipe wait could hear it.
    if (cancelled) throw Orvex::UserCancelledException();
    Connect(renderer);
  } catch (const Orvex::ClientSupport::CorvaneMissingException& missing) {
    errorText_ = missing.what();
    cancelled = true;
  } catch (const Orvex::UserCancelledException&) {
    cancelled = true;
  } catch (const std::exception& failure) {
    errorText_ = failure.what();
    cancelled = true;
  } catch (...) {
    errorText_ = ConnectFailure;
    cancelled = true;
  }
}

void ConnectionOpener::Connect(std::optional<ClientProcess::ChildProcess>& renderer) {
  const ClientProcess::ProcessEndWatch watch(renderer ? std::optional<pid_t>(renderer->Pid()) : std::nullopt,
                                             exporter_.GetCancelSignal(), waitLimit_);
  try {
    exporter_.Connect(interfacePath_);
  } catch (const Orvex::UserCancelledException&) {
    if (watch.ProcessEnded()) {
      const std::optional<int> status = renderer->EndedStatus();
      Orvex::GetLogstream() << "Corvane ended with " << (status ? ClientProcess::DescribeEnd(*status) : "no status")
                            << " before its socket answered" << std::endl;
      throw std::runtime_error(ConnectFailure);
    }
    if (watch.TimedOut()) {
      Orvex::GetLogstream() << "Corvane's socket did not answer within " << waitLimit_->count() << " ms"
                            << std::endl;
      throw std::runtime_error(ConnectFailure);
    }
    throw;
  }
}

void ConnectionOpener::Cancel() { (*exporter_.GetCancelSignal())(); }

}  // namespace CorvaneRubyExtension
