// The type registry, the factory and dispatch by type index over the 64 message classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/exception/get_error_info.hpp>
#include <boost/mpl/void.hpp>

#include "interface/MemoryStreams.h"
#include "interface/MessageDispatch.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"

namespace {

using namespace Orvex::Interface;

// Calls check(index, type identity, is addressable) for every listed class.
template <class Check, class... T, std::size_t... I>
void ForEachListed(Check check, TypeList<T...>, std::index_sequence<I...>) {
  (
      [&] {
        // Pack positions count from 0 and type indices from 1, hence I + 1. The reserved slot is
        // skipped but still uses up its position, so the classes behind it keep their indices.
        if constexpr (!std::is_same_v<T, ReservedSlot>)
          check(static_cast<std::int32_t>(I + 1), typeid(T), std::is_base_of_v<Addressable, T>);
      }(),
      ...);
}

// Supplies the list and the matching index sequence, so that callers pass only the check.
template <class Check>
void ForEachListed(Check check) {
  ForEachListed(check, MessageTypeList{}, std::make_index_sequence<MessageTypeList::size>{});
}

TEST(MessageTypes, RegistryGivesEachClassItsListPosition) {
  const MessageTypeRegistry& registry = MessageTypeRegistry::Instance();
  // Index 0 belongs to boost::mpl::void_, which stands ahead of the list; the first message class
  // has index 1.
  EXPECT_EQ(registry.IndexOf(typeid(boost::mpl::void_)), 0);
  EXPECT_EQ(registry.IndexOf(typeid(DuplicatePolygonMesh)), 1);
  EXPECT_EQ(registry.IndexOf(typeid(EndOfData)), 37);
  EXPECT_EQ(registry.IndexOf(typeid(CancelRender)), 47);
  EXPECT_EQ(registry.IndexOf(typeid(Maps::SketchUpBackground)), 64);
  // A type that was never listed is a programming error and not bad input, so it throws
  // std::logic_error and not StreamDesync.
  EXPECT_THROW(registry.IndexOf(typeid(int)), std::logic_error);
  int listed = 0;
  ForEachListed([&](std::int32_t index, const std::type_info& type, bool) {
    EXPECT_EQ(registry.IndexOf(type), index) << type.name();
    ++listed;
  });
  // The list has 64 positions, and position 20 is reserved, which leaves 63 classes.
  EXPECT_EQ(listed, 63);
}

TEST(MessageTypes, FactoryAndDispatchReachTheClassAtEachIndex) {
  ForEachListed([](std::int32_t index, const std::type_info& type, bool addressable) {
    const std::unique_ptr<Subclassable> message = Subclassable::instantiate(index);
    // ASSERT leaves only this call of the lambda; the remaining classes are still checked.
    ASSERT_TRUE(message) << index;
    EXPECT_EQ(message->typeIndex, index);
    EXPECT_EQ(typeid(*message), type) << index;
    // This is a cast from one base to the other through the complete object, so it yields null for
    // exactly those classes that do not derive from Addressable.
    const auto* node = dynamic_cast<const Addressable*>(message.get());
    EXPECT_EQ(node != nullptr, addressable) << index;
    if (node) {
      EXPECT_EQ(node->address, -1) << index;
    }
    // The return type is spelled out because a deduced one would drop the reference and try to
    // copy the std::type_info, which cannot be copied.
    const std::type_info& reached = message->apply([](auto& concrete) -> const std::type_info& {
      return typeid(std::remove_cvref_t<decltype(concrete)>);
    });
    EXPECT_EQ(reached, type) << index;
  });
}

// Destroying through either base runs the whole destructor (the sanitizers see any mismatch).
TEST(MessageTypes, AddressableMessagesDieThroughEitherBase) {
  ForEachListed([](std::int32_t index, const std::type_info&, bool addressable) {
    if (!addressable) return;
    std::unique_ptr<Subclassable> message = Subclassable::instantiate(index);
    // Ownership moves from the Subclassable pointer to the Addressable one, so the delete below
    // starts from the other base. It is correct only while both bases have virtual destructors.
    std::unique_ptr<Addressable> node(dynamic_cast<Addressable*>(message.release()));
    node.reset();
    message = Subclassable::instantiate(index);
    message.reset();
  });
}

// A refused index, and whether the exception carries the file, line and function of the throw.
struct Refusal {
  std::int32_t index;
  bool located;
};

TEST(MessageTypes, FactoryRefusesIndicesThatNameNoClass) {
  // Two kinds of refusal: 0 and 20 lie within the range but stand for no class and carry no
  // location; indices above 64 or below 0 do carry one.
  const std::vector<Refusal> cases = {{0, false},    {20, false}, {65, true},
                                      {1000, true},  {-1, true},  {std::numeric_limits<std::int32_t>::min(), true}};
  for (const Refusal& c : cases) {
    try {
      Subclassable::instantiate(c.index);
      ADD_FAILURE() << "created " << c.index;
    } catch (const StreamDesync& e) {
      EXPECT_STREQ(e.what(), "StreamDesync") << c.index;
      const auto* file = boost::get_error_info<boost::throw_file>(e);
      const auto* line = boost::get_error_info<boost::throw_line>(e);
      ASSERT_EQ(file != nullptr, c.located) << c.index;
      // The checks that follow dereference the location, which is null for the cases without one.
      if (!c.located) continue;
      EXPECT_STREQ(*file, "include\\interface\\commands\\Subclass");
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(*line, 255);
      const auto* function = boost::get_error_info<boost::throw_function>(e);
      ASSERT_NE(function, nullptr);
      // Only a part of the function text is compared, since compilers spell a full signature
      // differently.
      EXPECT_NE(std::string(*function).find("Subclassable::instantiate"), std::string::npos) << *function;
    }
  }
}

TEST(MessageTypes, DispatchRefusesAnIndexThatNamesNoClass) {
  struct Case {
    std::int32_t index;
    const char* text;
  };
  // The text for 0 has parentheses after apply and the others have none; the test holds both
  // spellings exactly.
  const std::vector<Case> cases = {{0, "Subclassable::apply() called on invalid Subclassable"},
                                   {20, "Subclassable::apply called on invalid Subclassable"},
                                   {65, "Subclassable::apply called on invalid Subclassable"},
                                   {-5, "Subclassable::apply called on invalid Subclassable"}};
  for (const Case& c : cases) {
    Commit message;
    // The object remains a Commit and only its index is overwritten. Dispatch goes by the index
    // and not by the dynamic type, so it must refuse before the visitor is called.
    message.typeIndex = c.index;
    bool visited = false;
    try {
      message.apply([&](auto&) { visited = true; });
      ADD_FAILURE() << "dispatched " << c.index;
    } catch (const StreamDesync& e) {
      EXPECT_STREQ(e.what(), c.text) << c.index;
      EXPECT_EQ(boost::get_error_info<boost::throw_file>(e), nullptr) << c.index;
    }
    EXPECT_FALSE(visited) << c.index;

    Orvex::MemoryOutput out;
    EXPECT_THROW(SerializeFields(message, out), StreamDesync) << c.index;
    // Serializing the fields goes through the same refusal, and it must happen before the first
    // byte is written, so the output stays empty.
    EXPECT_TRUE(out.Bytes().empty()) << c.index;
  }
}

}  // namespace
