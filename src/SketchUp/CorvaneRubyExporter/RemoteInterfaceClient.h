#pragma once
// The owner of a remote interface: told on the receive thread what the renderer answers.
#include <string>

namespace Orvex {

class RemoteInterfaceClient {
 public:
  virtual ~RemoteInterfaceClient() = default;
  // The receive loop has ended: true after a Result of 0 or a cancel, false otherwise.
  virtual void ConnectionEnded(bool ok) = 0;
  virtual void StatusMessage(const std::string& text) = 0;
};

}  // namespace Orvex
