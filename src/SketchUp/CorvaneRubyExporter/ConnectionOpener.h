#pragma once
// The connection attempt that runs under the progress dialog: starts the renderer unless its
// pipe answers, then connects the exporter. While it waits for a renderer it started, it
// watches that process: a renderer that ends first ends the wait at once. A renderer still
// starting when an attempt was cancelled is waited for by the next attempt, which counts it
// as started.
#include <chrono>
#include <optional>
#include <string>

#include "CorvaneRubyExporter/ProcessControl.h"
#include "CorvaneRubyExporter/ProgressTask.h"
#include "CorvaneRubyExporter/RubyExporter.h"

namespace CorvaneRubyExtension {

class ConnectionOpener final : public Orvex::IProgressTask {
 public:
  // With a wait limit the pipe wait gives up after it (for a wait that no dialog can cancel).
  ConnectionOpener(Orvex::RubyExporter& exporter, std::string hostVersion, std::optional<std::wstring> interfacePath,
                   std::optional<std::chrono::milliseconds> waitLimit = std::nullopt);

  // Never throws: every failure leaves `cancelled` set, with a text unless the user
  // cancelled.
  void Run(const Progress& progress) override;
  // Fires the exporter's cancel signal, which ends the pipe wait.
  void Cancel() override;

  bool Started() const { return started_; }
  std::optional<std::string> GetErrorText() const { return errorText_; }

 private:
  void Connect(std::optional<ClientProcess::ChildProcess>& renderer);

  Orvex::RubyExporter& exporter_;
  const std::string hostVersion_;
  const std::optional<std::wstring> interfacePath_;
  const std::optional<std::chrono::milliseconds> waitLimit_;
  bool started_ = false;
  std::optional<std::string> errorText_;
};

}  // namespace CorvaneRubyExtension
