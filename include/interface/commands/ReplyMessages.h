#pragma once
// The two messages that travel from the renderer back to the extension.
#include <cstdint>
#include <string>

#include "interface/Subclassable.h"

namespace Orvex::Interface {

// Ends the extension's wait for a transfer; 0 for success.
class Result : public Subclass<Result> {
 public:
  std::int32_t result = 0;
};

template <class Io>
void Fields(Io& io, Result& m) {
  io(m.result);
}

class StatusMessage : public Subclass<StatusMessage> {
 public:
  std::string text;
};

template <class Io>
void Fields(Io& io, StatusMessage& m) {
  io(m.text);
}

}  // namespace Orvex::Interface
