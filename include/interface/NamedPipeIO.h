#pragma once
// The renderer's connection: a Unix-domain stream socket in the per-user runtime folder,
// named after the pipe name. One class serves both ends. The server end is created once and
// serves one client after another; a client end is one connection. Only the user who runs
// the renderer can talk to it: the socket is 0600 in the user's own folder, and both ends
// refuse a peer of another user id.
#include <filesystem>
#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>

#include "interface/OrvexIO.h"

namespace Orvex {

class NamedPipeState;

class NamedPipeIO final : public OrvexIO {
 public:
  enum class Role { Server, Client };
  using CancelSignal = boost::signals2::signal<void()>;

  // Server: claims the socket; when a live server already holds the name (or the socket
  // cannot be made) IsValid is false, the reason is logged and Connect returns false.
  // Client: connects, trying again every 100 ms while no server answers, and buffers the
  // watchword; throws UserCancelledException when cancelled meanwhile and OrvexIOException
  // when the socket cannot be reached or its server runs as another user.
  // Both: firing `cancelSignal` (may be null) from any thread acts as Cancel. Throws what
  // PipeSocketPath throws for a bad instance name.
  NamedPipeIO(Role role, const std::shared_ptr<CancelSignal>& cancelSignal, const std::wstring& instanceName);
  ~NamedPipeIO() override;

  NamedPipeIO(const NamedPipeIO&) = delete;
  NamedPipeIO& operator=(const NamedPipeIO&) = delete;

  OrvexInput& Input() override;
  OrvexOutput& Output() override;
  // Server end with a client: drops unsent output, shuts the writing side down (the client
  // still reads everything flushed before) and closes. Otherwise nothing.
  void Disconnect() override;
  bool DataWaiting() override;
  void Flush() override;
  void Cancel() override;
  // Server end: waits for a client of this user (others are refused, logged, and the wait
  // goes on); true when one is connected. False after a cancel, on a client end, or when
  // the server is not valid.
  bool Connect() override;

  // The server end holds its socket.
  bool IsValid() const;

 private:
  std::unique_ptr<NamedPipeState> state_;
};

// "com.kivoran.orvexinterface", then "." and the instance name when one is given: the name
// of the renderer's socket file.
std::wstring PipeName(const std::wstring& instanceName);

// The socket's path in the per-user runtime folder. Throws std::invalid_argument for an
// instance name that is not a safe name, std::system_error when the runtime folder is
// refused and std::length_error when the path is too long for a socket address.
std::filesystem::path PipeSocketPath(const std::wstring& instanceName);

// True when a server of that name answers, also while it serves another client. Throws
// what PipeSocketPath throws.
bool PipeAnswers(const std::wstring& instanceName);

}  // namespace Orvex
