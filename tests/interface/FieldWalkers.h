#pragma once
// Test doubles that walk a message's Fields: one gives every field on the wire a new value,
// the other cuts the encoding into one byte string per field.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

#include "interface/FieldCode.h"
#include "interface/MemoryStreams.h"

namespace walk {

using Bytes = std::vector<std::uint8_t>;

// Blocks are walked into; everything else is one field.
template <class Io, class T>
concept Block = std::is_class_v<T> && requires(Io& io, T& t) { Fields(io, t); };

// Sets every field (or only the field numbered `only`) to a value unlike its current one and
// unlike that of every other field: vectors get two elements, optionals a value, variants
// the next alternative, strings text with a zero byte or a surrogate pair.
class Perturber {
 public:
  static constexpr bool reading = true;

  explicit Perturber(int only = -1, int seed = 1) : only_(only), step_(seed) {}

  template <class... F>
  void operator()(F&&... fields) {
    (Visit(fields), ...);
  }

 private:
  template <class T>
  void Visit(T& field) {
    if constexpr (Block<Perturber, T>) {
      Fields(*this, field);
    } else {
      if (only_ < 0 || field_ == only_) Change(field);
      ++field_;
    }
  }

  template <class T>
  void Fill(T& value) {
    if constexpr (Block<Perturber, T>) {
      Perturber all(-1, step_ + 1000);
      Fields(all, value);
      step_ += 7;
    } else {
      Change(value);
    }
  }

  void Change(bool& value) { value = !value; }

  template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  void Change(T& value) {
    const int step = step_++;
    T candidate = std::is_floating_point_v<T> ? static_cast<T>(1.5 + 0.25 * step) : static_cast<T>(step % 100 + 2);
    if (candidate == value) candidate = static_cast<T>(candidate + 1);
    value = candidate;
  }

  void Change(std::string& text) { text = std::string("t\0x", 3) + std::to_string(step_++); }

  void Change(std::wstring& text) { text = L"w\u00e9\U0001F600" + std::to_wstring(step_++); }

  template <class T, class A>
  void Change(std::vector<T, A>& vector) {
    vector.resize(2);
    for (T& element : vector) Fill(element);
  }

  template <class T>
  void Change(std::optional<T>& value) {
    if (!value) value.emplace();
    Fill(*value);
  }

  template <class... T>
  void Change(boost::variant<T...>& variant) {
    const int next = (variant.which() + 1) % static_cast<int>(sizeof...(T));
    Select(variant, next, std::index_sequence_for<T...>{});
    boost::apply_visitor([this](auto& alternative) { Fill(alternative); }, variant);
  }

  template <class... T, std::size_t... I>
  void Select(boost::variant<T...>& variant, int which, std::index_sequence<I...>) {
    (void)((which == static_cast<int>(I) ? (variant = T{}, true) : false) || ...);
  }

  void Change(Orvex::Interface::SizeField<Orvex::Interface::SizeType> field) {
    field.member = static_cast<Orvex::Interface::SizeType>(step_++ + 3);
  }

  void Change(Orvex::Interface::SizeField<std::vector<Orvex::Interface::SizeType>> field) {
    field.member = {static_cast<Orvex::Interface::SizeType>(step_), static_cast<Orvex::Interface::SizeType>(step_ + 1)};
    step_ += 2;
  }

  int only_;
  int step_;
  int field_ = 0;
};

// The encoding of each field, blocks walked into.
class FieldBytes {
 public:
  static constexpr bool reading = false;

  template <class... F>
  void operator()(F&&... fields) {
    (Visit(fields), ...);
  }

  std::vector<Bytes> fields;

 private:
  template <class T>
  void Visit(T& field) {
    if constexpr (Block<FieldBytes, T>) {
      Fields(*this, field);
    } else {
      Orvex::MemoryOutput out;
      Orvex::Interface::FieldIO<Orvex::OrvexOutput> io(out);
      io(field);
      fields.push_back(out.Bytes());
    }
  }
};

template <class Message>
std::vector<Bytes> FieldsOf(Message& message) {
  FieldBytes walker;
  Fields(walker, message);
  return walker.fields;
}

}  // namespace walk
