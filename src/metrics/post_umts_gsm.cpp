// Post-processing of the UMTS, GSM, bearer and SIM-file metrics.
#include "metrics/post_processing.h"

namespace metrics::post {

namespace {

// The UMTS neighbour of a GSM report names its levels after the pilot channel.
constexpr ConversionStep kCpichConversions[] = {{"cpich_rscp", rscpFromRaw},
                                                {"cpich_ecn0", ecnoFromRaw}};

// The lists of one report are independent: a list the record lacks keeps its earlier rows.
constexpr ListRule kSimFileLists[] = {{.sourceKey = "ef_list",
                                       .target = &aggregateField<&Common::simContents>,
                                       .rowTimestamp = RowTimestamp::None}};
constexpr ListRule kGsmNcellLists[] = {{.sourceKey = "gsm_ncell_meas",
                                        .target = &aggregateField<&GSM::geraNbrMeas>,
                                        .conversions = kRxlevConversions},
                                       {.sourceKey = "umts_ncell_meas",
                                        .target = &aggregateField<&GSM::utraNbrMeas>,
                                        .conversions = kCpichConversions},
                                       {.sourceKey = "lte_ncell_meas",
                                        .target = &aggregateField<&GSM::eUtraNbrMeas>,
                                        .conversions = kRsrpRsrqConversions}};
constexpr ListRule kUmtsScellLists[] = {{.sourceKey = "rx_info",
                                         .target = &aggregateField<&UMTS::rXInfo>,
                                         .extraEntry = "connected_mode"}};
constexpr ListRule kUmtsTxPowerLists[] = {
    {.sourceKey = "tx_power_info", .target = &aggregateField<&UMTS::TxPower>}};

// Priority rows take the refreshed parameters' "timestamp", which is "" for a record without one.
template <auto Target>
constexpr ListRule priorityRows(std::string_view sourceKey) {
  return {.sourceKey = sourceKey,
          .target = &aggregateField<Target>,
          .rowTimestamp = RowTimestamp::FromAggregate,
          .timestampParameters = &aggregateField<&UMTS::SelReselCellInfo>};
}
constexpr ListRule kUmtsSelReselLists[] = {priorityRows<&UMTS::eUtraNbrs>("eutra_prio_info"),
                                           priorityRows<&UMTS::utraNbrs>("utra_prio_info"),
                                           priorityRows<&UMTS::geraNbrs>("gsm_prio_info")};

constexpr ListRule kUmtsNcellLists[] = {{.sourceKey = "meas_utra_result",
                                         .target = &aggregateField<&UMTS::utraNbrMeas>,
                                         .conversions = kRscpEcnoConversions},
                                        {.sourceKey = "meas_gsm_result",
                                         .target = &aggregateField<&UMTS::geraNbrMeas>,
                                         .conversions = kRxlevConversions},
                                        {.sourceKey = "meas_lte_result",
                                         .target = &aggregateField<&UMTS::eUtraNbrMeas>,
                                         .conversions = kRsrpRsrqConversions}};
// The label line, printed before the timestamp step, shows the milliseconds; the rows get the
// date text the step makes.
constexpr ListRule kActiveBearerLists[] = {
    {.sourceKey = "bearer_contexts", .target = &aggregateField<&Common::activeBearer>}};

}  // namespace

constexpr PostProcessing kSimFileInfo{.lists = kSimFileLists};
constexpr PostProcessing kGsmNcellMeas{.lists = kGsmNcellLists};
constexpr PostProcessing kUmtsScellMeas{.lists = kUmtsScellLists};
constexpr PostProcessing kUmtsTxPower{.lists = kUmtsTxPowerLists};
constexpr PostProcessing kUmtsSelResel{.steps = refreshSelResel<&UMTS::SelReselCellInfo>,
                                       .lists = kUmtsSelReselLists};
constexpr PostProcessing kUmtsNcellMeas{.lists = kUmtsNcellLists};
constexpr PostProcessing kActiveBearer{.lists = kActiveBearerLists};

}  // namespace metrics::post
