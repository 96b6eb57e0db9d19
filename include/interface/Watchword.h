#pragma once
// The int32 that a client writes once at the start of every connection and the server checks
// before it reads any message.
#include <cstdint>

#include <boost/current_function.hpp>

#include "interface/ProtocolErrors.h"

namespace Orvex::Interface {

template <std::int32_t Value>
class Watchword {
 public:
  // On an output stream writes the watchword; on an input stream reads and checks it.
  template <class Stream>
  static void serialize(Stream& stream) {
    std::int32_t word = Value;
    stream.transfer(&word, sizeof word);
    if (word != Value)
      ThrowLocated(WatchwordMismatch(word, Value), BOOST_CURRENT_FUNCTION, "include\\interface/Watchword", 54);
  }
};

}  // namespace Orvex::Interface
