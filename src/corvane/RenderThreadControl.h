#pragma once
// The application's render thread: the engine's RenderThread behind RenderControl.
#include <memory>

#include "corvane/RenderControl.h"
#include "renderer/RenderThread.h"

namespace Orvex {

class RenderThreadControl final : public RenderControl {
 public:
  // With the engine's region renderer.
  RenderThreadControl() = default;

  std::vector<boost::signals2::scoped_connection> Connect(const RenderListeners& listeners) override;
  void Start() override { thread_.Start(); }
  void RequestExit() override { thread_.RequestExit(); }
  bool Join() override { return thread_.Join(); }
  void SubmitChanges(std::unique_ptr<ChangeList> changes) override { thread_.SubmitChanges(*changes); }
  void SetSampleMemoryLimit(std::uint32_t megabytes) override;
  void SetLogSamples(bool on) override { thread_.SetLogStatistics(on); }
  double LastRenderSeconds() const override { return thread_.GetLastRenderSeconds(); }
  double GITreeSeconds() const override { return thread_.GetGIGenerationSeconds(); }
  std::int32_t ProgressPercent() const override { return thread_.ProgressPercent(); }
  bool SaveFramebuffer(const std::wstring& path, bool alpha) override {
    return thread_.GetRegionRenderer().SaveFramebuffer(path, alpha);
  }

 private:
  RenderThread thread_;
};

}  // namespace Orvex
