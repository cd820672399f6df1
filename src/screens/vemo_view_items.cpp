/*
 * Holds the menu texts of the drill-down as compile-time arrays and turns them into the two tables
 * that the screens read. The constructor walks the groups once and fills the list of names and the
 * map from the same entries, so a name on the launch screen is also a key of the map.
 * launchViewItems shares one such object among its callers.
 */
#include "screens/vemo_view_items.h"

#include <span>
#include <string_view>

namespace {

// Each group's items in display order.
constexpr std::string_view kDeviceInfo[] = {"IMSI", "IMEISV", "SIM Files"};
constexpr std::string_view kLte[] = {"NAS",
                                     "RRC State",
                                     "Serving Cell Info",
                                     "Serving Cell Meas",
                                     "Tx Power",
                                     "Sel Resel Parameters",
                                     "EUTRA Neighbor Info",
                                     "C-DRX",
                                     "LTE Neighbor Cell Meas",
                                     "UMTS Neighbor Cell Meas",
                                     "GSM Neighbor Cell Meas",
                                     "CA Status",
                                     "Active Bearers"};
constexpr std::string_view kUmts[] = {"NAS GMM",
                                      "NAS MM",
                                      "RRC State",
                                      "RRC Configuration",
                                      "Serving Cell Info",
                                      "Serving Cell Meas",
                                      "Tx Power",
                                      "Sel Resel Parameters",
                                      "EUTRA Neighbor Info",
                                      "UTRA Neighbor Info",
                                      "GSM Neighbor Info",
                                      "LTE Neighbor Cell Meas",
                                      "UMTS Neighbor Cell Meas",
                                      "GSM Neighbor Cell Meas",
                                      "Active Bearers"};
constexpr std::string_view kGsm[] = {"NAS GMM",
                                     "NAS MM",
                                     "Serving Cell Info",
                                     "Idle Config",
                                     "Idle Serv Cell Meas",
                                     "Connected Serv Cell Meas",
                                     "GSM GPRS Config",
                                     "LTE Neighbor Cell Meas",
                                     "UMTS Neighbor Cell Meas",
                                     "GSM Neighbor Cell Meas",
                                     "Active Bearers"};

struct Group {
  std::string_view name;
  // A view of one of the arrays above; its length comes from the array itself, so an item is added
  // by editing the array alone.
  std::span<const std::string_view> items;
};

// The groups in display order.
constexpr Group kGroups[] = {
    {"Device Info", kDeviceInfo}, {"LTE", kLte}, {"UMTS", kUmts}, {"GSM", kGsm}};

}  // namespace

VemoViewItems::VemoViewItems() {
  for (const Group& group : kGroups) {
    launchViewItemNames.emplace_back(group.name);
    // The map sorts its keys, so display order of the groups lives only in the vector above.
    // emplace keeps an existing entry: a repeated group name would be listed twice but keep the
    // first items.
    firstLevelViewItems.emplace(std::string(group.name),
                                std::vector<std::string>(group.items.begin(), group.items.end()));
  }
}

const VemoViewItems& launchViewItems() {
  // A function's static is initialised once, and holding only a pointer means no destructor runs
  // at exit, so the returned reference stays valid during shutdown.
  static const VemoViewItems* const items = new VemoViewItems();
  return *items;
}
