/*
 * Reads and writes messages as a type index followed by the fields. Both directions go through
 * VisitFields, so one field list per class sets the order for reading and writing alike.
 */
#include <stdexcept>

#include "interface/FieldCode.h"
#include "interface/MessageDispatch.h"
#include "interface/Serialize.h"
#include "interface/commands/WriteCheck.h"

namespace Orvex::Interface {
namespace {

template <class Stream>
void VisitFields(Subclassable& message, Stream& stream) {
  FieldIO<Stream> io(stream);
  // apply passes the message as its concrete class, which lets Fields be chosen by overload for
  // that class.
  message.apply([&io](auto& concrete) { Fields(io, concrete); });
}

}  // namespace

void SerializeFields(Subclassable& message, OrvexInput& stream) { VisitFields(message, stream); }

void SerializeFields(Subclassable& message, OrvexOutput& stream) { VisitFields(message, stream); }

void SerializeMessage(std::shared_ptr<Subclassable>& holder, OrvexInput& stream) {
  std::int32_t index = 0;
  stream.transfer(&index, sizeof index);
  std::shared_ptr<Subclassable> message = Subclassable::instantiate(index);
  SerializeFields(*message, stream);
  // The holder changes only after all fields have been read; if reading throws, it keeps its
  // former message.
  holder = std::move(message);
}

void SerializeMessage(const std::shared_ptr<Subclassable>& holder, OrvexOutput& stream) {
  if (!holder) throw std::invalid_argument("SerializeMessage: no message to write");
  // Refuse before the type index so a bad message leaves nothing on the stream.
  holder->apply([](const auto& message) { CheckWritable(message); });
  stream.transfer(&holder->typeIndex, sizeof holder->typeIndex);
  SerializeFields(*holder, stream);
}

}  // namespace Orvex::Interface
