// The record base and the field tables that drive every record operation.
//
// Each record class (generated from a schema) holds its fields in one standard-layout struct and
// describes them in a table: number, kind, key, where the member lives, its presence bit. Decode,
// encode, dictionary form, copy, equality, hash and merge are written once, here, over that table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/value.h"
#include "records/wire.h"

class WireCodable;

// A list of nested records, shared by reference like the records in it.
using RecordList = std::vector<std::shared_ptr<WireCodable>>;

enum class FieldKind : std::uint8_t {
  UInt64,
  UInt32,
  SInt32,
  Bool,
  Enum,
  Bytes,
  Text,
  Record,
  Records,  // list of records
  PackedUInt32,
  PackedSInt32,
};

constexpr bool isFlagged(FieldKind kind) noexcept { return kind <= FieldKind::Enum; }

struct EnumValueName {
  std::int32_t number;
  std::string_view name;
};

struct EnumDescriptor {
  std::string_view name;
  std::span<const EnumValueName> values;  // ascending by number

  // The value name, or empty when the table has no such value.
  std::string_view nameOf(std::int32_t number) const noexcept;
};

struct RecordDescriptor;

struct FieldDescriptor {
  std::uint32_t number;
  FieldKind kind;
  std::uint8_t presenceBit;  // flagged kinds only
  std::uint16_t offset;      // of the member within the record's field struct
  std::string_view key;
  const EnumDescriptor* enumType = nullptr;      // Enum
  const RecordDescriptor* recordType = nullptr;  // Record, RecordList
};

// What the decode loop does with one field number, decided when the record's table is built.
enum class DecodeOp : std::uint8_t {
  Store32,      // uint32 and enum: the low 32 bits of a varint
  StoreZigZag,  // sint32
  Store64,      // uint64
  StoreBool,
  Element,     // one element of a list of records
  Other,       // bytes, text, a record and packed lists, through the field descriptor
  Undeclared,  // a metric tag, or a value to pass over
};

constexpr DecodeOp decodeOpOf(FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::UInt32:
    case FieldKind::Enum:
      return DecodeOp::Store32;
    case FieldKind::SInt32:
      return DecodeOp::StoreZigZag;
    case FieldKind::UInt64:
      return DecodeOp::Store64;
    case FieldKind::Bool:
      return DecodeOp::StoreBool;
    case FieldKind::Records:
      return DecodeOp::Element;
    default:
      return DecodeOp::Other;
  }
}

// One field number's entry in the table the decode loop indexes by number: everything a scalar
// needs, so a field costs one table load and no descriptor lookup.
struct alignas(16) FieldSlot {
  constexpr FieldSlot() noexcept = default;
  constexpr FieldSlot(std::size_t memberOffset, FieldKind kind, unsigned presenceBit,
                      std::size_t fieldIndex) noexcept
      : presence(isFlagged(kind) ? std::uint64_t{1} << presenceBit : 0),
        offset(static_cast<std::uint16_t>(memberOffset)),
        op(decodeOpOf(kind)),
        field(static_cast<std::uint8_t>(fieldIndex + 1)) {}

  std::uint64_t presence = 0;  // the field's presence bit as a mask (flagged kinds only)
  std::uint16_t offset = 0;    // of the member within the record's field struct
  DecodeOp op = DecodeOp::Undeclared;
  std::uint8_t field = 0;  // index of the field descriptor + 1; 0 when undeclared
};

struct RecordDescriptor {
  std::string_view name;
  std::span<const FieldDescriptor> fields;    // declaration order
  std::span<const std::uint8_t> numberOrder;  // field indices by ascending number
  std::span<const FieldSlot> slotOfNumber;    // by number, up to the largest declared one
  std::uint16_t flagsOffset;                  // of the presence word
  std::uint8_t flagsBytes;                    // 0 (no flagged field), 4 or 8
  std::shared_ptr<WireCodable> (*create)();
  // Like `create`, and also answers where the new record's field struct is, so that the
  // decoder can fill a nested record without asking it through virtual calls.
  std::shared_ptr<WireCodable> (*createWithFields)(char*& fields);

  const FieldDescriptor* fieldWithNumber(std::uint32_t number) const noexcept {
    if (number >= slotOfNumber.size() || slotOfNumber[number].field == 0) return nullptr;
    return &fields[slotOfNumber[number].field - 1u];
  }
};

class WireCodable {
 public:
  virtual ~WireCodable() = default;
  WireCodable(const WireCodable&) = delete;
  WireCodable& operator=(const WireCodable&) = delete;

  virtual const RecordDescriptor& descriptor() const noexcept = 0;

  // "<Type: address>", one blank, then the text form of the dictionary.
  std::string description() const;
  // One entry per present field, in declaration order.
  platform::Dictionary dictionaryRepresentation() const;
  // Decodes fields from the reader into this record; false when the input was malformed.
  bool readFrom(WireReader& reader);
  // Encodes the present fields in field-number order.
  void writeTo(WireWriter& writer) const;
  // Shallow copy of the present fields into `other` (nothing happens for another type).
  void copyTo(WireCodable& other) const;
  // Deep copy.
  std::shared_ptr<WireCodable> copyWithZone() const;
  // True only for a record of exactly this type whose every field matches.
  bool isEqual(const WireCodable* other) const;
  std::uint64_t hash() const;
  // Takes over what is present in `other` (nothing happens for another type).
  void mergeFrom(const WireCodable& other);

 protected:
  WireCodable() = default;
  virtual void* fieldStorage() noexcept = 0;
  const void* fieldStorage() const noexcept {
    return const_cast<WireCodable*>(this)->fieldStorage();
  }
  // `readFrom` for a caller that knows the record's type and field struct.
  static bool readFields(char* fields, const RecordDescriptor& type, WireReader& reader);

  friend struct RecordRuntime;
};

// The generated classes derive from this to gain their typed constructor from bytes.
template <typename Derived>
class Record : public WireCodable {
 public:
  static std::shared_ptr<WireCodable> create() { return std::make_shared<Derived>(); }
  static std::shared_ptr<WireCodable> createWithFields(char*& fields) {
    auto record = std::make_shared<Derived>();
    fields = fieldsOf(*record);
    return record;
  }

  // A record decoded from the bytes, or none when they are malformed.
  static std::shared_ptr<Derived> decodeFromBytes(std::span<const std::uint8_t> bytes) {
    auto record = std::make_shared<Derived>();
    WireReader reader(bytes);
    if (!readFields(fieldsOf(*record), Derived::kDescriptor, reader)) return nullptr;
    return record;
  }
  static std::shared_ptr<Derived> decodeFromBytes(const platform::Bytes& bytes) {
    return decodeFromBytes(bytes.span());
  }

  std::shared_ptr<Derived> copy() const {
    return std::static_pointer_cast<Derived>(copyWithZone());
  }

 private:
  // The generated class befriends its base for this: the field struct without a virtual call.
  static char* fieldsOf(Derived& record) noexcept { return reinterpret_cast<char*>(&record.f_); }
};

// Shared helpers behind the generated accessors.
namespace record_access {

template <typename Word>
inline bool testFlag(Word word, unsigned bit) noexcept {
  return ((word >> bit) & 1u) != 0;
}
template <typename Word>
inline void setFlag(Word& word, unsigned bit, bool on) noexcept {
  const Word mask = static_cast<Word>(Word{1} << bit);
  word = on ? static_cast<Word>(word | mask) : static_cast<Word>(word & ~mask);
}

inline std::uint64_t listCount(const std::shared_ptr<RecordList>& list) noexcept {
  return list ? list->size() : 0;
}
inline void listClear(const std::shared_ptr<RecordList>& list) noexcept {
  if (list) list->clear();
}
// A none element is not added: every element of a list is a record.
inline void listAdd(std::shared_ptr<RecordList>& list, std::shared_ptr<WireCodable> element) {
  if (!element) return;
  if (!list) list = std::make_shared<RecordList>();
  // Lists are short (a neighbour report has up to eight cells): room for eight from the start
  // saves the reallocations, which cost more than the few unused slots.
  if (list->capacity() == 0) list->reserve(8);
  list->push_back(std::move(element));
}
// None without a list; the range error for an index at or beyond the count; none for an
// element of another type that a caller put in a shared list.
template <typename T>
std::shared_ptr<T> listAt(const std::shared_ptr<RecordList>& list, std::uint64_t index) {
  if (!list) return nullptr;
  if (index >= list->size()) throw std::out_of_range(rangeErrorReason(index, list->size()));
  return std::dynamic_pointer_cast<T>((*list)[static_cast<std::size_t>(index)]);
}

}  // namespace record_access
