#pragma once
// The connection attempt that runs under the progress dialog: starts the renderer unless its
// pipe answers, then connects the exporter.
#include <optional>
#include <string>

#include "CorvaneRubyExporter/ProgressTask.h"
#include "CorvaneRubyExporter/RubyExporter.h"

namespace CorvaneRubyExtension {

class ConnectionOpener final : public Orvex::IProgressTask {
 public:
  ConnectionOpener(Orvex::RubyExporter& exporter, std::string hostVersion,
                   std::optional<std::wstring> interfacePath);

  // Never throws: every failure leaves `cancelled` set, with a text unless the user
  // cancelled.
  void Run(const Progress& progress) override;
  // Fires the exporter's cancel signal, which ends the pipe wait.
  void Cancel() override;

  bool Started() const { return started_; }
  std::optional<std::string> GetErrorText() const { return errorText_; }

 private:
  Orvex::RubyExporter& exporter_;
  const std::string hostVersion_;
  const std::optional<std::wstring> interfacePath_;
  bool started_ = false;
  std::optional<std::string> errorText_;
};

}  // namespace CorvaneRubyExtension
