/*
 * Reads and writes Protocol Buffers wire data and stores the packed integer lists. The reader
 * advances a position within a readable length; a failed read sets an error flag that no reader
 * function here clears, so callers can test it after a step. Entering a block narrows that length
 * until the block is left. The writer appends to a single buffer, normally a key and then a value,
 * and puts a block's length in place only when the block is closed. The lists own C-allocated
 * storage and are compiled here for two element types.
 */
#include "records/wire.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

namespace {
// Wire types occupy the low three bits of a key. Values 6 and 7 have no constant and end in the
// default branch of `skip`.
constexpr std::uint32_t kVarint = 0;
constexpr std::uint32_t kFixed64 = 1;
constexpr std::uint32_t kDelimited = 2;
constexpr std::uint32_t kStartGroup = 3;
constexpr std::uint32_t kEndGroup = 4;
constexpr std::uint32_t kFixed32 = 5;
}  // namespace

WireReader::VarintRead WireReader::readLongVarintAt(const std::uint8_t* p,
                                                    const std::uint8_t* end) noexcept {
  if (end - p >= 10) {
    // No byte of the varint can lie past the end, so none is checked. Each byte is added with
    // 1 taken off its 7-bit group, which cancels the continuation bit the byte before left in
    // the sum; bits past 64 drop out, as the sum is taken modulo 2^64.
    std::uint64_t value = p[0];
    if (value < 0x80) return {value, p + 1};
#pragma GCC unroll 9
    for (unsigned i = 1; i < 10; ++i) {
      const std::uint64_t b = p[i];
      // For the bytes 0x80 0x80 0x01 the sum starts at 128, gains 127 << 7 = 16256 to reach 16384,
      // then gains 0 << 14, giving 16384 without masking any byte.
      value += (b - 1) << (7 * i);
      if (b < 0x80) return {value, p + i + 1};
    }
    return {0, p + 10};  // ten bytes all with a continuation bit read as 0 and stay consumed
  }
  // Fewer than ten bytes remain: a varint that runs into the end is a failed read.
  const auto available = static_cast<std::size_t>(end - p);
  std::uint64_t value = 0;
  // At most nine bytes are left here, so the largest shift is 56 and no bits are lost. With no
  // bytes left, the loop is passed over and the null address reports the failure.
  for (std::size_t i = 0; i < available; ++i) {
    const std::uint8_t b = p[i];
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) return {value, p + i + 1};
  }
  return {0, nullptr};
}

// The view points into the borrowed buffer and lasts only as long as it does. `out` is assigned
// only on success; when the length is too large, the length varint itself stays consumed.
bool WireReader::readDelimited(std::string_view& out) noexcept {
  const std::uint64_t size = readVarint();
  if (error_) return false;
  // Compared with what remains, never added to the position: a length near 2^64 cannot wrap.
  if (size > remaining()) {
    error_ = true;
    return false;
  }
  out = std::string_view(reinterpret_cast<const char*>(buffer_ + position_), size);
  position_ += size;
  return true;
}

bool WireReader::readBytes(platform::Bytes& out) {
  std::string_view raw;
  if (!readDelimited(raw)) return false;
  out = platform::Bytes(raw);
  return true;
}

bool WireReader::readText(platform::Text& out) {
  std::string_view raw;
  if (!readDelimited(raw)) return false;
  out = platform::Text(raw);
  return true;
}

bool WireReader::enterBlock(Mark& mark) noexcept {
  const std::uint64_t size = readVarint();
  if (error_) return false;
  if (size > remaining()) {
    error_ = true;
    return false;
  }
  mark.outerLength = length_;
  // The sum cannot overflow, because the size was checked against what remains. With position 10,
  // size 5 and length 40, the readable end becomes 15 until `leaveBlock` restores 40. Nested marks
  // must therefore be left innermost first.
  length_ = position_ + size;
  return true;
}

// Expects the key to have been read already, with the position at the value.
bool WireReader::skip(std::uint32_t fieldNumber, std::uint32_t wireType) noexcept {
  if (fieldNumber == 0) {
    error_ = true;
    return false;
  }
  // Groups nest; a depth count (no recursion) finds the matching end-group key.
  std::uint64_t depth = 0;
  for (;;) {
    switch (wireType) {
      case kVarint:
        readVarint();
        break;
      case kFixed64:
      case kFixed32: {
        const std::uint64_t size = wireType == kFixed64 ? 8 : 4;
        if (size > remaining()) {
          error_ = true;
          return false;
        }
        position_ += size;
        break;
      }
      case kDelimited: {
        std::string_view ignored;
        readDelimited(ignored);
        break;
      }
      case kStartGroup:
        ++depth;
        break;
      case kEndGroup:
        if (depth == 0) {
          error_ = true;
          return false;
        }
        --depth;
        break;
      default:
        error_ = true;
        return false;
    }
    // The varint and delimited cases ignore their results, so this check is what catches their
    // failures.
    if (error_) return false;
    // A plain value ends after one pass. An opened group keeps the loop reading keys until its
    // depth returns to 0; data that ends first makes the next key read fail.
    if (depth == 0) return true;
    const std::uint64_t key = readVarint();
    if (error_) return false;
    wireType = static_cast<std::uint32_t>(key & 7);
  }
}

void WireWriter::writeVarint(std::uint64_t value) {
  // Ten groups of seven bits cover all 64 bits, so the array cannot overflow. The lowest group
  // goes first: 300 becomes 0xAC 0x02, and 0 still writes one byte.
  char bytes[10];
  std::size_t n = 0;
  while (value >= 0x80) {
    bytes[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<char>(value);
  buffer_.append(bytes, n);
}

void WireWriter::writeKey(std::uint32_t fieldNumber, std::uint32_t wireType) {
  // Field 3 with a delimited value gives 3 << 3 | 2 = 26. Widening before the shift keeps the top
  // bits of a large field number.
  if (fieldNumber != kNoKey) writeVarint((static_cast<std::uint64_t>(fieldNumber) << 3) | wireType);
}

void WireWriter::writeUInt64(std::uint64_t value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kVarint);
  writeVarint(value);
}

void WireWriter::writeUInt32(std::uint32_t value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kVarint);
  writeVarint(value);
}

void WireWriter::writeInt32(std::int32_t value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kVarint);
  writeVarint(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

void WireWriter::writeSInt32(std::int32_t value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kVarint);
  // Zig-zag keeps small negative numbers short: -1 maps to 1, 1 to 2 and -2 to 3, each a single
  // byte.
  writeVarint(zigZagEncode32(value));
}

void WireWriter::writeBool(bool value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kVarint);
  writeVarint(value ? 1 : 0);
}

void WireWriter::writeBytes(const platform::Bytes& value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kDelimited);
  writeVarint(value.size());
  buffer_.append(value.view());
}

void WireWriter::writeText(const platform::Text& value, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kDelimited);
  writeVarint(value.size());
  buffer_.append(value.view());
}

void WireWriter::openPackedBlock(Mark& mark, std::uint32_t fieldNumber) {
  writeKey(fieldNumber, kDelimited);
  // Taken after the key, so the mark is where the length will later be inserted.
  mark.start = buffer_.size();
}

// The length's own width depends on the size, so it is known only now: 200 bytes of contents need
// a two-byte length. Inserting it shifts the contents, so nested blocks must close innermost first
// for outer marks to stay valid.
void WireWriter::closePackedBlock(const Mark& mark) {
  // The length goes in front of the block's contents, which are already written.
  const std::size_t size = buffer_.size() - mark.start;
  std::string tail = buffer_.substr(mark.start);
  buffer_.resize(mark.start);
  writeVarint(size);
  buffer_.append(tail);
}

std::string rangeErrorReason(std::uint64_t index, std::uint64_t count) {
  return "idx (" + std::to_string(index) + ") is out of range (" + std::to_string(count) + ")";
}

template <typename T>
void WireRepeated<T>::add(T value) {
  if (count_ == capacity_) {
    // Capacity goes 4, 8, 16 from an empty list, but 3 to 6 after `set` stored three values. The
    // members change only once the allocation succeeds, so a throw leaves the list as it was.
    const std::uint64_t grown = capacity_ == 0 ? 4 : capacity_ * 2;
    void* bigger = std::realloc(values_, static_cast<std::size_t>(grown) * sizeof(T));
    if (bigger == nullptr) throw std::bad_alloc();
    values_ = static_cast<T*>(bigger);
    capacity_ = grown;
  }
  values_[count_++] = value;
}

template <typename T>
void WireRepeated<T>::clear() noexcept {
  std::free(values_);
  values_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

template <typename T>
void WireRepeated<T>::set(const T* values, std::uint64_t count) {
  if (values == values_) return;  // setting a list to itself keeps it
  // The old storage goes before the new is requested, so a failed allocation leaves an empty list,
  // not the earlier contents.
  clear();
  if (count == 0 || values == nullptr) return;
  values_ = static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T)));
  if (values_ == nullptr) throw std::bad_alloc();
  std::memcpy(values_, values, static_cast<std::size_t>(count) * sizeof(T));
  count_ = count;
  capacity_ = count;
}

template <typename T>
T WireRepeated<T>::at(std::uint64_t index) const {
  if (index >= count_) {
    throw std::out_of_range(rangeErrorReason(index, count_));
  }
  return values_[index];
}

template <typename T>
platform::List WireRepeated<T>::arrayForm() const {
  platform::List list;
  list.reserve(static_cast<std::size_t>(count_));
  for (std::uint64_t i = 0; i < count_; ++i) {
    if constexpr (std::is_signed_v<T>) {
      list.push_back(platform::Value::i32(values_[i]));
    } else {
      list.push_back(platform::Value::u32(values_[i]));
    }
  }
  return list;
}

template <typename T>
std::uint64_t WireRepeated<T>::hash() const noexcept {
  // FNV-1a over the values: equal lists hash alike, and order matters as it does for equality.
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint64_t i = 0; i < count_; ++i) {
    // The cast stops a negative value from sign-extending into the upper half of the hash. Each
    // element is mixed in as one 32-bit unit, and an empty list yields the starting constant.
    h ^= static_cast<std::uint32_t>(values_[i]);
    h *= 1099511628211ull;
  }
  return h;
}

// The member bodies above are visible only in this file, so another element type needs its own
// instantiation here to link.
template class WireRepeated<std::int32_t>;
template class WireRepeated<std::uint32_t>;
