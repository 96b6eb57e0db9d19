#pragma once
// The renderer's replies on the connected client's transport: the status texts of the
// render thread as StatusMessage, and the server thread's Result. Every reply is written and
// flushed under the status lock, so two replies never interleave on the wire; the transport
// is published here only while a client is connected.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "interface/OrvexIO.h"
#include "interface/Subclassable.h"

namespace Orvex {

class StatusReporter {
 public:
  // Server thread: the connected client's transport, from its watchword to its end.
  void Publish(OrvexIO& connection);
  void Withdraw();

  // Server thread: writes and flushes `message` on `connection` under the status lock,
  // waiting for the lock. Transport failures pass to the caller.
  void WriteReply(OrvexIO& connection, const std::shared_ptr<Interface::Subclassable>& message);

  // Render thread, for every status text: the progress text ("42% complete - " before the
  // status text unless the percentage is 0 or 100) is kept for the status bar, and sent as a
  // StatusMessage to a connected client when the status lock is free; a failed send is
  // ignored. True when the progress text changed (the status bar needs an update). Does
  // nothing once the server failed to start.
  bool OnProgress(const std::wstring& statusText, std::int32_t percent);

  // The last progress text, for the status bar.
  std::wstring ProgressText() const;

  void SetServerStartFailed() { serverStartFailed_ = true; }
  bool ServerStartFailed() const { return serverStartFailed_; }

 private:
  std::mutex clientMutex_;
  OrvexIO* clientConnection_ = nullptr;
  mutable std::mutex progressMutex_;
  std::wstring progressText_;
  std::atomic<bool> serverStartFailed_{false};
};

}  // namespace Orvex
