/*
 * Starts a program and keeps its handle in a process record that the first start makes, later
 * starts reuse and a stop drops.
 */
#include "CorvaneRubyExporter/RubyExporterPlatformSupport.h"

#include <chrono>

#include "corvane/AppFolders.h"
#include "platform/Utf.h"

namespace Orvex {

bool RubyExporterPlatformSupport::StartProcess(const std::wstring& executable,
                                               const std::vector<std::wstring>& arguments,
                                               const std::wstring& workingFolder) {
  if (!info_) info_ = std::make_shared<PersistentProcessInfo>();
  info_->process.reset();
  std::vector<std::string> argv;
  for (const std::wstring& argument : arguments) argv.push_back(platform::WideToUtf8(argument));
  info_->process = ClientProcess::Spawn(NativePath(executable), argv, NativePath(workingFolder));
  // False when Spawn gave no handle; StopProcess reads this flag before it uses the handle.
  info_->started = info_->process.has_value();
  return info_->started;
}

void RubyExporterPlatformSupport::StopProcess() {
  if (!info_ || !info_->started) return;
  info_->process->StopWithin(std::chrono::milliseconds(2000));
  info_.reset();
}

}  // namespace Orvex
