#pragma once
// One field code reads and writes every protocol message.
//
// A message class or a field block declares its fields once, in wire order, as a function
// template beside the class (found by argument-dependent lookup):
//
//   struct Point3 { float x = 0, y = 0, z = 0; };
//   template <class Io> void Fields(Io& io, Point3& p) { io(p.x, p.y, p.z); }
//
//   class SetName : public Subclass<SetName> {
//    public:
//     std::int32_t address = -1;
//     std::string name;
//   };
//   template <class Io> void Fields(Io& io, SetName& m) { io(m.address, m.name); }
//
//   template <class Io> void Fields(Io&, ClearScene&) {}   // no payload
//
// io(...) takes its fields one after another:
//   bool, integers, floats, enums   their own bytes; a bool is one byte and reads true when nonzero
//   std::string                     u64 byte count, then the bytes
//   std::wstring                    u64 count of UTF-16 units, then the units
//   std::vector<T>                  u64 element count, then the elements; a vector of plain
//                                   scalars or of blocks made only of them moves in one transfer
//   std::optional<T>                flag byte, then T when the flag is set
//   boost::variant<T...>            i32 alternative index, then that alternative; an index that
//                                   names no alternative reads nothing and keeps the variant
//                                   (the alternatives must be distinct types)
//   AsSize(member)                  a SizeType member or std::vector<SizeType>: u64 on the wire,
//                                   refused with TooBigForArchitecture when it does not fit
//   a class with its own Fields     a nested block: its fields, in place, with no header
// A payload selected by an earlier field reads that field first: after io(kind) the member
// holds the received value. Io::reading tells the direction where it matters.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

#include "interface/OrvexIO.h"
#include "interface/ProtocolErrors.h"
#include "interface/SizeType.h"
#include "platform/LargePages.h"
#include "platform/Utf.h"

namespace Orvex::Interface {

static_assert(std::endian::native == std::endian::little, "the wire carries values as they lie in memory");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "f32 fields are IEEE 754 singles");

// A peer-given count reserves storage only as its elements arrive: a first step of at most
// FirstStepBytes, then at most ReserveLimitBytes, growing beyond that as more data comes, so a
// count larger than the data sent cannot exhaust memory. Packed runs and texts arrive in
// transfers of at most BulkStepBytes.
inline constexpr std::size_t FirstStepBytes = std::size_t{64} << 10;
inline constexpr std::size_t ReserveLimitBytes = std::size_t{64} << 20;
inline constexpr std::size_t BulkStepBytes = std::size_t{1} << 20;

template <class Member>
struct SizeField {
  Member& member;
};

inline SizeField<SizeType> AsSize(SizeType& member) { return {member}; }
inline SizeField<std::vector<SizeType>> AsSize(std::vector<SizeType>& member) { return {member}; }

namespace FieldCode_Detail {

template <class T>
inline constexpr bool IsScalar = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>;

template <class T>
inline constexpr bool IsSizeField = false;
template <class Member>
inline constexpr bool IsSizeField<SizeField<Member>> = true;

// Walks a block's Fields and checks that its scalars tile the object in declaration order:
// then its bytes in memory are its bytes on the wire.
class LayoutProbe {
 public:
  static constexpr bool reading = false;

  LayoutProbe(const void* object, std::size_t objectSize)
      : base_(static_cast<const unsigned char*>(object)), size_(objectSize) {}

  template <class... F>
  void operator()(F&&... fields) {
    (Visit(fields), ...);
  }

  bool Packed() const { return packed_ && offset_ == size_; }

 private:
  template <class T>
  void Visit(T& field) {
    if constexpr (IsScalar<T>) {
      const auto* at = reinterpret_cast<const unsigned char*>(&field);
      packed_ = packed_ && at == base_ + offset_;
      offset_ += sizeof(T);
    } else if constexpr (std::is_class_v<T> && std::is_trivially_copyable_v<T> && !IsSizeField<T>) {
      Fields(*this, field);
    } else {
      packed_ = false;
    }
  }

  const unsigned char* base_;
  std::size_t size_;
  std::size_t offset_ = 0;
  bool packed_ = true;
};

// True when a T's memory is its wire form, so a run of T moves in one transfer.
template <class T>
bool IsPacked() {
  if constexpr (IsScalar<T>) {
    return true;
  } else if constexpr (std::is_class_v<T> && std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>) {
    static const bool packed = [] {
      T probeObject{};
      LayoutProbe probe(&probeObject, sizeof(T));
      Fields(probe, probeObject);
      return probe.Packed();
    }();
    return packed;
  } else {
    return false;
  }
}

// The most elements a vector may announce: the size type's range divided by the element size.
template <class Vector>
std::uint64_t MaxElementCount(const Vector& vector) {
  return std::min<std::uint64_t>(SizeTypeMax / sizeof(typename Vector::value_type), vector.max_size());
}

}  // namespace FieldCode_Detail

// The field visitor over one stream: FieldIO<OrvexInput> reads, FieldIO<OrvexOutput> writes.
template <class Stream>
class FieldIO {
 public:
  static constexpr bool reading = std::is_base_of_v<OrvexInput, Stream>;

  explicit FieldIO(Stream& stream) : stream_(stream) {}

  template <class... F>
  void operator()(F&&... fields) {
    (Field(fields), ...);
  }

 private:
  using Bytes = std::conditional_t<reading, void*, const void*>;

  void Transfer(Bytes bytes, std::size_t size) {
    if (size != 0) stream_.transfer(bytes, size);
  }

  // A u64 count: writes `held`, or returns the count read.
  std::uint64_t Count(std::size_t held) {
    std::uint64_t count = held;
    Transfer(&count, sizeof count);
    return count;
  }

  template <class T>
    requires FieldCode_Detail::IsScalar<T>
  void Field(T& value) {
    Transfer(&value, sizeof value);
  }

  void Field(bool& value) {
    std::uint8_t byte = value ? 1 : 0;
    Transfer(&byte, 1);
    if constexpr (reading) value = byte != 0;
  }

  template <class Block>
    requires(std::is_class_v<Block>)
  void Field(Block& block) {
    Fields(*this, block);
  }

  void Field(std::string& text) {
    if constexpr (reading) {
      std::string received;
      ReadText(received);
      text = std::move(received);
    } else {
      Count(text.size());
      Transfer(text.data(), text.size());
    }
  }

  void Field(std::wstring& text) {
    if constexpr (reading) {
      std::u16string units;
      ReadText(units);
      text = platform::Utf16ToWide(units);
    } else {
      const std::u16string units = platform::WideToUtf16(text);
      Count(units.size());
      Transfer(units.data(), units.size() * sizeof(char16_t));
    }
  }

  template <class T, class A>
  void Field(std::vector<T, A>& vector) {
    Sequence(vector, FieldCode_Detail::IsPacked<T>(), [this](T& element) { Field(element); });
  }

  template <class T>
  void Field(std::optional<T>& value) {
    std::uint8_t present = value.has_value() ? 1 : 0;
    Transfer(&present, 1);
    if constexpr (reading) {
      if (present == 0) {
        value.reset();
        return;
      }
      value.emplace();
    }
    if (present != 0) Field(*value);
  }

  template <class... T>
  void Field(boost::variant<T...>& variant) {
    std::int32_t which = variant.which();
    Transfer(&which, sizeof which);
    if constexpr (reading) {
      ReadAlternative(variant, which, std::index_sequence_for<T...>{});
    } else {
      boost::apply_visitor([this](auto& alternative) { this->Field(alternative); }, variant);
    }
  }

  void Field(SizeField<SizeType> field) { Size(field.member); }

  void Field(SizeField<std::vector<SizeType>> field) {
    Sequence(field.member, sizeof(SizeType) == sizeof(std::uint64_t), [this](SizeType& item) { Size(item); });
  }

  void Size(SizeType& member) {
    std::uint64_t wide = member;
    Transfer(&wide, sizeof wide);
    if constexpr (reading) {
      if (wide > SizeTypeMax) throw TooBigForArchitecture();
      member = static_cast<SizeType>(wide);
    }
  }

  // A counted run of elements; `packed` runs move in bounded bulk transfers.
  template <class T, class A, class ElementField>
  void Sequence(std::vector<T, A>& vector, bool packed, ElementField element) {
    if constexpr (reading) {
      const std::uint64_t count = Count(0);
      if (count > SizeTypeMax) throw TooBigForArchitecture();
      std::vector<T, A> received;
      if (count > FieldCode_Detail::MaxElementCount(received)) throw std::length_error("vector::reserve");
      if (packed) {
        ReadBulk(received, count);
      } else {
        received.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, Elements<T>(FirstStepBytes))));
        for (std::uint64_t i = 0; i < count; ++i) {
          T item{};
          element(item);
          received.push_back(std::move(item));
        }
      }
      vector.swap(received);
    } else {
      Count(vector.size());
      if (packed) {
        Transfer(vector.data(), vector.size() * sizeof(T));
      } else {
        for (T& item : vector) element(item);
      }
    }
  }

  // A string's count must leave room for its terminator in the size type.
  template <class Text>
  void ReadText(Text& text) {
    const std::uint64_t count = Count(0);
    if (count >= SizeTypeMax) throw TooBigForArchitecture();
    if (count + 1 > text.max_size()) throw std::bad_alloc();
    ReadBulk(text, count);
  }

  template <class T>
  static constexpr std::size_t Elements(std::size_t bytes) {
    return std::max<std::size_t>(1, bytes / sizeof(T));
  }

  // Fills a contiguous container with `count` elements. The first small step arrives before
  // more is reserved, so a count that the peer does not follow with data costs little; later
  // steps fill the reserved storage while each is in cache.
  template <class Container>
  void ReadBulk(Container& container, std::uint64_t count) {
    using T = typename Container::value_type;
    std::size_t done = 0;
    const auto readStep = [&](std::size_t limit) {
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, limit));
      container.resize(done + step);
      Transfer(container.data() + done, step * sizeof(T));
      done += step;
    };
    readStep(Elements<T>(FirstStepBytes));
    if (done < count) {
      container.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, Elements<T>(ReserveLimitBytes))));
      // A big mesh array is filled step by step: on huge pages that costs few page faults.
      platform::AdviseHugePages(container.data(), container.capacity() * sizeof(T));
    }
    while (done < count) readStep(Elements<T>(BulkStepBytes));
  }

  template <class... T, std::size_t... I>
  void ReadAlternative(boost::variant<T...>& variant, std::int32_t which, std::index_sequence<I...>) {
    (void)((which == static_cast<std::int32_t>(I) ? (ReadInto<T>(variant), true) : false) || ...);
  }

  template <class Alternative, class Variant>
  void ReadInto(Variant& variant) {
    Alternative value{};
    Field(value);
    variant = std::move(value);
  }

  Stream& stream_;
};

}  // namespace Orvex::Interface
