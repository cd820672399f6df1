// The post-processing of every metric ID that has one, as the dispatch table refers to it. Each is
// a declaration of its steps and lists (see `PostProcessing`); the LTE and EPS ones are defined in
// post_lte.cpp, the UMTS, GSM, bearer and SIM ones in post_umts_gsm.cpp.
#pragma once

#include "metrics/metric_decoder.h"

namespace metrics::post {

// LTE and EPS.
extern const PostProcessing kLteScellInfo;     // bandwidths halved before the label line
extern const PostProcessing kLteRsrpRsrqSinr;  // instantaneous rows, date text per row
extern const PostProcessing kLteTxPower;
extern const PostProcessing kLteSelResel;  // band text, parameters, then neighbour rows
extern const PostProcessing kLteIntraRatMeas;
extern const PostProcessing kLteInterRatMeas;
extern const PostProcessing kLteCaStatus;  // levels divided by 100
extern const PostProcessing kEmmContext;   // "guti" and "tai_list" as text

// UMTS, GSM, bearers and SIM files.
extern const PostProcessing kSimFileInfo;
extern const PostProcessing kGsmNcellMeas;
extern const PostProcessing kUmtsScellMeas;  // rows carry the report's "connected_mode"
extern const PostProcessing kUmtsTxPower;
extern const PostProcessing kUmtsSelResel;  // band text, parameters, then priority rows
extern const PostProcessing kUmtsNcellMeas;
extern const PostProcessing kActiveBearer;

// Conversions that lists of several technologies share, by the keys their elements use.
inline constexpr ConversionStep kRxlevConversions[] = {{"rxlev", rxlevFromRaw}};
inline constexpr ConversionStep kRscpEcnoConversions[] = {{"rscp", rscpFromRaw},
                                                          {"ecno", ecnoFromRaw}};
inline constexpr ConversionStep kRsrpRsrqConversions[] = {{"rsrp", rsrpFromRaw},
                                                          {"rsrq", rsrqFromRaw}};

// The steps of a selection/reselection record: its band list becomes text in the store, then the
// aggregate's parameter dictionary `Parameters` takes the store's values.
template <auto Parameters>
void refreshSelResel(MetricValidator& hub, platform::Dictionary& store) {
  multiBandText(store);
  refreshTemplate(aggregateField<Parameters>(hub), store);
}

}  // namespace metrics::post
