// The rules shared by the post-processing of every metric ID.
#include <algorithm>

#include "metrics/date_text.h"
#include "metrics/metric_decoder.h"
#include "metrics/print_line.h"

namespace metrics {

namespace {

constexpr std::string_view kTimestampKey = "timestamp";

std::optional<platform::Value> offsetInteger(const platform::Value& value, std::int64_t offset) {
  const std::optional<std::int64_t> raw = value.int64Value();
  std::int64_t shifted = 0;
  // Record fields are 32-bit, so only a foreign value can overflow; it is left as it was.
  if (!raw || __builtin_add_overflow(*raw, offset, &shifted)) return std::nullopt;
  return platform::Value::i64(shifted);
}

// Halves first and adds after, each rounded to float (the target compiles without contraction
// into a fused multiply-add).
std::optional<platform::Value> halfPlus(const platform::Value& value, float offset) {
  const std::optional<float> raw = value.floatValue();
  if (!raw) return std::nullopt;
  const float half = *raw * 0.5f;
  return platform::Value::f32(half + offset);
}

// The date text of a number of milliseconds since 1970; none for any other value.
std::optional<platform::Value> dateTextOf(const platform::Value& value) {
  if (!value.isNumber()) return std::nullopt;
  return platform::Value(dateText(*value.doubleValue()));
}

bool isListOfDictionaries(const platform::List& list) {
  return std::all_of(list.begin(), list.end(),
                     [](const platform::Value& v) { return v.dictionary() != nullptr; });
}

// The "timestamp" that every row of the rule gets, none when the rows get none.
std::optional<platform::Value> sharedRowTimestamp(MetricValidator& hub,
                                                  const platform::Dictionary& store,
                                                  const ListRule& rule) {
  const platform::Value* fromStore = store.find(kTimestampKey);
  switch (rule.rowTimestamp) {
    case RowTimestamp::FromStore:
      if (fromStore != nullptr) return *fromStore;
      break;
    case RowTimestamp::FromAggregate:
      if (rule.timestampParameters != nullptr) {
        if (const platform::Value* v = rule.timestampParameters(hub).find(kTimestampKey)) return *v;
      }
      break;
    case RowTimestamp::Recomputed:
      if (fromStore != nullptr) return dateTextOf(*fromStore);
      break;
    case RowTimestamp::CopiedFirst:
    case RowTimestamp::None:
      break;
  }
  return std::nullopt;
}

// Sets `key` of the row to `value`, or removes it when there is none. The keys are the rules'
// literals, so the rows refer to them rather than copy them.
void setOrErase(Row& row, std::string_view key, const platform::Value* value) {
  if (value != nullptr) {
    row.set(platform::Text::literal(key), *value);
  } else {
    row.erase(key);
  }
}

}  // namespace

std::optional<platform::Value> rsrpFromRaw(const platform::Value& value) {
  return offsetInteger(value, -140);
}
std::optional<platform::Value> rscpFromRaw(const platform::Value& value) {
  return offsetInteger(value, -116);
}
std::optional<platform::Value> rxlevFromRaw(const platform::Value& value) {
  return offsetInteger(value, -110);
}
std::optional<platform::Value> rsrqFromRaw(const platform::Value& value) {
  return halfPlus(value, -19.5f);
}
std::optional<platform::Value> ecnoFromRaw(const platform::Value& value) {
  return halfPlus(value, -24.5f);
}
std::optional<platform::Value> sinrFromRaw(const platform::Value& value) {
  const std::optional<float> raw = value.floatValue();
  if (!raw) return std::nullopt;
  return platform::Value::f32(*raw * 0.5f);
}

bool flattenList(MetricValidator& hub, const platform::Dictionary& store, const ListRule& rule) {
  const platform::Value* source = store.find(rule.sourceKey);
  const platform::List* elements = source != nullptr ? source->list() : nullptr;
  if (elements == nullptr || !isListOfDictionaries(*elements) || rule.target == nullptr) {
    return false;
  }
  const platform::Value* storeTimestamp = store.find(kTimestampKey);
  const std::optional<platform::Value> rowTimestamp = sharedRowTimestamp(hub, store, rule);
  const bool stampsRows = rule.rowTimestamp == RowTimestamp::FromStore ||
                          rule.rowTimestamp == RowTimestamp::FromAggregate ||
                          rule.rowTimestamp == RowTimestamp::Recomputed;
  const platform::Value* extra = rule.extraEntry.empty() ? nullptr : store.find(rule.extraEntry);

  RowList rows;
  rows.reserve(elements->size());
  for (const platform::Value& element : *elements) {
    // Room for the entries the rule adds, so adding them does not move the row.
    const platform::Dictionary& fields = *element.dictionary();
    Row row;
    row.reserve(fields.size() + 2);
    for (const platform::Dictionary::Entry& e : fields) row.appendUnique(e.key, e.value);
    if (rule.rowTimestamp == RowTimestamp::CopiedFirst && storeTimestamp != nullptr) {
      row.set(platform::Text::literal(kTimestampKey), *storeTimestamp);
    }
    for (const ConversionStep& step : rule.conversions) {
      platform::Value* entry = row.find(step.key);
      if (entry == nullptr) continue;
      if (std::optional<platform::Value> converted = step.convert(*entry)) {
        *entry = std::move(*converted);
      }
    }
    if (stampsRows) setOrErase(row, kTimestampKey, rowTimestamp ? &*rowTimestamp : nullptr);
    if (!rule.extraEntry.empty()) setOrErase(row, rule.extraEntry, extra);
    rows.push_back(std::move(row));
  }
  rule.target(hub) = std::move(rows);
  return true;
}

void timestampToDateText(platform::Dictionary& dictionary) {
  platform::Value* timestamp = dictionary.find(kTimestampKey);
  if (timestamp == nullptr) return;
  if (std::optional<platform::Value> text = dateTextOf(*timestamp)) *timestamp = std::move(*text);
}

void multiBandText(platform::Dictionary& store) {
  platform::Value* bands = store.find("multi_band_info");
  const platform::List* list = bands != nullptr ? bands->list() : nullptr;
  if (list == nullptr || !std::all_of(list->begin(), list->end(),
                                      [](const platform::Value& v) { return v.isNumber(); })) {
    return;
  }
  std::string text = list->textForm();
  printLine(text);
  *bands = platform::Value::text(text);
}

void refreshTemplate(platform::Dictionary& parameters, const platform::Dictionary& store) {
  for (platform::Dictionary::Entry& entry : parameters) {
    const platform::Value* value = store.find(entry.key.view());
    entry.value = value != nullptr ? *value : platform::Value::text("");
  }
}

}  // namespace metrics
