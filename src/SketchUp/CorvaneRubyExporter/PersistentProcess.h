#pragma once
// The hidden renderer that draws material previews: a renderer instance of its own, started
// without a user interface under an instance name of this host process, so that it never
// disturbs the renderer the user sees. The object keeps its process, its pipe and a remote
// interface on it, names the preview image files, and stops the process when destroyed.
// Host Ruby thread only, apart from the receive thread's reports.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneRubyExporter/RemoteInterface.h"
#include "CorvaneRubyExporter/RemoteInterfaceClient.h"
#include "CorvaneRubyExporter/RubyExporterPlatformSupport.h"
#include "interface/NamedPipeIO.h"

namespace Vexmod {

class PersistentProcess final : public Orvex::RemoteInterfaceClient {
 public:
  using CancelSignal = Orvex::NamedPipeIO::CancelSignal;

  // Names the instance; starts nothing.
  PersistentProcess();
  // Flushes what the pipe still buffers (a failure is ignored), cancels and drops the
  // connection, then gives the renderer 2000 ms to end before it is killed.
  ~PersistentProcess() override;

  PersistentProcess(const PersistentProcess&) = delete;
  PersistentProcess& operator=(const PersistentProcess&) = delete;

  // Starts a new preview renderer (a previous one is stopped first) and connects to its pipe.
  // OrvexIOException when the process cannot be created, or when it ends before its pipe
  // answers; failures of the pipe and remote interface pass on.
  void Start();
  // The connection, started first when there is none.
  Orvex::RemoteInterface& GetRemoteInterface();
  // The next of ten image names in the extension's own temporary folder, in turn for all
  // objects. Throws what ExtensionTemporaryFolder throws.
  std::wstring NextPreviewFileName();
  void ReleaseConnection();

  bool IsConnected() const { return connected_; }
  const std::wstring& GetInstanceName() const { return instanceName_; }
  const std::wstring& GetPreviewFileName() const { return previewFileName_; }
  const std::shared_ptr<Orvex::NamedPipeIO>& GetPipe() const { return pipe_; }
  const Orvex::RubyExporterPlatformSupport& PlatformSupport() const { return platformSupport_; }

  void ConnectionEnded(bool ok) override;
  void StatusMessage(const std::string&) override {}

 private:
  void OpenPipe();

  std::atomic<bool> connected_{false};
  const std::shared_ptr<CancelSignal> cancelSignal_ = std::make_shared<CancelSignal>();
  std::shared_ptr<Orvex::NamedPipeIO> pipe_;
  std::shared_ptr<Orvex::RemoteInterface> remote_;
  const std::wstring instanceName_;
  std::wstring previewFileName_;
  Orvex::RubyExporterPlatformSupport platformSupport_;
};

// "zevovovor_" and the host process id.
std::wstring PreviewInstanceName();
// The preview renderer's argument vector: the executable, "--noui", "--disableskyspec",
// "--instance-name" and the instance name.
std::vector<std::wstring> PreviewRendererArguments(const std::wstring& executable, const std::wstring& instanceName);

}  // namespace Vexmod
