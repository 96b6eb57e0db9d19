#pragma once
// What the application drives of the render thread: its life, its listeners, the change lists
// it takes and the figures the status bar shows.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

class ChangeList;
class Filter;
class RegionRenderer;

// Every listener runs on the render thread.
struct RenderListeners {
  std::function<void()> displayUpdate;
  std::function<void(std::exception_ptr)> error;  // the exception that ended the render loop
  std::function<void(const std::wstring&)> statusText;
  std::function<void()> fullyTraced;
  std::function<void()> renderStarted;
  std::function<void()> renderFinished;
  std::function<void()> loopEnded;  // after the loop, when an image save asked for the exit
};

class RenderControl {
 public:
  virtual ~RenderControl() = default;

  // In this order: display update, error, status text, fully traced, render started, render
  // finished, loop ended.
  virtual std::vector<boost::signals2::scoped_connection> Connect(const RenderListeners& listeners) = 0;
  virtual void Start() = 0;
  // Sets the exit and skip-wait flags and wakes the loop.
  virtual void RequestExit() = 0;
  // Waits at most 10 s; false when the thread still runs.
  virtual bool Join() = 0;

  // Server thread.
  virtual void SubmitChanges(std::unique_ptr<ChangeList> changes) = 0;

  virtual void SetSampleMemoryLimit(std::uint32_t megabytes) = 0;
  virtual void SetLogSamples(bool on) = 0;
  virtual double LastRenderSeconds() const = 0;
  virtual double GITreeSeconds() const = 0;
  virtual std::int32_t ProgressPercent() const = 0;
  // The current image, on the calling thread; false when it could not be written.
  virtual bool SaveFramebuffer(const std::wstring& path, bool alpha) = 0;

  // GUI thread: the Diagnostics and Element menus; the display follows at its next update.
  virtual void SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element) = 0;
  // GUI thread: the filter menu. The render thread takes the new filter at its next event.
  virtual std::shared_ptr<const Filter> GetFilter() const = 0;
  virtual void SetFilter(std::shared_ptr<const Filter> filter) = 0;
  // Render thread: the current image to the main canvas, in `mode` (the current diagnostics
  // mode when none).
  virtual void PushToCanvas(std::optional<std::int32_t> mode) = 0;
  // The pixel worker, for snapshots, saving and pixel reports (under its own locks); null
  // when there is none.
  virtual RegionRenderer* GetRegionRenderer() = 0;
};

}  // namespace Orvex
