/*
 * Stores, converts, compares and prints the platform's values. Text and bytes live in counted
 * blocks that are freed with their last reference, and number reads check the kind before they
 * convert. Dictionaries search a plain vector, so a lookup takes time in proportion to their size.
 * Printing and comparison recurse between values, lists and dictionaries; printing appends to one
 * string throughout, so nested values need no temporary strings.
 */
#include "platform/services/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

namespace detail {

// Gives back a block with a count of one, which belongs to the caller, and points `data` at the
// copied characters. Empty contents allocate nothing: the null block is accepted by both retain
// and release.
SharedBlock* allocateShared(std::string_view contents, const char** data) {
  if (contents.empty()) {
    *data = "";
    return nullptr;
  }
  // Header and characters share one allocation, so one delete frees both. No terminator is stored;
  // readers must go by the size.
  void* raw = ::operator new(sizeof(SharedBlock) + contents.size());
  auto* block = new (raw) SharedBlock{{1}};
  char* chars = reinterpret_cast<char*>(block + 1);
  std::memcpy(chars, contents.data(), contents.size());
  *data = chars;
  return block;
}

void releaseShared(SharedBlock* block) noexcept {
  // fetch_sub gives the count before the subtraction, so 1 marks the last owner. The
  // acquire-release order makes the other owners' earlier uses of the block happen before it is
  // freed.
  if (block != nullptr && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~SharedBlock();
    ::operator delete(block);
  }
}

}  // namespace detail

namespace {

template <typename To, typename From>
To saturatingFromFloating(From v) noexcept {
  // NaN fails both range tests below, and casting it or an out-of-range number to an integer is
  // undefined, so these cases are settled before the cast. For an unsigned target the lower bound
  // is 0: -3.7 gives 0 there, but -3 as a signed integer.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<From>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  // The maximum of a 64-bit integer is not representable; 2^63 (or 2^64) is its bound.
  if (v >= static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(v);
}

// Admits the number kinds and gives none for the rest. The zero that the callers' visitors return
// for other types is there to make them compile and is not reached.
template <typename Out, typename Visit>
std::optional<Out> readNumber(const Value& v, Visit&& convert) noexcept {
  switch (v.kind()) {
    case Value::Kind::UInt64:
    case Value::Kind::UInt32:
    case Value::Kind::Int32:
    case Value::Kind::Int64:
    case Value::Kind::Bool:
    case Value::Kind::Float:
    case Value::Kind::Double:
      return convert();
    default:
      return std::nullopt;
  }
}

// The escape of a character that the text form escapes; none for the others.
std::string_view escapeOf(char c, char (&scratch)[6]) {
  // The result may point into `scratch`, so it must be used while that array is alive.
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t n = 0;
  scratch[n++] = '\\';
  scratch[n++] = 'u';
  scratch[n++] = '{';
  if (u >= 0x10) scratch[n++] = '1';
  scratch[n++] = kHex[u & 0xF];
  scratch[n++] = '}';
  return {scratch, n};
}

constexpr bool needsEscape(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

// True when one of the eight bytes of `w` needs an escape: a byte below 0x20, or a zero byte
// in `w` XOR a row of double quotes or of backslashes (the usual word-at-a-time tests).
constexpr bool wordNeedsEscape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  // Masking with the inverted word keeps bytes from 0x80 up, as in UTF-8 sequences, from counting
  // as low. A borrow can wrongly mark the byte above, but it starts at a byte that is itself a
  // hit, so the answer for the whole word stays exact.
  const std::uint64_t hits =
      ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
  return (hits & kHighs) != 0;
}

// The length of the longest start of `s` that needs no escape, eight characters at a time.
std::size_t plainLength(std::string_view s) {
  // The word loop stops with fewer than eight characters left or at a word that holds an escape.
  // In the second case the byte loop at the end finds the exact place.
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin;
  std::uint64_t word = 0;
  while (end - p >= 8 && (std::memcpy(&word, p, 8), !wordNeedsEscape(word))) p += 8;
  // Fewer than eight left: the word that ends with them, when the text is long enough.
  if (p != end && end - p < 8 && s.size() >= 8 &&
      (std::memcpy(&word, end - 8, 8), !wordNeedsEscape(word))) {
    // With 13 characters, the first word covers 0 to 7 and this last one 5 to 12; reading three
    // plain characters twice does no harm.
    return s.size();
  }
  while (p != end && !needsEscape(*p)) ++p;
  return static_cast<std::size_t>(p - begin);
}

// Text between double quotes; runs of characters that need no escape are appended whole.
void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  // Each turn appends a plain run and then one escape, so a"b is written as a, \" and b. The loop
  // ends when the plain run reaches the end of the text, which also covers empty text.
  for (;;) {
    const std::size_t plain = plainLength(s);
    out.append(s.data(), plain);
    if (plain == s.size()) break;
    char scratch[6];
    out.append(escapeOf(s[plain], scratch));
    s.remove_prefix(plain + 1);
  }
  out.push_back('"');
}

template <typename F>
void appendFloating(std::string& out, F v) {
  if (std::isnan(v)) {
    out += "nan";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  // The number keeps its own type here: 0.1 as a float prints "0.1", whereas widened to double it
  // would show the digits of its rounding error.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // the buffer holds the shortest form of any float or double
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  // A form with an exponent, such as 1e+30, gets no suffix from the test below.
  out += s;
  // Whole numbers keep a fractional part, so 12 as a float reads "12.0".
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <typename T>
void appendInteger(std::string& out, T v) {
  // The longest 64-bit integers, signed or unsigned, take 20 characters, so the conversion cannot
  // run out of room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

}  // namespace

// Integers convert modulo 2^64, so an unsigned value from 2^63 up reads as negative; floating
// values stop at the limits instead.
std::optional<std::int64_t> Value::int64Value() const noexcept {
  return readNumber<std::int64_t>(*this, [this]() -> std::int64_t {
    return std::visit(
        [](const auto& x) -> std::int64_t {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_floating_point_v<T>) {
            return saturatingFromFloating<std::int64_t>(x);
          } else if constexpr (std::is_integral_v<T>) {
            return static_cast<std::int64_t>(x);
          } else {
            return 0;
          }
        },
        storage_);
  });
}

// The kind decides what a negative number becomes: a 32-bit integer -1 wraps to 2^64 - 1, while a
// double -1.0 saturates to 0.
std::optional<std::uint64_t> Value::uint64Value() const noexcept {
  return readNumber<std::uint64_t>(*this, [this]() -> std::uint64_t {
    return std::visit(
        [](const auto& x) -> std::uint64_t {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_floating_point_v<T>) {
            return saturatingFromFloating<std::uint64_t>(x);
          } else if constexpr (std::is_integral_v<T>) {
            return static_cast<std::uint64_t>(x);
          } else {
            return 0;
          }
        },
        storage_);
  });
}

// Integers beyond 2^53 in size may be rounded, as a double cannot hold them all.
std::optional<double> Value::doubleValue() const noexcept {
  return readNumber<double>(*this, [this]() -> double {
    return std::visit(
        [](const auto& x) -> double {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_arithmetic_v<T>) {
            return static_cast<double>(x);
          } else {
            return 0;
          }
        },
        storage_);
  });
}

// Rounding starts earlier than for double: integers beyond 2^24 in size may change.
std::optional<float> Value::floatValue() const noexcept {
  return readNumber<float>(*this, [this]() -> float {
    return std::visit(
        [](const auto& x) -> float {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_arithmetic_v<T>) {
            return static_cast<float>(x);
          } else {
            return 0;
          }
        },
        storage_);
  });
}

void Value::appendTextForm(std::string& out) const {
  // The indices below must keep step with the order of Kind; std::get throws when the index is not
  // the one held.
  switch (kind()) {
    case Kind::Null:
      out += "nil";
      break;
    case Kind::UInt64:
      appendInteger(out, std::get<1>(storage_));
      break;
    case Kind::UInt32:
      appendInteger(out, std::get<2>(storage_));
      break;
    case Kind::Int32:
      appendInteger(out, std::get<3>(storage_));
      break;
    case Kind::Int64:
      appendInteger(out, std::get<4>(storage_));
      break;
    case Kind::Bool:
      out += std::get<5>(storage_) ? "true" : "false";
      break;
    case Kind::Float:
      appendFloating(out, std::get<6>(storage_));
      break;
    case Kind::Double:
      appendFloating(out, std::get<7>(storage_));
      break;
    case Kind::String:
      appendQuoted(out, std::get<8>(storage_).view());
      break;
    case Kind::Data: {
      static constexpr char kHex[] = "0123456789abcdef";
      const std::span<const std::uint8_t> bytes = std::get<9>(storage_).span();
      const std::size_t at = out.size();
      // Sized once for two digits per byte and the two brackets, before the pointer is taken,
      // since resizing can move the string. Bytes 0a ff take six characters: <0aff>.
      out.resize(at + 2 * bytes.size() + 2);
      char* p = out.data() + at;
      *p++ = '<';
      for (std::uint8_t b : bytes) {
        *p++ = kHex[b >> 4];
        *p++ = kHex[b & 0xF];
      }
      *p = '>';
      break;
    }
    case Kind::Array:
      list()->appendTextForm(out);
      break;
    case Kind::Map:
      dictionary()->appendTextForm(out);
      break;
  }
}

std::string Value::textForm() const {
  std::string out;
  appendTextForm(out);
  return out;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Array:
      return *a.list() == *b.list();
    case Value::Kind::Map:
      return *a.dictionary() == *b.dictionary();
    // Floating values compare by C++ rules, so a NaN differs even from itself, and a list that
    // holds one differs from its own copy.
    default:
      return a.storage_.index() == b.storage_.index() &&
             std::visit(
                 [&b](const auto& x) {
                   using T = std::decay_t<decltype(x)>;
                   // Box has no ==, so this branch is needed for the visitor to compile.
                   if constexpr (std::is_same_v<T, Box<List>> ||
                                 std::is_same_v<T, Box<Dictionary>>) {
                     return false;  // handled above
                   } else {
                     return x == std::get<T>(b.storage_);
                   }
                 },
                 a.storage_);
  }
}

void List::appendTextForm(std::string& out) const {
  out.push_back('[');
  bool first = true;
  for (const Value& v : items_) {
    if (!first) out += ", ";
    first = false;
    v.appendTextForm(out);
  }
  out.push_back(']');
}

std::string List::textForm() const {
  std::string out;
  appendTextForm(out);
  return out;
}

// Going through set makes a repeated key keep its first place and take its last value: a 1, b 2, a
// 3 becomes a 3, b 2.
Dictionary::Dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  entries_.reserve(entries.size());
  for (const auto& [key, value] : entries) set(key, value);
}

// The pointer is good until an entry is added or erased, as either can move the entries.
const Value* Dictionary::find(std::string_view key) const noexcept {
  for (const Entry& e : entries_) {
    if (e.key.view() == key) return &e.value;
  }
  return nullptr;
}

Value* Dictionary::find(std::string_view key) noexcept {
  for (Entry& e : entries_) {
    if (e.key.view() == key) return &e.value;
  }
  return nullptr;
}

void Dictionary::set(std::string_view key, Value value) {
  // The key's text is made only when the entry is new.
  if (Value* existing = find(key)) {
    *existing = std::move(value);
  } else {
    entries_.push_back({Text(key), std::move(value)});
  }
}

// A new entry takes over the key's reference without copying its characters. For an existing key
// the stored text stays and the one passed in is dropped.
void Dictionary::set(Text key, Value value) {
  if (Value* existing = find(key.view())) {
    *existing = std::move(value);
  } else {
    entries_.push_back({std::move(key), std::move(value)});
  }
}

bool Dictionary::erase(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key.view() == key) {
      // Later entries move down one place and keep their order. The search ends here because the
      // iterator is no longer valid and keys are distinct.
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

void Dictionary::appendTextForm(std::string& out) const {
  if (entries_.empty()) {
    // The colon tells an empty dictionary from an empty list, which prints as "[]".
    out += "[:]";
    return;
  }
  out.push_back('[');
  bool first = true;
  for (const Entry& e : entries_) {
    if (!first) out += ", ";
    first = false;
    appendQuoted(out, e.key.view());
    out += ": ";
    e.value.appendTextForm(out);
  }
  out.push_back(']');
}

std::string Dictionary::textForm() const {
  std::string out;
  appendTextForm(out);
  return out;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
  // Equal sizes plus a match in `b` for each entry of `a` prove equality only while keys are
  // distinct. If appendUnique were given x twice, x 1, x 1 would pass as equal to x 1, y 2.
  if (a.size() != b.size()) return false;
  for (const Dictionary::Entry& e : a.entries_) {
    const Value* other = b.find(e.key.view());
    if (other == nullptr || !(*other == e.value)) return false;
  }
  return true;
}

}  // namespace platform
