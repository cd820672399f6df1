/*
 * Answers whether a number is a known metric tag by binary search in a table built on first use.
 * The entries are held twice: the listed order goes out through the span, and the sorted copy
 * serves the lookup. Both public methods reach them through one accessor, and nothing changes them
 * once built.
 */
#include "records/metric_utility.h"

#include <algorithm>
#include <array>

#include "platform/services/log.h"

namespace {

using Table = std::array<MetricTagEntry, 31>;

struct TagTable {
  Table built;   // in the order listed
  Table sorted;  // by tag, for lookup
};

// The size is fixed at 31: an extra row does not compile, while a missing one leaves a zeroed
// entry that makes tag 0 known.
TagTable initValidMetricIdTags() {
  TagTable t{{{
                 {19972, "KCellularLteRrcState"},
                 {19992, "KCellularLteCdrxConfig"},
                 {20005, "KCellularLteRadioLinkFailure"},
                 {16578, "KCellularLteScellInfo"},
                 {54030, "KCellularLteSelReselCellInfo"},
                 {54017, "KCellularLteServingCellMeasurement"},
                 {54018, "KCellularLteTxPower"},
                 {20330, "KCellularRsrpRsrqSinr"},
                 {54540, "KCellularEmmContext"},
                 {54027, "KCellularLteComponentCarrierInfo"},
                 {54035, "KCellularLteCarrierAggregationStatus"},
                 {54032, "KCellularLteNbrInterRatCellMeas"},
                 {54031, "KCellularLteNbrEutraCellMeas"},
                 {54537, "KCellularMmCommonInfo"},
                 {54541, "KCellularActivatedBearerContexts"},
                 {53522, "KCellularWcdmaRrcConnectionState"},
                 {12300, "KCellularWcdmaCellInfo"},
                 {53506, "KCellularWcdmaScellMeasurement"},
                 {53507, "KCellularWcdmaTxPower"},
                 {53509, "KCellularWcdmaNbrCellMeas"},
                 {53508, "KCellularWcdmaSelReselCellInfo"},
                 {53523, "KCellularWcdmaRrcConfiguration"},
                 {54538, "KCellularMmContext"},
                 {54539, "KCellularGmmContext"},
                 {11788, "kCellularGsmScellInfo"},
                 {53249, "kCellularGsmIdleConfig"},
                 {53250, "kCellularGsmIdleScellMeasurement"},
                 {53251, "kCellularGsmCsRfMeasurement"},
                 {53257, "kCellularGsmGrrEventMeasCr"},
                 {53260, "kCellularGsmGprsConfig"},
                 {19, "kCellularSimCardFiles"},
             }},
             {}};
  t.sorted = t.built;
  // Must order by the same key as the lookup's comparison; tag 19, listed last, moves to the
  // front.
  std::sort(t.sorted.begin(), t.sorted.end(),
            [](const MetricTagEntry& a, const MetricTagEntry& b) { return a.tag < b.tag; });
  return t;
}

const TagTable& tagTable() {
  static const TagTable table = initValidMetricIdTags();  // once-only, safe under concurrency
  return table;
}

}  // namespace

// The span views static storage, so it stays valid after the call.
std::span<const MetricTagEntry> KBBMetricUtility::validMetricIdTags() { return tagTable().built; }

bool KBBMetricUtility::isValidMetricIdTag(std::uint32_t tag, const RecordDescriptor&) {
  const Table& sorted = tagTable().sorted;
  // The probe's name is empty because only tags are compared: 54018 is found, 54019 is not.
  const bool known = std::binary_search(
      sorted.begin(), sorted.end(), MetricTagEntry{tag, {}},
      [](const MetricTagEntry& a, const MetricTagEntry& b) { return a.tag < b.tag; });
  // A miss stays silent, and the decoder then skips the field by its wire type.
  if (known) platform::log("valid metricId tag");
  return known;
}
