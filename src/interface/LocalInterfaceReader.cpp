#include "interface/LocalInterfaceReader.h"

#include <cstdint>
#include <typeinfo>

#include "interface/MessageTypeRegistry.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/CommandMessages.h"

namespace Orvex {

bool LocalInterfaceReader::ReadMessages() {
  static const std::int32_t endOfData = Interface::MessageTypeRegistry::Instance().IndexOf(typeid(Interface::EndOfData));
  try {
    for (;;) {
      std::int32_t index = 0;
      input_.transfer(&index, sizeof index);
      std::shared_ptr<Interface::Subclassable> message(Interface::Subclassable::instantiate(index));
      Interface::SerializeFields(*message, input_);
      const bool last = message->typeIndex == endOfData;
      interface_.Push(std::move(message));
      // A batch ends whenever the sender paused, and always with the transfer: the render
      // side must see EndOfData to release the reply.
      if (last || !connection_.DataWaiting()) interface_.Flush();
      if (last) return true;
    }
  } catch (const OrvexIOException&) {
    return false;
  } catch (const UserCancelledException&) {
    return false;
  }
}

}  // namespace Orvex
