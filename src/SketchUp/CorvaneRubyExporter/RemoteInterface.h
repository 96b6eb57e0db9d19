#pragma once
// The extension's end of the scene protocol on an open client pipe: writes every record at
// once (a mesh whose content did not change since the last one for its address is dropped)
// and reads the renderer's answers on a receive thread of its own.
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "CorvaneRubyExporter/RemoteInterfaceClient.h"
#include "interface/NamedPipeIO.h"
#include "interface/OrvexInterface.h"

namespace Orvex {

class RemoteInterface final : public OrvexInterface {
 public:
  // Starts the receive thread; throws std::system_error when it cannot be started. `owner`
  // is not owned and must outlive this object.
  RemoteInterface(std::shared_ptr<NamedPipeIO> pipe, RemoteInterfaceClient& owner);
  // Cancels the pipe (which ends it for I/O) and joins the receive thread, giving up after
  // 30 s; a thread still running then no longer reaches the owner.
  ~RemoteInterface() override;

  RemoteInterface(const RemoteInterface&) = delete;
  RemoteInterface& operator=(const RemoteInterface&) = delete;

  // Writes the record unless the send filter drops it; nothing is flushed. Write failures
  // (OrvexIOException, UserCancelledException) pass to the caller.
  void Push(std::shared_ptr<Interface::Subclassable> message) override;
  void Flush() override {}
  void FlushOutput() override;

  // The record to write, or nothing.
  std::shared_ptr<Interface::Subclassable> FilterUnchanged(std::shared_ptr<Interface::Subclassable> message);
  void ForgetMesh(std::uint32_t address);

 private:
  struct ReceiveState;

  std::shared_ptr<NamedPipeIO> pipe_;
  std::map<std::uint32_t, std::uint64_t> meshHashes_;
  std::shared_ptr<ReceiveState> receive_;
  std::thread receiveThread_;
};

}  // namespace Orvex
