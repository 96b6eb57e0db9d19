#include "CorvaneRubyExporter/PersistentProcess.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <thread>

#include "CorvaneRubyExporter/PipeClient.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "corvane/AppFolders.h"
#include "interface/ProtocolErrors.h"
#include "platform/Utf.h"

namespace Vexmod {
namespace {

// Shared by every preview object of the process.
int PreviewCounter = 0;

constexpr int PreviewNameCount = 10;
// A renderer that neither ends nor opens its pipe in this time is given up.
constexpr std::chrono::seconds PipeWaitLimit{60};

unsigned HostProcessId() { return static_cast<unsigned>(::getpid()); }

// Fires the cancel signal when the started renderer ends (or the wait limit passes) before
// it is stopped: the pipe's wait for its server would otherwise never end.
class ProcessEndWatch {
 public:
  ProcessEndWatch(pid_t pid, std::shared_ptr<PersistentProcess::CancelSignal> signal)
      : pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))),
        stop_(::eventfd(0, EFD_CLOEXEC)),
        signal_(std::move(signal)) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~ProcessEndWatch() {
    const std::uint64_t one = 1;
    if (stop_ >= 0 && ::write(stop_, &one, sizeof one) < 0) {
      // Nothing else can end the watch: the thread ends with its wait limit.
    }
    thread_.join();
    if (pidfd_ >= 0) ::close(pidfd_);
    if (stop_ >= 0) ::close(stop_);
  }
  ProcessEndWatch(const ProcessEndWatch&) = delete;
  ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

  bool Fired() const { return fired_; }

 private:
  void Watch() {
    pollfd watched[2] = {{pidfd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + PipeWaitLimit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int ready = left.count() > 0 ? ::poll(watched, 2, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (watched[1].revents & POLLIN)) return;
      fired_ = true;
      (*signal_)();
      return;
    }
  }

  const int pidfd_;
  const int stop_;
  const std::shared_ptr<PersistentProcess::CancelSignal> signal_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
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
  const ProcessEndWatch watch(platformSupport_.Info()->process->Pid(), cancelSignal_);
  try {
    pipe_ = Orvex::OpenClientPipe(cancelSignal_, instanceName_, std::nullopt);
  } catch (const Orvex::UserCancelledException&) {
    if (watch.Fired()) throw Orvex::OrvexIOException();
    throw;
  }
}

Orvex::RemoteInterface& PersistentProcess::GetRemoteInterface() {
  if (!connected_) Start();
  return *remote_;
}

std::wstring PersistentProcess::NextPreviewFileName() {
  PreviewCounter = (PreviewCounter + 1) % PreviewNameCount;
  previewFileName_ = Orvex::GetUserTempPath() + L"cvm" + std::to_wstring(HostProcessId()) + L"v" +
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
