#pragma once
// Exceptions of the protocol and its transport, and the throw that records its site.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

namespace Orvex {

// A transport operation failed (broken pipe, stream ran dry, peer gone).
class OrvexIOException : public std::exception {
 public:
  const char* what() const noexcept override { return "OrvexIOException"; }
};

// A wait of the transport was ended by the connection's cancel.
class UserCancelledException : public std::exception {
 public:
  const char* what() const noexcept override { return "UserCancelledException"; }
};

namespace Interface {

// The stream is out of step with the protocol.
class StreamDesync : public std::runtime_error {
 public:
  StreamDesync() : std::runtime_error("StreamDesync") {}
  explicit StreamDesync(const std::string& text) : std::runtime_error(text) {}
};

class WatchwordMismatch : public StreamDesync {
 public:
  WatchwordMismatch(std::int32_t gotValue, std::int32_t expectedValue)
      : StreamDesync("Watchword mismatch"), got(gotValue), expected(expectedValue) {}

  std::int32_t got;
  std::int32_t expected;
};

// A count or length from the stream does not fit this build's size type.
class TooBigForArchitecture : public std::runtime_error {
 public:
  TooBigForArchitecture() : std::runtime_error("TooBigForArchitecture") {}
};

// Throws `error` wrapped by boost.exception with the throwing function, source file and line
// attached; a catch of the error's own class still matches. `function` and `file` must be
// string literals: only their addresses are kept.
template <class Error>
[[noreturn]] void ThrowLocated(const Error& error, const char* function, const char* file, int line) {
  boost::throw_exception(error, boost::source_location(file, static_cast<boost::uint_least32_t>(line), function));
}

}  // namespace Interface
}  // namespace Orvex
