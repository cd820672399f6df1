// The metric decoder's dispatch table and the shared rules its post-processing is built from:
// list flattening, the signal-level conversions, the band-list text and the template refresh.
//
// Each handled metric ID is one `MetricRoute`: its record type, its store, its timestamp rule,
// its label line and where that line is printed, and its `PostProcessing`. The post-processing
// of an ID is a declaration: `steps` (code that edits the store or an aggregate, run first) and
// `lists` (the `ListRule`s that `flattenList` runs, in order). For example, for LTE transmit
// power:
//
//   constexpr ListRule kLteTxPowerLists[] = {
//       {.sourceKey = "tx_power_info", .target = &aggregateField<&LTE::TxPower>}};
//   constexpr PostProcessing kLteTxPower{.lists = kLteTxPowerLists};
//
// and `&kLteTxPower` as the last column of its route (every ID's declaration is listed in
// post_processing.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "metrics/aggregates.h"
#include "metrics/metric_validator.h"
#include "platform/services/value.h"
#include "records/wire_codable.h"

namespace metrics {

// A signal-level conversion: the new value, or none when the value does not read as the
// conversion's input type (it is then left as it was).
using Conversion = std::optional<platform::Value> (*)(const platform::Value& value);

// v - 140, v - 116, v - 110 on a 64-bit integer, written back as a 64-bit integer.
std::optional<platform::Value> rsrpFromRaw(const platform::Value& value);
std::optional<platform::Value> rscpFromRaw(const platform::Value& value);
std::optional<platform::Value> rxlevFromRaw(const platform::Value& value);
// v * 0.5 - 19.5, v * 0.5 - 24.5 and v * 0.5 on a 32-bit float, each step rounded to float,
// written back as a 32-bit float.
std::optional<platform::Value> rsrqFromRaw(const platform::Value& value);
std::optional<platform::Value> ecnoFromRaw(const platform::Value& value);
std::optional<platform::Value> sinrFromRaw(const platform::Value& value);

// One conversion of a list: applied to the row's entry under `key`.
struct ConversionStep {
  std::string_view key;
  Conversion convert;
};

// Where each row of a flattened list takes its "timestamp" from.
enum class RowTimestamp {
  FromStore,      // the store's "timestamp" after its timestamp step; none without one
  FromAggregate,  // the "timestamp" of the rule's `timestampParameters`
  Recomputed,     // the date text of the store's numeric "timestamp"; none without one
  CopiedFirst,    // the store's "timestamp", put into the row before the conversions
  None,           // the row keeps whatever its element had
};

// A row-list field of one of the hub's aggregates, and a parameter dictionary of one:
// `&aggregateField<&LTE::TxPower>` is a `RowListField`, `&aggregateField<&LTE::SelReselCellInfo>`
// a `ParameterField`.
using RowListField = RowList& (*)(MetricValidator& hub);
using ParameterField = platform::Dictionary& (*)(MetricValidator& hub);

// How one list entry of a store becomes the rows of an aggregate list.
struct ListRule {
  std::string_view sourceKey;                        // the store's list of element dictionaries
  RowListField target;                               // rebuilt whole from the source
  std::span<const ConversionStep> conversions = {};  // applied in order to every row
  RowTimestamp rowTimestamp = RowTimestamp::FromStore;
  ParameterField timestampParameters = nullptr;  // for RowTimestamp::FromAggregate
  std::string_view extraEntry = {};  // copied from the store into every row (removed without)
};

// Rebuilds the rule's target from the store's entry under the rule's source key, one row per
// element in order. A missing entry, or one that is not a list of dictionaries, leaves the
// target as it was and answers false.
bool flattenList(MetricValidator& hub, const platform::Dictionary& store, const ListRule& rule);

// A store's "timestamp", when it is a number, becomes its date text (`epochtohuman`).
void timestampToDateText(platform::Dictionary& dictionary);

// "multi_band_info", when it is a list of numbers, becomes its text ("[1, 3, 7]", "[]"), which
// is also printed on a line of its own.
void multiBandText(platform::Dictionary& store);

// Every key of `parameters` takes the store's value under that key, or "" when the store has
// none; no key is added or removed.
void refreshTemplate(platform::Dictionary& parameters, const platform::Dictionary& store);

// What an ID does after the common steps: `steps` first, then `lists` in order.
struct PostProcessing {
  void (*steps)(MetricValidator& hub, platform::Dictionary& store) = nullptr;
  std::span<const ListRule> lists = {};
};

enum class TimestampRule {
  Converted,     // "timestamp" becomes date text
  LeftAsNumber,  // the store keeps the record's number
};

enum class LabelPosition {
  AfterTimestampStep,
  AfterStoreWritten,  // before the timestamp step
  AtEnd,              // after the post-processing
};

// A record type of the table: its class and how a payload becomes its dictionary form.
struct RecordType {
  const RecordDescriptor* descriptor;
  std::optional<platform::Dictionary> (*decode)(const platform::Bytes& payload);
};

template <typename Record>
std::optional<platform::Dictionary> decodeAs(const platform::Bytes& payload) {
  const auto record = Record::decodeFromBytes(payload);
  if (!record) return std::nullopt;
  return record->dictionaryRepresentation();
}

template <typename Record>
constexpr RecordType recordType() {
  return {&Record::kDescriptor, &decodeAs<Record>};
}

// One handled metric ID.
struct MetricRoute {
  std::int64_t metricID;
  RecordType record;
  MetricStore store;
  TimestampRule timestamp;
  std::string_view label;  // the label line is this text followed by the store's text form
  LabelPosition labelPosition;
  const PostProcessing* post = nullptr;
};

// The 29 handled IDs, ascending.
std::span<const MetricRoute> metricRoutes();
// The route of a handled ID, none for any other.
const MetricRoute* routeFor(std::int64_t metricID);

// The steps of a handled ID on its payload (none when the event had no byte string): decode,
// store, timestamp step, label line, post-processing. False, with nothing changed, when the
// payload yields no record.
bool decodeMetric(MetricValidator& hub, const MetricRoute& route, const platform::Bytes* payload);

}  // namespace metrics
