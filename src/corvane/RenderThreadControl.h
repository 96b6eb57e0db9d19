/*
 * Forwards the application's calls to the render thread it owns, and those about the picture
 * itself to the region renderer which that thread builds. The renderer pointer is only borrowed,
 * so it must not be used after this object is gone.
 */
#pragma once
// The application's render thread: the engine's RenderThread behind RenderControl.
#include <memory>

#include "corvane/RenderControl.h"
#include "renderer/RegionRenderer.h"
#include "renderer/RenderThread.h"

namespace Orvex {

class RenderThreadControl final : public RenderControl {
 public:
  // With the engine's region renderer.
  RenderThreadControl();

  std::vector<boost::signals2::scoped_connection> Connect(const RenderListeners& listeners) override;
  void Start() override { thread_.Start(); }
  void RequestExit() override { thread_.RequestExit(); }
  bool Join() override { return thread_.Join(); }
  // The list must not be null, and it is freed once this call ends, so the thread has to take what
  // it needs before its SubmitChanges returns.
  void SubmitChanges(std::unique_ptr<ChangeList> changes) override { thread_.SubmitChanges(*changes); }
  void SetSampleMemoryLimit(std::uint32_t megabytes) override;
  void SetLogSamples(bool on) override { thread_.SetLogStatistics(on); }
  double LastRenderSeconds() const override { return thread_.GetLastRenderSeconds(); }
  double GITreeSeconds() const override { return thread_.GetGIGenerationSeconds(); }
  std::int32_t ProgressPercent() const override { return thread_.ProgressPercent(); }
  bool SaveFramebuffer(const std::wstring& path, bool alpha) override {
    // Goes straight to the renderer, so the thread must have built it by then.
    return regionRenderer_->SaveFramebuffer(path, alpha);
  }
  void SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element) override {
    thread_.SetActiveElement(diagnosticsMode, element);
  }
  std::shared_ptr<const Filter> GetFilter() const override { return thread_.GetFilter(); }
  void SetFilter(std::shared_ptr<const Filter> filter) override { thread_.SetFilter(std::move(filter)); }
  void PushToCanvas(std::optional<std::int32_t> mode) override { regionRenderer_->PushToCanvas(mode); }
  RegionRenderer* GetRegionRenderer() override { return regionRenderer_; }

 private:
  // Set while the thread builds it; owned by the thread.
  RegionRenderer* regionRenderer_ = nullptr;
  // Declared after the pointer, so the pointer's null initializer has already run when the thread
  // receives the factory and cannot wipe what the factory stores.
  RenderThread thread_;
};

}  // namespace Orvex
