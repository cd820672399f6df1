/*
 * Compares IPC values and rebuilds them as platform values. A dictionary is converted entry by
 * entry, and each entry's value goes back through the general conversion, so nested dictionaries
 * are followed to their end. Bytes keep sharing their buffer, while keys are copied into new text.
 */
#include "platform/services/ipc.h"

#include <algorithm>

namespace platform {

bool operator==(const IpcValue& a, const IpcValue& b) {
  if (a.storage_.index() != b.storage_.index()) return false;
  // The variant holds a dictionary through a shared pointer, whose own == compares addresses.
  // Comparing what they point to lets two separately built dictionaries be equal.
  if (const IpcDictionary* d = a.dictionary()) return *d == *b.dictionary();
  return a.storage_ == b.storage_;
}

void IpcDictionary::set(std::string_view key, IpcValue value) {
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it != entries_.end()) {
    it->value = std::move(value);
  } else {
    entries_.push_back({std::string(key), std::move(value)});
  }
}

const IpcValue* IpcDictionary::find(std::string_view key) const noexcept {
  for (const Entry& e : entries_) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

namespace {
Dictionary convert(const IpcDictionary& in) {
  Dictionary out;
  out.reserve(in.size());
  // IPC keys are already distinct.
  for (const auto& [key, value] : in) out.appendUnique(Text(key), toPlatformValue(value));
  return out;
}
}  // namespace

Value toPlatformValue(const IpcValue& value) {
  if (const std::int64_t* n = value.int64()) return Value::i64(*n);
  if (const Bytes* b = value.data()) return *b;
  if (const IpcDictionary* d = value.dictionary()) return convert(*d);
  return Value();
}

std::optional<Dictionary> toPlatformDictionary(const IpcValue& value) {
  if (const IpcDictionary* d = value.dictionary()) return convert(*d);
  return std::nullopt;
}

}  // namespace platform
