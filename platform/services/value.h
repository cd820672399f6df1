// The platform's value objects: null, numbers that remember their kind, shared immutable text
// and bytes, lists, and dictionaries keyed by text that keep their insertion order.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

namespace detail {
// Header of one shared allocation; the characters follow it.
struct SharedBlock {
  std::atomic<std::uint32_t> refs;
};
SharedBlock* allocateShared(std::string_view contents, const char** data);
void releaseShared(SharedBlock* block) noexcept;
inline void retainShared(SharedBlock* block) noexcept {
  if (block != nullptr) block->refs.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

// An immutable byte sequence shared by reference count. Copies share one buffer; `copyOf`
// makes a buffer of its own. `literal` refers to storage that outlives every user (no count).
template <typename Tag>
class SharedBuffer {
 public:
  SharedBuffer() noexcept = default;
  explicit SharedBuffer(std::string_view contents)
      : size_(contents.size()), block_(detail::allocateShared(contents, &data_)) {}
  static SharedBuffer literal(std::string_view contents) noexcept {
    SharedBuffer b;
    b.data_ = contents.data();
    b.size_ = contents.size();
    return b;
  }
  static SharedBuffer copyOf(const SharedBuffer& other) { return SharedBuffer(other.view()); }

  SharedBuffer(const SharedBuffer& o) noexcept : data_(o.data_), size_(o.size_), block_(o.block_) {
    detail::retainShared(block_);
  }
  SharedBuffer(SharedBuffer&& o) noexcept
      : data_(std::exchange(o.data_, "")),
        size_(std::exchange(o.size_, 0)),
        block_(std::exchange(o.block_, nullptr)) {}
  SharedBuffer& operator=(SharedBuffer o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(block_, o.block_);
    return *this;
  }
  ~SharedBuffer() { detail::releaseShared(block_); }

  std::string_view view() const noexcept { return {data_, size_}; }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const std::uint8_t> span() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(data_), size_};
  }
  // True when both refer to the same storage (not merely equal contents).
  bool sharesStorageWith(const SharedBuffer& o) const noexcept {
    return data_ == o.data_ && size_ == o.size_;
  }

  friend bool operator==(const SharedBuffer& a, const SharedBuffer& b) noexcept {
    return a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const SharedBuffer& a, const SharedBuffer& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  const char* data_ = "";
  std::size_t size_ = 0;
  detail::SharedBlock* block_ = nullptr;
};

struct TextTag {};
struct BytesTag {};
using Text = SharedBuffer<TextTag>;    // UTF-8 text
using Bytes = SharedBuffer<BytesTag>;  // raw bytes

inline Bytes bytesOf(std::span<const std::uint8_t> raw) {
  return Bytes(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}
inline Bytes bytesOf(std::initializer_list<std::uint8_t> raw) {
  return bytesOf(std::span<const std::uint8_t>(raw.begin(), raw.size()));
}

class List;
class Dictionary;

// Owns a heap value and copies it deeply, so lists and dictionaries have value semantics.
template <typename T>
class Box {
 public:
  explicit Box(T value);
  Box(const Box& o);
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o);
  Box& operator=(Box&&) noexcept = default;
  ~Box();
  T& operator*() const noexcept { return *ptr_; }
  T* operator->() const noexcept { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

class Value {
 public:
  // The order matches the alternatives of the storage below.
  enum class Kind : std::uint8_t {
    Null,
    UInt64,
    UInt32,
    Int32,
    Int64,
    Bool,
    Float,
    Double,
    String,  // Text
    Data,    // Bytes
    Array,   // List
    Map      // Dictionary
  };

  Value() noexcept = default;
  static Value u64(std::uint64_t v) { return Value(Storage(std::in_place_index<1>, v)); }
  static Value u32(std::uint32_t v) { return Value(Storage(std::in_place_index<2>, v)); }
  static Value i32(std::int32_t v) { return Value(Storage(std::in_place_index<3>, v)); }
  static Value i64(std::int64_t v) { return Value(Storage(std::in_place_index<4>, v)); }
  static Value boolean(bool v) { return Value(Storage(std::in_place_index<5>, v)); }
  static Value f32(float v) { return Value(Storage(std::in_place_index<6>, v)); }
  static Value f64(double v) { return Value(Storage(std::in_place_index<7>, v)); }
  static Value text(std::string_view v) { return Value(Text(v)); }
  Value(Text v) : storage_(std::in_place_index<8>, std::move(v)) {}
  Value(Bytes v) : storage_(std::in_place_index<9>, std::move(v)) {}
  Value(List v);
  Value(Dictionary v);

  Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
  bool isNull() const noexcept { return kind() == Kind::Null; }
  bool isNumber() const noexcept { return kind() >= Kind::UInt64 && kind() <= Kind::Double; }

  // Reads of a number as another number type. Any number qualifies and is converted (C++
  // conversion for integers; floating values truncate toward zero and saturate, NaN gives 0);
  // text, bytes, lists, dictionaries and null do not.
  std::optional<std::int64_t> int64Value() const noexcept;
  std::optional<std::uint64_t> uint64Value() const noexcept;
  std::optional<float> floatValue() const noexcept;
  std::optional<double> doubleValue() const noexcept;

  const Text* text() const noexcept { return std::get_if<8>(&storage_); }
  const Bytes* bytes() const noexcept { return std::get_if<9>(&storage_); }
  const List* list() const noexcept;
  List* list() noexcept;
  const Dictionary* dictionary() const noexcept;
  Dictionary* dictionary() noexcept;

  // The debug text form: numbers as numbers, text in double quotes, bytes as hexadecimal pairs
  // between angle brackets, collections as "[a, b]" / "[\"k\": v]" / "[:]".
  std::string textForm() const;
  void appendTextForm(std::string& out) const;

  // Same kind and same value (a signed 1 and an unsigned 1 differ).
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Storage =
      std::variant<std::monostate, std::uint64_t, std::uint32_t, std::int32_t, std::int64_t, bool,
                   float, double, Text, Bytes, Box<List>, Box<Dictionary>>;
  explicit Value(Storage s) : storage_(std::move(s)) {}
  Storage storage_;
};

class List {
 public:
  List() = default;
  List(std::initializer_list<Value> items) : items_(items) {}
  explicit List(std::vector<Value> items) : items_(std::move(items)) {}

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  void reserve(std::size_t n) { items_.reserve(n); }
  void push_back(Value v) { items_.push_back(std::move(v)); }
  void clear() noexcept { items_.clear(); }
  const Value& operator[](std::size_t i) const { return items_[i]; }
  Value& operator[](std::size_t i) { return items_[i]; }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }
  auto begin() noexcept { return items_.begin(); }
  auto end() noexcept { return items_.end(); }

  std::string textForm() const;
  void appendTextForm(std::string& out) const;
  friend bool operator==(const List& a, const List& b) { return a.items_ == b.items_; }

 private:
  std::vector<Value> items_;
};

// Keyed by text; iteration follows insertion order, and replacing a value keeps its place.
// Equality does not depend on order.
class Dictionary {
 public:
  struct Entry {
    Text key;
    Value value;
  };

  Dictionary() = default;
  Dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }

  // Replaces the value of an existing key in place, or appends a new entry.
  void set(Text key, Value value);
  void set(std::string_view key, Value value);
  // Appends without looking for the key: for builders whose keys are known to be distinct.
  void appendUnique(Text key, Value value) {
    entries_.push_back({std::move(key), std::move(value)});
  }
  bool erase(std::string_view key);

  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }
  auto begin() noexcept { return entries_.begin(); }
  auto end() noexcept { return entries_.end(); }

  std::string textForm() const;
  void appendTextForm(std::string& out) const;
  friend bool operator==(const Dictionary& a, const Dictionary& b);

 private:
  std::vector<Entry> entries_;
};

template <typename T>
Box<T>::Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
template <typename T>
Box<T>::Box(const Box& o) : ptr_(std::make_unique<T>(*o.ptr_)) {}
template <typename T>
Box<T>& Box<T>::operator=(const Box& o) {
  if (this != &o) ptr_ = std::make_unique<T>(*o.ptr_);
  return *this;
}
template <typename T>
Box<T>::~Box() = default;

inline Value::Value(List v) : storage_(std::in_place_index<10>, Box<List>(std::move(v))) {}
inline Value::Value(Dictionary v)
    : storage_(std::in_place_index<11>, Box<Dictionary>(std::move(v))) {}
inline const List* Value::list() const noexcept {
  auto* b = std::get_if<10>(&storage_);
  return b != nullptr ? b->operator->() : nullptr;
}
inline List* Value::list() noexcept {
  auto* b = std::get_if<10>(&storage_);
  return b != nullptr ? b->operator->() : nullptr;
}
inline const Dictionary* Value::dictionary() const noexcept {
  auto* b = std::get_if<11>(&storage_);
  return b != nullptr ? b->operator->() : nullptr;
}
inline Dictionary* Value::dictionary() noexcept {
  auto* b = std::get_if<11>(&storage_);
  return b != nullptr ? b->operator->() : nullptr;
}

}  // namespace platform
