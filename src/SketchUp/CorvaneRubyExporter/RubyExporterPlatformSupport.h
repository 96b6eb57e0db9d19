#pragma once
// The renderer process that the exporter keeps (the preview renderer): started with an
// argument vector, stopped after a grace period.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneRubyExporter/ProcessControl.h"

namespace Orvex {

struct PersistentProcessInfo {
  // True only when the last start succeeded.
  bool started = false;
  std::optional<ClientProcess::ChildProcess> process;
};

class RubyExporterPlatformSupport {
 public:
  // Starts `arguments` (the executable first) in `workingFolder` and keeps the process; a
  // process kept from before is left running, no longer kept. True when it started.
  bool StartProcess(const std::wstring& executable, const std::vector<std::wstring>& arguments,
                    const std::wstring& workingFolder);
  // Waits up to 2000 ms for the kept process to end, then kills it; forgets it. Nothing
  // without a started process.
  void StopProcess();

  const PersistentProcessInfo* Info() const { return info_.get(); }

 private:
  std::shared_ptr<PersistentProcessInfo> info_;
};

}  // namespace Orvex
