// The dispatch table of the metric decoder and the steps every handled ID goes through.
#include "metrics/metric_decoder.h"

#include <algorithm>
#include <iterator>

#include "metrics/post_processing.h"
#include "metrics/print_line.h"
#include "records/records.h"

namespace metrics {

namespace {

using MV = MetricValidator;
using enum TimestampRule;
using enum LabelPosition;

// One row per handled ID, ascending by ID. The last column is the ID's post-processing, none for
// the IDs whose store is the whole result.
constexpr MetricRoute kRoutes[] = {
    {MV::K_SIM_FILE_INFO, recordType<KCellularSimCardFiles>(), MetricStore::SIMFileInfo, Converted,
     "Received SIM Card File Info is ", AfterTimestampStep, &post::kSimFileInfo},
    {MV::K_GSM_SCELL_INFO, recordType<KCellularGsmScellInfo>(), MetricStore::GSMScellInfo,
     Converted, "Received GSM Serving Cell Info ", AfterTimestampStep, nullptr},
    {MV::K_UMTS_SCELL_INFO, recordType<KCellularWcdmaCellInfo>(), MetricStore::UMTSCellInfo,
     Converted, "Received UMTS Serving Cell Info is ", AfterTimestampStep, nullptr},
    {MV::K_LTE_SCELL_INFO, recordType<KCellularLteScellInfo>(), MetricStore::LTESCellInfo,
     Converted, "Current Serving Cell Info is ", AtEnd, &post::kLteScellInfo},
    {MV::K_LTE_RRC_STATE, recordType<KCellularLteRrcState>(), MetricStore::LTERRCState, Converted,
     "Current RRC state is ", AfterTimestampStep, nullptr},
    {MV::K_LTE_CDRX_CONFIG, recordType<KCellularLteCdrxConfig>(), MetricStore::LTECDRXConfig,
     Converted, "Current CDRX Config is ", AfterTimestampStep, nullptr},
    {MV::K_LTE_RSRP_RSRQ_SINR, recordType<KCellularLteRsrpRsrqSinr>(), MetricStore::LTERsrpRsrqSinr,
     LeftAsNumber, "Received RSRP RSRQ SINR is : ", AfterStoreWritten, &post::kLteRsrpRsrqSinr},
    {MV::K_GSM_IDLE_CONFIG, recordType<KCellularGsmIdleConfig>(), MetricStore::GSMIdleConfigInfo,
     Converted, "Received GSM Idle Config Info is ", AfterTimestampStep, nullptr},
    {MV::K_GSM_IDLE_SCELL_MEAS, recordType<KCellularGsmIdleScellMeasurement>(),
     MetricStore::GSMIdleScellMeas, Converted, "Received GSM Idle Serving Cell Meas Info is ",
     AfterTimestampStep, nullptr},
    {MV::K_GSM_CS_RF_MEAS, recordType<KCellularGsmCsRfMeasurement>(), MetricStore::GSMConnRfMeas,
     Converted, "Received GSM Connected Serving Cell Meas Info is ", AfterTimestampStep, nullptr},
    {MV::K_GSM_NCELL_MEAS, recordType<KCellularGsmGrrEventMeasCr>(), MetricStore::GSMNbrMeas,
     Converted, "Received GSM Nbr Cell Meas Info is ", AfterTimestampStep, &post::kGsmNcellMeas},
    {MV::K_GSM_GPRS_CONFIG, recordType<KCellularGsmGprsConfig>(), MetricStore::GSMGPRSConfig,
     Converted, "Received GSM GPRS Config Info is ", AfterTimestampStep, nullptr},
    {MV::K_UMTS_SCELL_MEAS, recordType<KCellularWcdmaScellMeasurement>(), MetricStore::UMTSCellMeas,
     Converted, "Received UMTS Serving Cell Meas is ", AfterTimestampStep, &post::kUmtsScellMeas},
    {MV::K_UMTS_TX_POWER, recordType<KCellularWcdmaTxPower>(), MetricStore::UMTSTxPower, Converted,
     "Received Tx Power is ", AfterTimestampStep, &post::kUmtsTxPower},
    {MV::K_UMTS_SEL_RESEL_INFO, recordType<KCellularWcdmaSelReselCellInfo>(),
     MetricStore::UMTSSelResel, Converted, "Received UMTS Cell Resel Info is ", AfterTimestampStep,
     &post::kUmtsSelResel},
    {MV::K_UMTS_NCELL_MEAS, recordType<KCellularWcdmaNbrCellMeas>(), MetricStore::UMTSNbrMeas,
     Converted, "Received UMTS InterRat Meas Info is ", AfterTimestampStep, &post::kUmtsNcellMeas},
    {MV::K_UMTS_RRC_STATE, recordType<KCellularWcdmaRrcConnectionState>(),
     MetricStore::UMTSRRCState, Converted, "Received UMTS RRC Connection State is ",
     AfterTimestampStep, nullptr},
    {MV::K_UMTS_RRC_CONFIG, recordType<KCellularWcdmaRrcConfiguration>(),
     MetricStore::UMTSRRCConfig, Converted, "Received UMTS RRC Configuration is ",
     AfterTimestampStep, nullptr},
    {MV::K_LTE_TX_POWER, recordType<KCellularLteTxPower>(), MetricStore::LTETxPower, Converted,
     "Received LTE Tx Power is ", AfterTimestampStep, &post::kLteTxPower},
    {MV::K_LTE_COMPCARR_INFO, recordType<KCellularLteComponentCarrierInfo>(),
     MetricStore::LTECompCarr, Converted, "Received Component Carrier info is ", AfterTimestampStep,
     nullptr},
    {MV::K_LTE_SEL_RESEL_INFO, recordType<KCellularLteSelReselCellInfo>(), MetricStore::LTESelResel,
     LeftAsNumber, "Received LTE Cell Resel Info is ", AfterStoreWritten, &post::kLteSelResel},
    {MV::K_LTE_INTRARAT_MEAS, recordType<KCellularLteNbrEutraCellMeas>(),
     MetricStore::LTEIntraRatMeas, Converted, "Received LTE IRAT Meas is ", AfterTimestampStep,
     &post::kLteIntraRatMeas},
    {MV::K_LTE_INTERRAT_MEAS, recordType<KCellularLteNbrInterRatCellMeas>(),
     MetricStore::LTEInterRatMeas, Converted, "Received LTE InterRat Meas Info is ",
     AfterTimestampStep, &post::kLteInterRatMeas},
    {MV::K_LTE_CA_STATUS, recordType<KCellularLteCarrierAggregationStatus>(),
     MetricStore::LTECAStatus, Converted, "Received CA Status Dict is ", AfterTimestampStep,
     &post::kLteCaStatus},
    {MV::K_CELLULAR_MM_INFO, recordType<KCellularMmCommonInfo>(), MetricStore::CellularMMCommonInfo,
     Converted, "Received MM Common Info Dict is : ", AfterTimestampStep, nullptr},
    {MV::K_CELLULAR_MM_CTXT, recordType<KCellularMmContext>(), MetricStore::MMContext, Converted,
     "Received MM Context Info is ", AfterTimestampStep, nullptr},
    {MV::K_CELLULAR_GMM_CTXT, recordType<KCellularGmmContext>(), MetricStore::GMMContext, Converted,
     "Received GMM Context Info is ", AfterTimestampStep, nullptr},
    {MV::K_LTE_EMM_CTXT, recordType<KCellularEmmContext>(), MetricStore::LTEEMMContext, Converted,
     "Received EMM Context is ", AtEnd, &post::kEmmContext},
    {MV::K_CELLULAR_ACTIVE_BEARER, recordType<KCellularActivatedBearerContexts>(),
     MetricStore::CellularActiveBearer, Converted, "Received Bearer Context Info is ",
     AfterStoreWritten, &post::kActiveBearer},
};

// The count matches the one the header states, so adding or dropping a row stops the build until
// both agree. K_LTE_RLF and K_LTE_SCELL_MEAS are declared among the hub's IDs but have no row, so
// routeFor answers null for them.
static_assert(std::size(kRoutes) == 29);
// Neighbouring rows with the same ID also pass this check. Give each ID a single row: the search
// in routeFor stops at the first match and would not reach a second.
static_assert(std::is_sorted(std::begin(kRoutes), std::end(kRoutes),
                             [](const MetricRoute& a, const MetricRoute& b) {
                               return a.metricID < b.metricID;
                             }),
              "routeFor searches the table by halves");

// Room for the label line of most reports at once; longer ones grow the string.
constexpr std::size_t kTypicalLabelLine = 1024;

// Prints the store as it stands at the moment of the call, so the route's label position decides
// what the line shows: the RSRP/RSRQ/SINR report still has its timestamp as a number, while the
// LTE serving cell already has its bandwidths halved.
void printLabel(const MetricRoute& route, const MetricStoreValue& store) {
  std::string line;
  line.reserve(kTypicalLabelLine);
  line += route.label;
  if (store) {
    store->appendTextForm(line);
  } else {
    line += "nil";  // a post-processing step emptied the store
  }
  printLine(line);
}

// `store` is the hub's own slot, not a copy, and `steps` also receives the hub, through which it
// can empty that slot. The store is therefore tested again before each dereference; once it is
// empty, the remaining rules are skipped and their targets keep the rows they had.
void runPostProcessing(MetricValidator& hub, MetricStoreValue& store, const PostProcessing& post) {
  if (post.steps != nullptr && store) post.steps(hub, *store);
  // The rules read the store as the steps left it. The answer of flattenList is not used: an LTE
  // inter-RAT report without "meas_nbr_utra" leaves that target alone and still rebuilds the rows
  // from "meas_nbr_geran".
  for (const ListRule& rule : post.lists) {
    if (store) flattenList(hub, *store, rule);
  }
}

}  // namespace

std::span<const MetricRoute> metricRoutes() { return kRoutes; }

// A binary search, about five comparisons for 29 rows. lower_bound gives the first row whose ID is
// not below the one asked for, which need not be a match: for 0x3C4E25 it stops at the row of
// 0x3C4F6A, and the equality test turns that into null.
const MetricRoute* routeFor(std::int64_t metricID) {
  const auto* it = std::lower_bound(
      std::begin(kRoutes), std::end(kRoutes), metricID,
      [](const MetricRoute& route, std::int64_t id) { return route.metricID < id; });
  // The end test must come first: an ID above the last row, 0x3CD50D, yields the end pointer,
  // which must not be dereferenced.
  return it != std::end(kRoutes) && it->metricID == metricID ? it : nullptr;
}

bool decodeMetric(MetricValidator& hub, const MetricRoute& route, const platform::Bytes* payload) {
  if (payload == nullptr) return false;
  // The result goes into a local first. The hub's store is not touched until decoding has
  // succeeded, so a failed report leaves the previous one of its kind readable.
  std::optional<platform::Dictionary> decoded = route.record.decode(*payload);
  if (!decoded) return false;

  MetricStoreValue& store = hub.store(route.store);
  // Replaces the whole dictionary, so no key of the previous report survives. From here the store
  // holds a value, which is why the timestamp step can dereference it without a test.
  store = std::move(decoded);
  // A route has one label position, so just one of the three tests in this sequence prints. Here
  // the timestamp is still the record's number, even on a route that converts it next, such as the
  // active bearer one.
  if (route.labelPosition == AfterStoreWritten) printLabel(route, store);
  // Must precede the post-processing: rules with RowTimestamp::FromStore or CopiedFirst copy this
  // entry into their rows, which would otherwise get the number. A rule with Recomputed needs the
  // number instead, so its route has to be LeftAsNumber.
  if (route.timestamp == Converted) timestampToDateText(*store);
  if (route.labelPosition == AfterTimestampStep) printLabel(route, store);
  if (route.post != nullptr) runPostProcessing(hub, store, *route.post);
  if (route.labelPosition == AtEnd) printLabel(route, store);
  return true;
}

}  // namespace metrics
