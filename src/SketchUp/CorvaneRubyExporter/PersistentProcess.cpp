#include "CorvaneRubyExporter/PersistentProcess.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>

#include "CorvaneRubyExporter/PipeClient.h"
#include "CorvaneRubyExporter/ProcessEndWatch.h"
#include "CorvaneRubyExporter/ProgressTask.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "CorvaneRubyExporter/RubyWaits.h"
#include "CorvaneRubyExtension/ExtensionTemporaryFolder.h"
#include "corvane/AppFolders.h"
#include "interface/ProtocolErrors.h"
#include "platform/Utf.h"

namespace Vexmod {
namespace {

// Shared by every preview object of the process.
int PreviewCounter = 0;

constexpr int PreviewNameCount = 10;
constexpr std::chrono::seconds PipeWaitLimit{60};

unsigned HostProcessId() { return static_cast<unsigned>(::getpid()); }

// Opens the pipe of a started preview renderer on a worker thread, while other Ruby threads run.
class PipeOpening final : public Orvex::IProgressTask {
 public:
  PipeOpening(std::shared_ptr<PersistentProcess::CancelSignal> cancelSignal, const std::wstring& instanceName)
      : cancelSignal_(std::move(cancelSignal)), instanceName_(instanceName) {}

  void Run(const Progress&) override {
    try {
      pipe_ = Orvex::OpenClientPipe(cancelSignal_, instanceName_, std::nullopt);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  void Cancel() override { (*cancelSignal_)(); }

  // The pipe, or what opening it threw.
  std::shared_ptr<Orvex::NamedPipeIO> Pipe() const {
    if (failure_) std::rethrow_exception(failure_);
    return pipe_;
  }

 private:
  const std::shared_ptr<PersistentProcess::CancelSignal> cancelSignal_;
  const std::wstring& instanceName_;
  std::shared_ptr<Orvex::NamedPipeIO> pipe_;
  std::exception_ptr failure_;
};

}  // namespace

std::wstring PreviewInstanceName() { return L"zevovovor_" + std::to_wstring(HostProcessId()); }

std::vector<std::wstring> PreviewRendererArguments(const std::wstring& executable, const std::wstring& instanceName) {
  return {executable, L"--noui", L"--disableskyspec", L"--instance-name", instanceName};
}

PersistentProcess::PersistentProcess() : instanceName_(PreviewInstanceName()) {}

PersistentProcess::~PersistentProcess() {
  if (remote_) {
    try {
      remote_->Flush();
      remote_->FlushOutput();
    } catch (const std::exception&) {
      // The renderer has gone; it is stopped all the same.
    }
  }
  if (pipe_) pipe_->Cancel();
  ReleaseConnection();
  platformSupport_.StopProcess();
}

void PersistentProcess::Start() {
  ReleaseConnection();
  // A renderer this object can no longer reach would otherwise stay hidden for good.
  platformSupport_.StopProcess();
  // A socket path that cannot be used fails here, before a renderer is started for it.
  Orvex::PipeSocketPath(instanceName_);
  const std::wstring executable = Orvex::FindRendererExecutable();
  const std::wstring folder = platform::Utf8ToWide(Orvex::NativePath(executable).parent_path().string());
  if (!platformSupport_.StartProcess(executable, PreviewRendererArguments(executable, instanceName_), folder))
    throw Orvex::OrvexIOException();
  try {
    OpenPipe();
    // Set before the receive thread runs, so that a renderer that goes at once leaves it clear.
    connected_ = true;
    remote_ = std::make_shared<Orvex::RemoteInterface>(pipe_, *this);
  } catch (...) {
    // Also for an interrupt of the wait: a renderer nobody talks to is not left behind.
    ReleaseConnection();
    CorvaneRubyExtension::RunQuietlyWithoutRubyLock([this] { platformSupport_.StopProcess(); });
    throw;
  }
}

void PersistentProcess::OpenPipe() {
  // A renderer that neither ends nor opens its socket in time is given up.
  const ClientProcess::ProcessEndWatch watch(platformSupport_.Info()->process->Pid(), cancelSignal_, PipeWaitLimit);
  PipeOpening opening(cancelSignal_, instanceName_);
  CorvaneRubyExtension::RunTaskWithoutDialog(opening, "Corvane material preview");
  try {
    pipe_ = opening.Pipe();
  } catch (const Orvex::UserCancelledException&) {
    if (watch.ProcessEnded() || watch.TimedOut()) throw Orvex::OrvexIOException();
    throw;
  }
}

Orvex::RemoteInterface& PersistentProcess::GetRemoteInterface() {
  if (!connected_) Start();
  return *remote_;
}

std::wstring PersistentProcess::NextPreviewFileName() {
  PreviewCounter = (PreviewCounter + 1) % PreviewNameCount;
  // In the extension's private folder: a name others can predict must not be one they can take.
  const std::filesystem::path folder = CorvaneRubyExtension::ExtensionTemporaryFolder();
  previewFileName_ = platform::Utf8ToWide(folder.string()) + L"/cvm" + std::to_wstring(HostProcessId()) + L"v" +
                     std::to_wstring(PreviewCounter) + L".tmp.jpg";
  return previewFileName_;
}

void PersistentProcess::ReleaseConnection() {
  remote_.reset();
  pipe_.reset();
  connected_ = false;
}

void PersistentProcess::ConnectionEnded(bool) { connected_ = false; }

}  // namespace Vexmod
