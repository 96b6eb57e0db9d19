/*
 * Writes one message to the output stream, leaving the flush to the caller.
 */
#include "interface/OrvexIO.h"

#include "interface/Serialize.h"

namespace Orvex {

void OrvexIO::WriteMessage(std::shared_ptr<Interface::Subclassable_Detail::Subclassable> message) {
  Interface::SerializeMessage(message, Output());
}

}  // namespace Orvex
