/*
 * Runs one connection attempt from start to outcome. It takes over the renderer a cancelled
 * attempt left behind or starts one, then blocks in the exporter's Connect while a ProcessEndWatch
 * stands by. The watch and the user both end that wait through the exporter's cancel signal, so
 * each arrives as the same UserCancelledException, and the watch is asked afterwards which it was.
 * Run turns every exception into `cancelled` and, for failures, an error text.
 */
#include "CorvaneRubyExporter/ConnectionOpener.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "CorvaneRubyExporter/ProcessEndWatch.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "foundation/Logstream.h"
#include "interface/ProtocolErrors.h"

namespace CorvaneRubyExtension {
namespace {

const char* const ConnectFailure = "Could not connect to Corvane";

// A renderer that an attempt started and gave up on before its socket answered: it goes on
// starting, so the next attempt waits for it instead of starting a second one beside it.
std::mutex StartingRendererLock;
// Guarded by StartingRendererLock and shared by all openers in the process.
std::optional<ClientProcess::ChildProcess> StartingRenderer;

// Without a renderer there is nothing to hand over, and one that is already kept stays in place.
void KeepStartingRenderer(std::optional<ClientProcess::ChildProcess>& renderer) {
  if (!renderer) return;
  const std::lock_guard<std::mutex> lock(StartingRendererLock);
  StartingRenderer = std::move(renderer);
  // A moved-from optional still holds a value, so the caller's must be emptied explicitly.
  renderer.reset();
}

// The kept renderer while it still runs.
std::optional<ClientProcess::ChildProcess> TakeStartingRenderer() {
  const std::lock_guard<std::mutex> lock(StartingRendererLock);
  // Emptying the slot under the lock gives the child to one attempt only.
  std::optional<ClientProcess::ChildProcess> renderer = std::exchange(StartingRenderer, std::nullopt);
  // A status means the process has ended; dropping it here makes Run start a new one.
  if (renderer && renderer->EndedStatus()) renderer.reset();
  return renderer;
}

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
    std::optional<ClientProcess::ChildProcess> renderer = TakeStartingRenderer();
    if (renderer)
      Orvex::GetLogstream() << "Waiting for the Corvane started before" << std::endl;
    else
      renderer = Orvex::StartRendererProcess(Orvex::FindRendererExecutable(), interfacePath_, hostVersion_);
    started_ = renderer.has_value();
    // A cancel that came before the pipe wait could hear it.
    if (cancelled) {
      KeepStartingRenderer(renderer);
      throw Orvex::UserCancelledException();
    }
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
  // Declared outside the try block so that the handler can still ask it why the wait ended.
  // Without a renderer there is no process to watch, only the signal and the limit.
  const ClientProcess::ProcessEndWatch watch(renderer ? std::optional<pid_t>(renderer->Pid()) : std::nullopt,
                                             exporter_.GetCancelSignal(), waitLimit_);
  try {
    exporter_.Connect(interfacePath_);
  } catch (const Orvex::UserCancelledException&) {
    if (watch.ProcessEnded()) {
      // A process end can only be reported when a pid was watched, so `renderer` holds a value
      // here.
      const std::optional<int> status = renderer->EndedStatus();
      Orvex::GetLogstream() << "Corvane ended with " << (status ? ClientProcess::DescribeEnd(*status) : "no status")
                            << " before its socket answered" << std::endl;
      // Leaves as a runtime_error, which Run records as the error text, instead of passing for a
      // user's cancel.
      throw std::runtime_error(ConnectFailure);
    }
    if (watch.TimedOut()) {
      Orvex::GetLogstream() << "Corvane's socket did not answer within " << waitLimit_->count() << " ms"
                            << std::endl;
      throw std::runtime_error(ConnectFailure);
    }
    // Neither the process end nor the limit ended the wait, so it was cancelled and the renderer
    // may still be starting.
    KeepStartingRenderer(renderer);
    throw;
  }
}

// Only fires the signal; `cancelled` is set by Run once the exception has reached it.
void ConnectionOpener::Cancel() { (*exporter_.GetCancelSignal())(); }

}  // namespace CorvaneRubyExtension
