/*
 * Turns a decoded message into text that tests can compare. MessageText writes the type index,
 * then lets the message apply its concrete type to Fields, which passes each field to a
 * FieldPrinter. The printer writes scalars and strings directly and recurses through Compound for
 * the rest, with everything going to one stream.
 */
#pragma once
// A received message as one line of text: its type index, then every field in wire order,
// separated by spaces. Strings are quoted, optionals "-" when absent, lists in brackets.
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/variant.hpp>

#include "interface/FieldCode.h"
#include "interface/MessageDispatch.h"
#include "interface/Subclassable.h"
#include "interface/commands/MessageTypeList.h"
#include "platform/Utf.h"

namespace CorvaneTest {

class FieldPrinter {
 public:
  static constexpr bool reading = false;

  explicit FieldPrinter(std::ostringstream& out) : out_(out) {}

  template <class... F>
  void operator()(F&&... fields) {
    (Field(fields), ...);
  }

 private:
  void Separate() { out_ << ' '; }

  template <class T>
  void Field(T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      Separate();
      out_ << (value ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<T>) {
      Separate();
      // Nine significant digits tell any two floats apart: 0.1f prints as 0.100000001.
      out_ << std::setprecision(9) << value;
    } else if constexpr (std::is_integral_v<T>) {
      Separate();
      // The unary plus promotes to int, so a std::uint8_t of 65 prints as 65 and not as the letter
      // A.
      out_ << +value;
    } else if constexpr (std::is_same_v<T, std::string>) {
      Separate();
      out_ << std::quoted(value);
    } else if constexpr (std::is_same_v<T, std::wstring>) {
      Separate();
      out_ << std::quoted(platform::WideToUtf8(value));
    } else {
      Compound(value);
    }
  }

  template <class T>
  void Compound(std::optional<T>& value) {
    if (value) {
      Field(*value);
    } else {
      Separate();
      out_ << '-';
    }
  }

  template <class T>
  void Compound(std::vector<T>& values) {
    Separate();
    out_ << '[';
    for (T& value : values) Field(value);
    // Elements bring their own leading space: 1 and 2 give "[ 1 2 ]", an empty list "[ ]".
    out_ << " ]";
  }

  template <class Member>
  void Compound(Orvex::Interface::SizeField<Member>& field) {
    Field(field.member);
  }

  template <class... T>
  void Compound(boost::variant<T...>& variant) {
    Separate();
    // The index tells apart alternatives whose values print alike.
    out_ << variant.which();
    boost::apply_visitor([this](auto& alternative) { Field(alternative); }, variant);
  }

  template <class Block>
  void Compound(Block& block) {
    // Chosen only when no more specialised overload fits; a nested block adds no text of its own.
    Fields(*this, block);
  }

  std::ostringstream& out_;
};

inline std::string MessageText(Orvex::Interface::Subclassable& message) {
  std::ostringstream out;
  out << message.typeIndex;
  FieldPrinter printer(out);
  message.apply([&printer](auto& concrete) { Fields(printer, concrete); });
  return out.str();
}

}  // namespace CorvaneTest
