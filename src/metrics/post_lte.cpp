// Post-processing of the LTE and EPS metrics.
#include <algorithm>
#include <cstdint>

#include "metrics/post_processing.h"

namespace metrics::post {

namespace {

using platform::Dictionary;
using platform::Value;

// The serving cell reports bandwidths in units twice as fine as the screens show them.
void halve(Dictionary& store, std::string_view key) {
  // The pointer leads into the store itself, so the assignment below changes the entry in place; a
  // missing key is not added.
  Value* value = store.find(key);
  if (value == nullptr) return;
  const std::optional<std::int64_t> raw = value->int64Value();
  // An entry that does not read as an integer stays as it is. Any other is narrowed to 32 bits
  // before the division, which drops the remainder toward zero: 100 becomes 50 and 25 becomes 12.
  if (!raw) return;
  *value = Value::i32(static_cast<std::int32_t>(*raw) / 2);
}

// Not repeatable: a second run on the same store would halve again. decodeMetric runs it once on
// each freshly decoded dictionary.
void halveBandwidths(MetricValidator& /*hub*/, Dictionary& store) {
  halve(store, "dl_bw");
  halve(store, "ul_bw");
}

// Carrier-aggregation levels come in hundredths: integers stay integers, rsrq keeps its fraction.
std::optional<Value> hundredthsToInteger(const Value& value) {
  const std::optional<std::int64_t> raw = value.int64Value();
  if (!raw) return std::nullopt;
  // Integer division drops the fraction toward zero: -9550 becomes -95, not -96.
  return Value::i64(*raw / 100);
}

std::optional<Value> hundredthsToFloat(const Value& value) {
  const std::optional<float> raw = value.floatValue();
  if (!raw) return std::nullopt;
  // Dividing as float keeps the fraction: -1050 becomes -10.5.
  return Value::f32(*raw / 100.0f);
}

// The row timestamps of the neighbour list come from the refreshed parameters, so they are made
// date text there first (the store keeps the record's number).
void refreshLteSelResel(MetricValidator& hub, Dictionary& store) {
  refreshSelResel<&LTE::SelReselCellInfo>(hub, store);
  timestampToDateText(aggregateField<&LTE::SelReselCellInfo>(hub));
}

// The nested GUTI and tracking areas are shown as one text each.
void nestedEntriesAsText(MetricValidator& /*hub*/, Dictionary& store) {
  // Only a dictionary is replaced, so an entry that is already text stays the same.
  if (Value* guti = store.find("guti"); guti != nullptr && guti->dictionary() != nullptr) {
    *guti = Value::text(guti->textForm());
  }
  if (Value* areas = store.find("tai_list"); areas != nullptr && areas->list() != nullptr) {
    const platform::List& list = *areas->list();
    // One element that is not a dictionary keeps the whole entry a list, while an empty list
    // passes the test and becomes text as well. `list` refers into the entry, so it must not be
    // used after the assignment.
    if (std::all_of(list.begin(), list.end(),
                    [](const Value& area) { return area.dictionary() != nullptr; })) {
      *areas = Value::text(areas->textForm());
    }
  }
}

constexpr ConversionStep kSinrConversions[] = {{"sinr0", sinrFromRaw}, {"sinr1", sinrFromRaw}};
// A raw nbr_rsrp of 40 becomes 40 - 140 = -100; a raw nbr_rsrq of 20 becomes 20 * 0.5 - 19.5 =
// -9.5.
constexpr ConversionStep kNbrRsrpRsrqConversions[] = {{"nbr_rsrp", rsrpFromRaw},
                                                      {"nbr_rsrq", rsrqFromRaw}};
constexpr ConversionStep kCarrierConversions[] = {
    {"rsrp", hundredthsToInteger}, {"rsrq", hundredthsToFloat}, {"rssi", hundredthsToInteger}};

// The route leaves this store's timestamp a number, so the date text is made for the rows alone.
// If the route converted it, Recomputed would find no number and the rows would get no timestamp.
constexpr ListRule kRsrpRsrqSinrLists[] = {{.sourceKey = "inst_values",
                                            .target = &aggregateField<&LTE::RsrpRsrqSinr>,
                                            .conversions = kSinrConversions,
                                            .rowTimestamp = RowTimestamp::Recomputed}};
constexpr ListRule kTxPowerLists[] = {
    {.sourceKey = "tx_power_info", .target = &aggregateField<&LTE::TxPower>}};
constexpr ListRule kSelReselLists[] = {
    {.sourceKey = "nbr_eutra",
     .target = &aggregateField<&LTE::EutraNbrs>,
     .rowTimestamp = RowTimestamp::FromAggregate,
     .timestampParameters = &aggregateField<&LTE::SelReselCellInfo>}};
constexpr ListRule kIntraRatLists[] = {{.sourceKey = "meas_nbr_eutra",
                                        .target = &aggregateField<&LTE::EutraNbrsMeas>,
                                        .conversions = kNbrRsrpRsrqConversions}};
constexpr ListRule kInterRatLists[] = {{.sourceKey = "meas_nbr_utra",
                                        .target = &aggregateField<&LTE::UtraNbrsMeas>,
                                        .conversions = kRscpEcnoConversions},
                                       {.sourceKey = "meas_nbr_geran",
                                        .target = &aggregateField<&LTE::GeraNbrsMeas>,
                                        .conversions = kRxlevConversions}};
constexpr ListRule kCaStatusLists[] = {{.sourceKey = "scc_list",
                                        .target = &aggregateField<&LTE::CAStatusList>,
                                        .conversions = kCarrierConversions,
                                        .rowTimestamp = RowTimestamp::CopiedFirst}};

}  // namespace

// kRoutes in metric_decoder.cpp takes the addresses of these objects. A constexpr object at
// namespace scope has internal linkage unless it was declared extern before, so each one needs its
// declaration in post_processing.h.
constexpr PostProcessing kLteScellInfo{.steps = halveBandwidths};
constexpr PostProcessing kLteRsrpRsrqSinr{.lists = kRsrpRsrqSinrLists};
constexpr PostProcessing kLteTxPower{.lists = kTxPowerLists};
constexpr PostProcessing kLteSelResel{.steps = refreshLteSelResel, .lists = kSelReselLists};
constexpr PostProcessing kLteIntraRatMeas{.lists = kIntraRatLists};
constexpr PostProcessing kLteInterRatMeas{.lists = kInterRatLists};
constexpr PostProcessing kLteCaStatus{.lists = kCaStatusLists};
constexpr PostProcessing kEmmContext{.steps = nestedEntriesAsText};

}  // namespace metrics::post
