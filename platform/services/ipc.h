// The platform's IPC values, as the baseband manager's requests and events carry them: null,
// 64-bit signed integers, data and dictionaries; and their conversion into platform values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/services/value.h"

namespace platform {

class IpcDictionary;

// An immutable IPC value; copies share a dictionary's storage.
class IpcValue {
 public:
  IpcValue() noexcept = default;  // null
  static IpcValue int64(std::int64_t v) { return IpcValue(std::in_place_type<std::int64_t>, v); }
  static IpcValue data(Bytes v) { return IpcValue(std::in_place_type<Bytes>, std::move(v)); }
  IpcValue(IpcDictionary dictionary);

  bool isNull() const noexcept { return std::holds_alternative<std::monostate>(storage_); }
  const std::int64_t* int64() const noexcept { return std::get_if<std::int64_t>(&storage_); }
  const Bytes* data() const noexcept { return std::get_if<Bytes>(&storage_); }
  const IpcDictionary* dictionary() const noexcept;

  // Same kind and same contents (dictionaries: the same entries in the same order).
  friend bool operator==(const IpcValue& a, const IpcValue& b);

 private:
  using Storage =
      std::variant<std::monostate, std::int64_t, Bytes, std::shared_ptr<const IpcDictionary>>;
  // Made in place: moving a whole variant in makes GCC 12 at -O1 take its other alternatives for
  // uninitialised (-Wmaybe-uninitialized).
  template <typename T, typename Arg>
  IpcValue(std::in_place_type_t<T> type, Arg&& arg) noexcept
      : storage_(type, std::forward<Arg>(arg)) {}
  Storage storage_;
};

// Keyed by text, in insertion order; setting an existing key replaces its value in place.
class IpcDictionary {
 public:
  struct Entry {
    std::string key;
    IpcValue value;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  IpcDictionary() = default;
  IpcDictionary(std::initializer_list<std::pair<std::string_view, IpcValue>> entries) {
    for (const auto& [key, value] : entries) set(key, value);
  }

  void set(std::string_view key, IpcValue value);
  const IpcValue* find(std::string_view key) const noexcept;
  std::size_t size() const noexcept { return entries_.size(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  friend bool operator==(const IpcDictionary&, const IpcDictionary&) = default;

 private:
  std::vector<Entry> entries_;
};

inline IpcValue::IpcValue(IpcDictionary dictionary)
    : storage_(std::make_shared<const IpcDictionary>(std::move(dictionary))) {}

inline const IpcDictionary* IpcValue::dictionary() const noexcept {
  const auto* d = std::get_if<std::shared_ptr<const IpcDictionary>>(&storage_);
  return d != nullptr ? d->get() : nullptr;
}

// The platform object of an IPC value: null, a signed 64-bit number, bytes or a dictionary.
Value toPlatformValue(const IpcValue& value);

// An IPC dictionary as a platform dictionary, its entries in order; anything else gives none.
std::optional<Dictionary> toPlatformDictionary(const IpcValue& value);

}  // namespace platform
