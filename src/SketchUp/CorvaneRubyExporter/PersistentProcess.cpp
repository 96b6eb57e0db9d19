#include "CorvaneRubyExporter/PersistentProcess.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "CorvaneRubyExporter/PipeClient.h"
#include "CorvaneRubyExporter/ProcessEndWatch.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "CorvaneRubyExporter/WithoutRubyLock.h"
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
  const std::wstring executable = Orvex::FindRendererExecutable();
  const std::wstring folder = platform::Utf8ToWide(Orvex::NativePath(executable).parent_path().string());
  if (!platformSupport_.StartProcess(executable, PreviewRendererArguments(executable, instanceName_), folder))
    throw Orvex::OrvexIOException();
  OpenPipe();
  // Set before the receive thread runs, so that a renderer that goes at once leaves it clear.
  connected_ = true;
  try {
    remote_ = std::make_shared<Orvex::RemoteInterface>(pipe_, *this);
  } catch (...) {
    ReleaseConnection();
    throw;
  }
}

void PersistentProcess::OpenPipe() {
  // A renderer that neither ends nor opens its socket in time is given up.
  const ClientProcess::ProcessEndWatch watch(platformSupport_.Info()->process->Pid(), cancelSignal_, PipeWaitLimit);
  try {
    // Other Ruby threads run while the renderer starts.
    CorvaneRubyExtension::WithoutRubyLock(
        [this] { pipe_ = Orvex::OpenClientPipe(cancelSignal_, instanceName_, std::nullopt); },
        [this] { (*cancelSignal_)(); });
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
