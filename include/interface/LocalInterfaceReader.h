#pragma once
// The renderer's read loop: turns one transfer on a connection into batches of messages.
#include "interface/OrvexIO.h"
#include "interface/OrvexInterface.h"

namespace Orvex {

class LocalInterfaceReader {
 public:
  // None of the three is owned; all must outlive the reader.
  LocalInterfaceReader(OrvexIO& connection, OrvexInput& input, OrvexInterface& interface)
      : connection_(connection), input_(input), interface_(interface) {}

  // Reads messages and pushes each one whole into the interface, flushing a batch whenever
  // the connection holds no further byte and always after EndOfData. True once EndOfData has
  // been read; false when the connection failed or was cancelled (the message being read is
  // then dropped). Protocol errors (StreamDesync, TooBigForArchitecture) and allocation
  // failures pass to the caller.
  bool ReadMessages();

 private:
  OrvexIO& connection_;
  OrvexInput& input_;
  OrvexInterface& interface_;
};

}  // namespace Orvex
