// Every message class survives writing and reading back with a new value in every field.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/MessageDispatch.h"
#include "interface/Serialize.h"
#include "interface/Subclassable.h"
#include "interface/FieldWalkers.h"

namespace {

using Orvex::Interface::Subclassable;

// Dispatches to the concrete class and returns one byte string per field, so messages of different
// classes can be compared field by field without a comparison operator of their own.
std::vector<walk::Bytes> FieldsOf(Subclassable& message) {
  return message.apply([](auto& concrete) { return walk::FieldsOf(concrete); });
}

walk::Bytes Write(const std::shared_ptr<Subclassable>& message) {
  Orvex::MemoryOutput out;
  Orvex::Interface::SerializeMessage(message, out);
  return out.Bytes();
}

// Reports the unread bytes through left, because a reader that stops short could still return a
// message that looks right.
std::shared_ptr<Subclassable> Read(const walk::Bytes& bytes, std::size_t& left) {
  Orvex::MemoryInput in(bytes);
  std::shared_ptr<Subclassable> message;
  Orvex::Interface::SerializeMessage(message, in);
  left = in.Remaining();
  return message;
}

// ColourOptions carries a kind-dependent payload; its round trips are in colour_options_test.
constexpr std::int32_t kColourOptions = 43;

TEST(MessageRoundTrip, EveryFieldOfEveryClassComesBackAsWritten) {
  for (std::int32_t index = 1; index <= 64; ++index) {
    // Position 20 holds no class, so the factory would throw for it.
    if (index == 20 || index == kColourOptions) continue;
    SCOPED_TRACE("type index " + std::to_string(index));

    const std::shared_ptr<Subclassable> original = Subclassable::instantiate(index);
    const std::vector<walk::Bytes> defaults = FieldsOf(*original);
    original->apply([index](auto& concrete) {
      // With -1 as the field, the walk changes every field and not a single chosen one. The second
      // argument differs from class to class, for example 300 for index 3.
      walk::Perturber perturb(-1, index * 100);
      Fields(perturb, concrete);
    });
    const std::vector<walk::Bytes> sent = FieldsOf(*original);
    // The loop below indexes both lists with one counter, so their sizes must agree first.
    ASSERT_EQ(sent.size(), defaults.size());
    // A field still at its default would come back right even if it were never written or read, so
    // the test insists that each one has moved.
    for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_NE(sent[i], defaults[i]) << "field " << i << " kept its default";

    const walk::Bytes bytes = Write(original);
    std::size_t left = 0;
    const std::shared_ptr<Subclassable> received = Read(bytes, left);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(received->typeIndex, index);
    EXPECT_EQ(FieldsOf(*received), sent);
    // Comparing the bytes of a second write catches a difference between the written form and the
    // fields the walk shows.
    EXPECT_EQ(Write(received), bytes);
  }
}

TEST(MessageRoundTrip, MessagesWrittenBackToBackAreReadBackToBack) {
  std::vector<std::shared_ptr<Subclassable>> sent;
  Orvex::MemoryOutput out;
  // The list mixes messages that have fields with bare ones such as 21, 35 and 37, so a reader
  // that takes one byte too many or too few goes wrong at the next type index.
  for (const std::int32_t index : {3, 21, 7, 55, 35, 48, 37}) {
    sent.push_back(Subclassable::instantiate(index));
    sent.back()->apply([index](auto& concrete) {
      walk::Perturber perturb(-1, index);
      Fields(perturb, concrete);
    });
    Orvex::Interface::SerializeMessage(sent.back(), out);
  }

  Orvex::MemoryInput in(out.Bytes());
  for (const auto& expected : sent) {
    std::shared_ptr<Subclassable> received;
    Orvex::Interface::SerializeMessage(received, in);
    ASSERT_EQ(received->typeIndex, expected->typeIndex);
    EXPECT_EQ(FieldsOf(*received), FieldsOf(*expected));
  }
  EXPECT_EQ(in.Remaining(), 0u);
}

}  // namespace
