/*
 * Implements the render control interface without rendering: calls are recorded or set a flag, and
 * nothing happens until the test fires a signal. The application registers its listeners through
 * Connect, the test fires the public signals to play the render thread, and then reads what the
 * application asked for. The recorded lists sit behind one mutex and are handed out as copies, and
 * the flags are atomic, so those may be used from several threads.
 */
#pragma once
// Test support: stands in for the render thread behind the application. Its signals are fired
// by the test, on the test's thread or another.
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/AppFolders.h"
#include "corvane/RenderControl.h"
#include "scene/ChangeList.h"

namespace testing_support {

class RenderThreadDouble final : public Orvex::RenderControl {
 public:
  // The connections are scoped: a listener is cut off as soon as its entry is destroyed, so the
  // caller has to keep the returned vector for as long as it wants to hear signals.
  std::vector<boost::signals2::scoped_connection> Connect(const Orvex::RenderListeners& listeners) override {
    std::vector<boost::signals2::scoped_connection> connections;
    connections.emplace_back(displayUpdate.connect(listeners.displayUpdate));
    connections.emplace_back(error.connect(listeners.error));
    connections.emplace_back(statusText.connect(listeners.statusText));
    connections.emplace_back(fullyTraced.connect(listeners.fullyTraced));
    connections.emplace_back(renderStarted.connect(listeners.renderStarted));
    connections.emplace_back(renderFinished.connect(listeners.renderFinished));
    connections.emplace_back(loopEnded.connect(listeners.loopEnded));
    return connections;
  }
  // Starts no thread and does not fire renderStarted; a test that needs the signal fires it
  // itself.
  void Start() override { started = true; }
  void RequestExit() override { exitRequested = true; }
  // True unless the test clears `joins` to play a thread that does not end.
  bool Join() override { return joins; }
  // Empties the list as the real consumer would, keeping only each change's type index, in order.
  // The lock is taken per change, so Received() may see part of a list.
  void SubmitChanges(std::unique_ptr<Orvex::ChangeList> changes) override {
    while (changes->HasChanges()) {
      const int index = changes->PopNext()->typeIndex;
      const std::lock_guard lock(mutex);
      received.push_back(index);
    }
  }
  void SetSampleMemoryLimit(std::uint32_t megabytes) override { sampleMemory = megabytes; }
  void SetLogSamples(bool on) override { logSamples = on; }
  double LastRenderSeconds() const override { return lastRender; }
  double GITreeSeconds() const override { return 0; }
  std::int32_t ProgressPercent() const override { return 0; }
  bool SaveFramebuffer(const std::wstring& path, bool alpha) override {
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the save shows up in Saved(). The content is a placeholder, not a picture.
    std::ofstream(Orvex::NativePath(path)) << "image";
    const std::lock_guard lock(mutex);
    saved.push_back({path, alpha});
    return true;
  }

  void SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element) override {
    activeElement = {diagnosticsMode, element};
  }
  std::shared_ptr<const Orvex::Filter> GetFilter() const override { return filter; }
  void SetFilter(std::shared_ptr<const Orvex::Filter> next) override { filter = std::move(next); }
  // A push without a mode is recorded as an empty entry, so the number of entries equals the
  // number of calls.
  void PushToCanvas(std::optional<std::int32_t> mode) override {
    const std::lock_guard lock(mutex);
    pushed.push_back(mode);
  }
  Orvex::RegionRenderer* GetRegionRenderer() override { return regionRenderer; }

  std::vector<std::optional<std::int32_t>> Pushed() {
    const std::lock_guard lock(mutex);
    return pushed;
  }
  std::vector<int> Received() {
    const std::lock_guard lock(mutex);
    return received;
  }
  std::vector<std::pair<std::wstring, bool>> Saved() {
    const std::lock_guard lock(mutex);
    return saved;
  }

  // Public so that the test can fire them. Listeners run on the thread that fires.
  boost::signals2::signal<void()> displayUpdate, fullyTraced, renderStarted, renderFinished, loopEnded;
  boost::signals2::signal<void(std::exception_ptr)> error;
  boost::signals2::signal<void(const std::wstring&)> statusText;
  std::atomic<bool> started{false}, exitRequested{false}, joins{true}, logSamples{false};
  std::atomic<std::uint32_t> sampleMemory{0};
  // This and the three members after it have neither lock nor atomic, so set and read them only
  // while no other thread is using them.
  double lastRender = 0;
  std::optional<std::pair<std::int32_t, std::int32_t>> activeElement;  // diagnostics mode, element
  std::shared_ptr<const Orvex::Filter> filter;
  Orvex::RegionRenderer* regionRenderer = nullptr;

 private:
  // Guards the three lists below.
  std::mutex mutex;
  std::vector<int> received;
  std::vector<std::pair<std::wstring, bool>> saved;
  std::vector<std::optional<std::int32_t>> pushed;
};

}  // namespace testing_support
