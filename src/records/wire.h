// Protocol Buffers wire runtime of the records: the reader, the writer and the packed lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/services/value.h"

// Reads the wire format from a borrowed buffer. Every read is checked against `length`; a read
// past it sets the error flag and yields 0, so a decoder never touches bytes beyond the range.
class WireReader {
 public:
  // Marks the length that enclosed an entered block.
  struct Mark {
    std::uint64_t outerLength = 0;
  };

  WireReader(const std::uint8_t* buffer, std::uint64_t length) noexcept
      : buffer_(buffer), length_(buffer != nullptr ? length : 0) {}
  explicit WireReader(std::span<const std::uint8_t> bytes) noexcept
      : WireReader(bytes.data(), bytes.size()) {}

  std::uint64_t position() const noexcept { return position_; }
  std::uint64_t length() const noexcept { return length_; }
  bool hasError() const noexcept { return error_; }
  bool atEnd() const noexcept { return position_ >= length_; }
  std::uint64_t remaining() const noexcept { return atEnd() ? 0 : length_ - position_; }

  std::uint8_t readByte() noexcept {
    if (position_ == UINT64_MAX || position_ + 1 > length_) {
      error_ = true;
      return 0;
    }
    return buffer_[position_++];
  }

  // The varint at `p` (p <= end): its value and the address of the byte after it. `next` is
  // null when the bytes end inside the varint; the value is then 0. Works on raw pointers so
  // that a decode loop can keep its position in a register.
  struct VarintRead {
    std::uint64_t value;
    const std::uint8_t* next;
  };
  static VarintRead readVarintAt(const std::uint8_t* p, const std::uint8_t* end) noexcept {
    // Keys and small values take one or two bytes.
    if (p < end) [[likely]] {
      if (p[0] < 0x80) return {p[0], p + 1};
      if (p + 1 < end && p[1] < 0x80) return {(p[0] & 0x7Fu) | (std::uint64_t{p[1]} << 7), p + 2};
    }
    return readLongVarintAt(p, end);
  }

  // Base-128 varint of at most ten bytes. Answers 0 when the read failed, and 0 (error clear,
  // ten bytes consumed) when all ten bytes carried a continuation bit.
  std::uint64_t readVarint() noexcept {
    const VarintRead v = readVarintAt(buffer_ + position_, buffer_ + length_);
    if (v.next == nullptr) {
      position_ = length_;  // cut short: every remaining byte is consumed
      error_ = true;
      return 0;
    }
    position_ = static_cast<std::uint64_t>(v.next - buffer_);
    return v.value;
  }

  // Passes over one value of the given wire type. Fails (sets the error flag) for wire types 6
  // and 7, field number 0, a stray end-group key and any read past the end.
  bool skip(std::uint32_t fieldNumber, std::uint32_t wireType) noexcept;

  // One length-delimited value. A length past the end fails, consumes nothing more and sets the
  // error flag; the result is then empty.
  bool readBytes(platform::Bytes& out);
  bool readText(platform::Text& out);

  // Reads a length varint and narrows the readable range to that block.
  bool enterBlock(Mark& mark) noexcept;
  // Restores the enclosing range and moves to the end of the block, so bytes a nested record left
  // unread (it stopped at an end-group key) are never taken as fields of the outer one.
  void leaveBlock(const Mark& mark) noexcept {
    if (position_ < length_) position_ = length_;
    length_ = mark.outerLength;
  }

 private:
  static VarintRead readLongVarintAt(const std::uint8_t* p, const std::uint8_t* end) noexcept;
  bool readDelimited(std::string_view& out) noexcept;

  const std::uint8_t* buffer_ = nullptr;
  std::uint64_t position_ = 0;
  std::uint64_t length_ = 0;
  bool error_ = false;

  // The record runtime decodes over the buffer directly and writes the position back once.
  friend struct RecordRuntime;
};

// Writes the wire format into a growing buffer. Each field writer writes the key, then the
// value; the field number kNoKey writes the value alone (elements inside a packed block).
class WireWriter {
 public:
  static constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

  struct Mark {
    std::size_t start = 0;
  };

  void writeUInt64(std::uint64_t value, std::uint32_t fieldNumber);
  void writeUInt32(std::uint32_t value, std::uint32_t fieldNumber);
  // Enumerations: negative values are sign-extended to ten bytes, as the standard does.
  void writeInt32(std::int32_t value, std::uint32_t fieldNumber);
  void writeSInt32(std::int32_t value, std::uint32_t fieldNumber);
  void writeBool(bool value, std::uint32_t fieldNumber);
  void writeBytes(const platform::Bytes& value, std::uint32_t fieldNumber);
  void writeText(const platform::Text& value, std::uint32_t fieldNumber);
  // A length-delimited value holding whatever `writeBody` writes (a nested record).
  template <typename Body>
  void writeNested(std::uint32_t fieldNumber, Body&& writeBody) {
    Mark mark;
    openPackedBlock(mark, fieldNumber);
    writeBody(*this);
    closePackedBlock(mark);
  }
  void openPackedBlock(Mark& mark, std::uint32_t fieldNumber);
  void closePackedBlock(const Mark& mark);

  std::string_view data() const noexcept { return buffer_; }
  std::span<const std::uint8_t> span() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()};
  }
  platform::Bytes bytes() const { return platform::Bytes(buffer_); }

 private:
  void writeKey(std::uint32_t fieldNumber, std::uint32_t wireType);
  void writeVarint(std::uint64_t value);

  std::string buffer_;
};

// A packed list of 32-bit integers that belongs to one record. Empty lists hold no storage.
template <typename T>
class WireRepeated {
 public:
  WireRepeated() noexcept = default;
  WireRepeated(const WireRepeated& other) { copyFrom(other); }
  WireRepeated& operator=(const WireRepeated& other) {
    if (this != &other) copyFrom(other);
    return *this;
  }
  ~WireRepeated() { clear(); }

  const T* values() const noexcept { return values_; }
  std::uint64_t count() const noexcept { return count_; }
  std::uint64_t capacity() const noexcept { return capacity_; }

  void add(T value);
  // Empties the list and frees its storage.
  void clear() noexcept;
  // Replaces the contents with a copy of the source's, in storage of its own.
  void copyFrom(const WireRepeated& source) { set(source.values_, source.count_); }
  // Replaces the contents with a copy of `count` values.
  void set(const T* values, std::uint64_t count);
  // Throws std::out_of_range with the reason "idx (N) is out of range (COUNT)".
  T at(std::uint64_t index) const;

  platform::List arrayForm() const;
  std::uint64_t hash() const noexcept;
  friend bool operator==(const WireRepeated& a, const WireRepeated& b) noexcept {
    if (a.count_ != b.count_) return false;
    for (std::uint64_t i = 0; i < a.count_; ++i) {
      if (a.values_[i] != b.values_[i]) return false;
    }
    return true;
  }

 private:
  T* values_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t capacity_ = 0;
};

using WireRepeatedInt32 = WireRepeated<std::int32_t>;
using WireRepeatedUInt32 = WireRepeated<std::uint32_t>;

extern template class WireRepeated<std::int32_t>;
extern template class WireRepeated<std::uint32_t>;

// The reason of the range error of an index at or beyond the count of a list.
std::string rangeErrorReason(std::uint64_t index, std::uint64_t count);

// The zig-zag mapping of sint32 values.
constexpr std::int32_t zigZagDecode32(std::uint32_t n) noexcept {
  return static_cast<std::int32_t>((n >> 1) ^ (0u - (n & 1u)));
}
constexpr std::uint32_t zigZagEncode32(std::int32_t v) noexcept {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
