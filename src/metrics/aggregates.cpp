/*
 * Builds the starting contents of the aggregates: one-row lists whose text serves as both key and
 * value, and parameter dictionaries whose values are all empty texts. Two helpers do the building,
 * so the public functions hold only the wording and the key names.
 */
#include "metrics/aggregates.h"

#include <initializer_list>
#include <string_view>

namespace {

RowList oneRow(std::string_view text) { return RowList{Row{{text, platform::Value::text(text)}}}; }

// Every key mapped to the empty text, in the order given.
platform::Dictionary emptyParameters(std::initializer_list<std::string_view> keys) {
  platform::Dictionary parameters;
  parameters.reserve(keys.size());
  for (std::string_view key : keys) {
    parameters.appendUnique(platform::Text(key), platform::Value::text(""));
  }
  return parameters;
}

}  // namespace

RowList placeholderRows() { return oneRow("Come Back Later"); }

// As the text is also the key, this row and the one of placeholderRows have different keys, not
// just different values.
RowList comeBackLaterPlaceholder() { return oneRow("Come back later"); }

// The keys decide what refreshTemplate can fill: it replaces the values of existing entries and
// adds none, so a parameter left out here would not appear.
platform::Dictionary lteSelReselTemplate() {
  return emptyParameters({"timestamp",
                          "ims_emergency_support",
                          "ac_barring_for_emergency",
                          "mo_signalling_ac_barring_factor",
                          "mo_signalling_ac_barring_time",
                          "mo_signalling_ac_barring_for_special_ac",
                          "mo_data_ac_barring_factor",
                          "mo_data_ac_barring_time",
                          "mo_data_ac_barring_for_special_ac",
                          "QRxLevMin",
                          "QQualMin",
                          "Q_hyst",
                          "S_non_intra_search_P",
                          "S_non_intra_search_Q",
                          "S_intra_search_P",
                          "S_intra_search_Q",
                          "Thresh_serving_lowP",
                          "Thresh_serving_lowQ",
                          "priority_operating_freq",
                          "multi_band_info"});
}

// Shares timestamp, ims_emergency_support and multi_band_info with the LTE keys; the other eleven
// are its own.
platform::Dictionary umtsSelReselTemplate() {
  return emptyParameters({"timestamp", "ims_emergency_support", "hsdpa_capable", "edch_capable",
                          "duplex_mode", "cell_barred", "fach_meas_occ_info_present", "s_rxlev",
                          "s_qual", "s_intrasearch", "s_intersearch", "s_search_rat", "s_cell_prio",
                          "multi_band_info"});
}
