#pragma once
// What both ends of the protocol implement to receive messages: the renderer's local
// interface and the extension's client end.
#include <memory>

#include "interface/Subclassable.h"

namespace Orvex {

class OrvexInterface {
 public:
  virtual ~OrvexInterface() = default;
  // Takes one message.
  virtual void Push(std::shared_ptr<Interface::Subclassable> message) = 0;
  // The end of a batch: everything pushed so far is to be delivered.
  virtual void Flush() = 0;
  virtual void FlushOutput() {}
};

}  // namespace Orvex
