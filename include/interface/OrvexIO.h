#pragma once
// The protocol's two stream classes and one connection that owns a stream of each kind.
// The field code calls transfer once per field, so one sequence of calls serves both directions.
#include <cstddef>
#include <memory>

namespace Orvex {

namespace Interface::Subclassable_Detail {
class Subclassable;
}

class OrvexInput {
 public:
  // Fills exactly `size` bytes at `buffer` from the stream; every failure is an exception.
  virtual void transfer(void* buffer, std::size_t size) = 0;
  virtual ~OrvexInput() = default;
};

class OrvexOutput {
 public:
  // Sends exactly `size` bytes from `buffer`; they are only sure to leave after OrvexIO::Flush.
  virtual void transfer(const void* buffer, std::size_t size) = 0;
  virtual ~OrvexOutput() = default;
};

class OrvexIO {
 public:
  virtual OrvexInput& Input() = 0;
  virtual OrvexOutput& Output() = 0;
  virtual ~OrvexIO() = default;
  // Ends the current peer connection (server end) and discards unread input.
  virtual void Disconnect() = 0;
  // True when at least one input byte can be read without waiting.
  virtual bool DataWaiting() = 0;
  // Sends every byte still held by the output stream.
  virtual void Flush() = 0;
  // Ends every pending and future wait: transfers then throw UserCancelledException and
  // Connect returns false.
  virtual void Cancel() {}
  // Waits for a peer (server end); true when one is connected.
  virtual bool Connect() = 0;

  // Writes one message (type index, then fields) on the output stream without flushing.
  void WriteMessage(std::shared_ptr<Interface::Subclassable_Detail::Subclassable> message);
};

}  // namespace Orvex
