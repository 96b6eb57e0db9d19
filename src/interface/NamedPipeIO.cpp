/*
 * Runs one end of a local socket link, in either role. A server claims its listener in the
 * constructor, then Connect waits for a peer of the same user and Disconnect makes room for the
 * next one. A client connects while it is constructed and keeps that connection until it is
 * destroyed. Both streams refer to the one descriptor and cancel event in NamedPipeState, so a
 * newly accepted descriptor serves them at once.
 */
#include "interface/NamedPipeIO.h"

#include <unistd.h>

#include <optional>
#include <system_error>

#include "foundation/Logstream.h"
#include "interface/NamedPipeStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Watchword.h"
#include "platform/SafeName.h"
#include "platform/SocketConnect.h"
#include "platform/SocketListener.h"
#include "platform/SocketPath.h"
#include "platform/SocketStream.h"
#include "platform/Utf.h"

namespace Orvex {

class NamedPipeState {
 public:
  NamedPipeState(NamedPipeIO::Role role, const std::shared_ptr<NamedPipeIO::CancelSignal>& cancelSignal)
      : server(role == NamedPipeIO::Role::Server), cancelEvent(std::make_shared<platform::CancelEvent>()) {
    // The slot holds the event, so a signal fired while this state goes away still finds it.
    if (cancelSignal) cancelConnection = cancelSignal->connect([event = cancelEvent] { event->Set(); });
  }

  const bool server;
  const std::shared_ptr<const platform::CancelEvent> cancelEvent;
  boost::signals2::scoped_connection cancelConnection;
  std::optional<platform::SocketListener> listener;
  platform::UniqueFd connection;
  // The streams keep references to connection and to the event, so both members must be declared
  // before them and the state must stay at one address.
  NamedPipeInput input{connection, *cancelEvent};
  NamedPipeOutput output{connection, *cancelEvent};
};

namespace {

// Failure is logged, not thrown: the listener stays empty, which IsValid reports and which makes
// Connect return false.
void ClaimServerSocket(NamedPipeState& state, const std::filesystem::path& path) {
  std::error_code error;
  if (auto opened = platform::SocketListener::Open(path, error)) {
    state.listener.emplace(std::move(*opened));
    return;
  }
  Logstream& log = GetLogstream();
  log << "Cannot serve \"" << path.native() << "\": ";
  if (error == std::errc::address_in_use)
    log << "another renderer is already serving this name";
  else
    log << error.message();
  log << std::endl;
}

void ConnectClient(NamedPipeState& state, const std::filesystem::path& path) {
  platform::ConnectResult result = platform::ConnectSocket(path, state.cancelEvent.get());
  if (result.status == platform::ConnectStatus::Cancelled) throw UserCancelledException();
  if (result.status != platform::ConnectStatus::Connected) {
    GetLogstream() << "Cannot connect to \"" << path.native()
                   << "\": " << std::error_code(result.error, std::generic_category()).message() << std::endl;
    throw OrvexIOException();
  }
  const auto peer = platform::PeerUserId(result.connection.Get());
  // A peer whose user id cannot be read is refused like one with a different id. The connection is
  // stored only after this check, so no byte is exchanged with a refused peer.
  if (!peer || *peer != ::geteuid()) {
    GetLogstream() << "Refused the renderer at \"" << path.native() << "\": it does not run as user id "
                   << ::geteuid() << std::endl;
    throw OrvexIOException();
  }
  state.connection = std::move(result.connection);
}

}  // namespace

NamedPipeIO::NamedPipeIO(Role role, const std::shared_ptr<CancelSignal>& cancelSignal, const std::wstring& instanceName)
    : state_(std::make_unique<NamedPipeState>(role, cancelSignal)) {
  const std::filesystem::path path = PipeSocketPath(instanceName);
  if (state_->server) {
    ClaimServerSocket(*state_, path);
  } else {
    // A throw from here leaves the constructor, so the destructor and its Disconnect do not run;
    // state_ is still destroyed.
    ConnectClient(*state_, path);
    Interface::Watchword<65>::serialize(state_->output);
  }
}

NamedPipeIO::~NamedPipeIO() { Disconnect(); }

OrvexInput& NamedPipeIO::Input() { return state_->input; }

OrvexOutput& NamedPipeIO::Output() { return state_->output; }

// A client has no listener, so this is false for it even while it is connected.
bool NamedPipeIO::IsValid() const { return state_->listener.has_value(); }

bool NamedPipeIO::Connect() {
  NamedPipeState& state = *state_;
  if (!state.listener) return false;
  // A second call without a Disconnect in between keeps the current peer.
  if (state.connection.Valid()) return true;
  for (;;) {
    platform::SocketListener::Accepted accepted = state.listener->Accept(state.cancelEvent.get());
    if (accepted.status == platform::SocketStatus::Cancelled) return false;
    if (accepted.status != platform::SocketStatus::Done) {
      GetLogstream() << "Waiting for a connection failed: "
                     << std::error_code(accepted.error, std::generic_category()).message() << std::endl;
      // Dropping the listener makes the failure lasting: IsValid turns false and later calls
      // return at once. A cancelled wait keeps the listener.
      state.listener.reset();
      return false;
    }
    const auto peer = platform::PeerUserId(accepted.connection.Get());
    if (peer && *peer == ::geteuid()) {
      state.connection = std::move(accepted.connection);
      // Bytes left over from an earlier peer must not be read as this one's, nor be sent to it.
      state.input.Discard();
      state.output.Discard();
      return true;
    }
    // A refused peer does not end the wait: its descriptor goes out of scope with this pass and
    // the loop accepts again.
    Logstream& log = GetLogstream();
    log << "Refused a connection from ";
    if (peer)
      log << "user id " << *peer;
    else
      log << "an unknown user";
    log << ": only user id " << ::geteuid() << " may talk to this renderer" << std::endl;
  }
}

void NamedPipeIO::Disconnect() {
  NamedPipeState& state = *state_;
  // Does nothing for a client or without a peer, so repeated calls and the destructor's call are
  // harmless.
  if (!state.server || !state.connection.Valid()) return;
  // Unsent output is dropped, not flushed, so a reply that must arrive needs a Flush before
  // Disconnect.
  state.output.Discard();
  platform::ShutDownWrites(state.connection.Get());
  state.connection.Reset();
  state.input.Discard();
}

bool NamedPipeIO::DataWaiting() {
  const NamedPipeState& state = *state_;
  // The stream's own buffer counts too: one receive may have taken several messages off the
  // socket, which then looks empty while unread bytes remain.
  return state.input.Available() > 0 || (state.connection.Valid() && platform::BytesWaiting(state.connection.Get()) > 0);
}

void NamedPipeIO::Flush() { state_->output.Send(); }

void NamedPipeIO::Cancel() { state_->cancelEvent->Set(); }

std::wstring PipeName(const std::wstring& instanceName) {
  static const std::wstring base = L"com.kivoran.orvexinterface";
  // The instance name "two" gives the base name followed by ".two".
  return instanceName.empty() ? base : base + L"." + instanceName;
}

std::filesystem::path PipeSocketPath(const std::wstring& instanceName) {
  // Checked before the name becomes part of a path. An empty name needs no check, as PipeName then
  // returns the base name alone.
  if (!instanceName.empty()) platform::RequireSafeName(instanceName, "instance name");
  return platform::SocketPath(platform::WideToUtf8(PipeName(instanceName)));
}

bool PipeAnswers(const std::wstring& instanceName) {
  const platform::ConnectStatus status = platform::ConnectOnce(PipeSocketPath(instanceName)).status;
  // Busy counts as an answer as well, although no connection was made.
  return status == platform::ConnectStatus::Connected || status == platform::ConnectStatus::Busy;
}

}  // namespace Orvex
