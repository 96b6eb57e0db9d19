#pragma once
// The renderer's server: one thread that serves one client at a time on the renderer's
// socket. Per connection it checks the watchword, reads the transfer into a local interface
// whose change lists go to the application, waits after EndOfData until the render side has
// finished, and answers with Result.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "corvane/StatusReporter.h"
#include "interface/NamedPipeIO.h"
#include "interface/ProtocolErrors.h"
#include "scene/LocalInterfaceClient.h"

namespace Orvex {

// What the server thread asks of the application; called on the server thread.
class ServerHost {
 public:
  virtual ~ServerHost() = default;
  // The server's state changed (waiting for a client, or failed to start).
  virtual void PostServerStatus() = 0;
  // Tells the user that the host plugin has the wrong version; returns once acknowledged.
  virtual void ShowWrongVersion() = 0;
  // In no-UI mode: a connection broke, so this instance is done.
  virtual void OnExitRequest() = 0;
};

class ServerThread {
 public:
  // None of the references is owned; all must outlive the thread.
  ServerThread(ServerHost& host, LocalInterfaceClient& changes, StatusReporter& status, std::wstring instanceName,
               bool noUi);
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  // Stops the thread and waits for it.
  ~ServerThread();

  // Starts the thread. Throws first, on the calling thread, what PipeSocketPath throws when
  // the instance name or the runtime folder can make no socket path, so that start-up can
  // end the program with that reason.
  void Start();
  // From any thread: ends the server's waits (for a client, for input, for the render side)
  // and its loop.
  void Stop();
  // True when the thread has ended within `limit` (or never started).
  bool Join(std::chrono::milliseconds limit);

  bool WaitingForClient() const { return waitingForClient_; }

 private:
  void Main();
  // One cycle: wait for a client and serve its transfer.
  void ServeNextClient(NamedPipeIO& transport);
  void ServeTransfer(NamedPipeIO& transport);
  void SetWaiting(bool waiting);

  ServerHost& host_;
  LocalInterfaceClient& changes_;
  StatusReporter& status_;
  const std::wstring instanceName_;
  const bool noUi_;
  const std::shared_ptr<NamedPipeIO::CancelSignal> cancelServer_ = std::make_shared<NamedPipeIO::CancelSignal>();
  std::atomic<bool> exiting_{false};
  std::atomic<bool> waitingForClient_{false};

  std::mutex endMutex_;
  std::condition_variable endCondition_;
  bool ended_ = false;
  std::thread thread_;
};

// The mismatch's text, "; got ", the value read, ", expected " and the expected value.
std::ostream& FormatGotExpected(std::ostream& out, const Interface::WatchwordMismatch& mismatch);

}  // namespace Orvex
