#include "corvane/ServerThread.h"

#include <boost/exception/diagnostic_information.hpp>

#include "foundation/Logstream.h"
#include "interface/LocalInterfaceReader.h"
#include "interface/Watchword.h"
#include "interface/commands/ReplyMessages.h"
#include "scene/LocalInterface.h"
#include "scene/RenderSideHandshake.h"

namespace Orvex {
namespace {

// Reads the watchword's first byte on its own, so that a connection that closes before
// sending anything (a client checking whether the renderer answers) is told apart from a
// client that spoke and then broke off.
class FirstByteInput final : public OrvexInput {
 public:
  explicit FirstByteInput(OrvexInput& input) : input_(input) {}

  void transfer(void* buffer, std::size_t size) override {
    if (size == 0) return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (!spoke_) {
      input_.transfer(bytes, 1);
      spoke_ = true;
      ++bytes;
      --size;
    }
    if (size > 0) input_.transfer(bytes, size);
  }

  bool Spoke() const { return spoke_; }

 private:
  OrvexInput& input_;
  bool spoke_ = false;
};

}  // namespace

ServerThread::ServerThread(ServerHost& host, LocalInterfaceClient& changes, StatusReporter& status,
                           std::wstring instanceName, bool noUi)
    : host_(host), changes_(changes), status_(status), instanceName_(std::move(instanceName)), noUi_(noUi) {}

ServerThread::~ServerThread() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void ServerThread::Start() {
  PipeSocketPath(instanceName_);
  thread_ = std::thread([this] {
    Main();
    {
      const std::lock_guard lock(endMutex_);
      ended_ = true;
    }
    endCondition_.notify_all();
  });
}

void ServerThread::Stop() {
  // The flag first: a wait that begins after the cancel finds it set.
  exiting_ = true;
  (*cancelServer_)();
  SignalRenderSide();
}

bool ServerThread::Join(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(endMutex_);
  if (!endCondition_.wait_for(lock, limit, [this] { return ended_; })) return false;
  lock.unlock();
  thread_.join();
  return true;
}

void ServerThread::SetWaiting(bool waiting) {
  waitingForClient_ = waiting;
  host_.PostServerStatus();
}

void ServerThread::Main() {
  std::unique_ptr<NamedPipeIO> transport;
  try {
    transport = std::make_unique<NamedPipeIO>(NamedPipeIO::Role::Server, cancelServer_, instanceName_);
  } catch (const std::exception& error) {
    GetLogstream() << "Cannot serve the renderer's socket: " << error.what() << std::endl;
  }
  // A server that cannot (or can no longer) wait for clients leaves the program running
  // without one.
  while (transport && transport->IsValid() && !exiting_) ServeNextClient(*transport);
  if (!exiting_ && !(transport && transport->IsValid())) {
    status_.SetServerStartFailed();
    host_.PostServerStatus();
  }
}

void ServerThread::ServeNextClient(NamedPipeIO& transport) {
  SetWaiting(true);
  bool connected = false;
  FirstByteInput watchwordInput(transport.Input());
  try {
    connected = transport.Connect();
    if (connected) Interface::Watchword<65>::serialize(watchwordInput);
  } catch (const Interface::WatchwordMismatch& mismatch) {
    Logstream& log = GetLogstream();
    log << "Plugin connected with wrong version: ";
    FormatGotExpected(log, mismatch) << std::endl;
    host_.ShowWrongVersion();
    transport.Disconnect();
    SetWaiting(false);
    return;
  } catch (const OrvexIOException&) {
    transport.Disconnect();
    if (connected && !watchwordInput.Spoke()) {
      // Only a client that has spoken can end a no-UI renderer by leaving.
      GetLogstream() << "A client closed its connection before sending anything; waiting for the next one"
                     << std::endl;
      return;
    }
    SetWaiting(false);
    if (noUi_) host_.OnExitRequest();
    return;
  } catch (const UserCancelledException&) {
    transport.Disconnect();
    return;
  }
  if (!connected) return;

  status_.Publish(transport);
  SetWaiting(false);
  ServeTransfer(transport);
  // Withdrawn before the end, so that no status text is left for the next client.
  status_.Withdraw();
  transport.Disconnect();
}

void ServerThread::ServeTransfer(NamedPipeIO& transport) {
  ResetRenderSide();
  LocalInterface local(&changes_);
  LocalInterfaceReader reader(transport, transport.Input(), local);
  try {
    if (reader.ReadMessages()) {
      // Stop's release may already have come and gone before this transfer's reset.
      if (!exiting_) WaitForRenderSide();
      status_.WriteReply(transport, std::make_shared<Interface::Result>());
    } else if (noUi_) {
      host_.OnExitRequest();
    }
  } catch (const OrvexIOException&) {
    if (noUi_) host_.OnExitRequest();
  } catch (const Interface::StreamDesync& desync) {
    GetLogstream() << "Stream desynchronization: " << boost::diagnostic_information(desync) << std::endl;
  } catch (...) {
    // Any other failure ends this connection only.
  }
}

std::ostream& FormatGotExpected(std::ostream& out, const Interface::WatchwordMismatch& mismatch) {
  // The log stream is shared: a base left behind by another writer must not change the numbers.
  return out << mismatch.what() << "; got " << std::dec << mismatch.got << ", expected " << mismatch.expected;
}

}  // namespace Orvex
