// Any bytes either read as messages or fail with one of the reader's own exceptions, within
// the allocation cap; every message read writes and reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"

namespace {

using Orvex::Interface::Subclassable;

std::vector<std::uint8_t> Written(const std::shared_ptr<Subclassable>& message) {
  Orvex::MemoryOutput out;
  Orvex::Interface::SerializeMessage(message, out);
  return out.Bytes();
}

// Reading normalises what no writer produces (a bool byte of 2, a flag of 2); after that one
// pass, writing and reading must agree exactly.
void CheckRoundTrip(const std::shared_ptr<Subclassable>& message) {
  const std::vector<std::uint8_t> once = Written(message);
  Orvex::MemoryInput in(once);
  std::shared_ptr<Subclassable> copy;
  Orvex::Interface::SerializeMessage(copy, in);
  if (in.Remaining() != 0 || Written(copy) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Orvex::MemoryInput in({data, size});
  std::vector<std::shared_ptr<Subclassable>> messages;
  try {
    while (in.Remaining() > 0) {
      std::shared_ptr<Subclassable> message;
      Orvex::Interface::SerializeMessage(message, in);
      messages.push_back(std::move(message));
    }
  } catch (const Orvex::Interface::StreamDesync&) {
  } catch (const Orvex::Interface::TooBigForArchitecture&) {
  } catch (const Orvex::OrvexIOException&) {
  } catch (const std::length_error&) {
  } catch (const std::bad_alloc&) {
  }
  for (const auto& message : messages) CheckRoundTrip(message);
  return 0;
}
