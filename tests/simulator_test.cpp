#include "simulator/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "metrics/metric_validator.h"
#include "platform/services/bexa_client.h"
#include "records/records.h"
#include "simulator/generator.h"

using namespace std::chrono_literals;
using platform::Dictionary;
using platform::IpcDictionary;
using platform::IpcValue;
using simulator::Configuration;
using simulator::Event;
using simulator::Generator;
using simulator::Technology;

namespace {

constexpr std::uint64_t kStartMs = 1'700'000'000'000;  // a fixed "now" for the generator

// The record class of every metric ID the modem sends, as the decoder would pick it.
template <typename R>
std::optional<Dictionary> decodeAs(const platform::Bytes& bytes) {
  const auto record = R::decodeFromBytes(bytes);
  if (!record) return std::nullopt;
  return record->dictionaryRepresentation();
}
const std::map<std::int64_t, std::optional<Dictionary> (*)(const platform::Bytes&)> kRecordOf = {
    {0x3C0013, decodeAs<KCellularSimCardFiles>},
    {0x3C2E0C, decodeAs<KCellularGsmScellInfo>},
    {0x3C300C, decodeAs<KCellularWcdmaCellInfo>},
    {0x3C40C2, decodeAs<KCellularLteScellInfo>},
    {0x3C4E04, decodeAs<KCellularLteRrcState>},
    {0x3C4E18, decodeAs<KCellularLteCdrxConfig>},
    {0x3C4E25, decodeAs<KCellularLteRrcState>},  // no record of its own: any record reads it
    {0x3C4F6A, decodeAs<KCellularLteRsrpRsrqSinr>},
    {0x3CD001, decodeAs<KCellularGsmIdleConfig>},
    {0x3CD002, decodeAs<KCellularGsmIdleScellMeasurement>},
    {0x3CD003, decodeAs<KCellularGsmCsRfMeasurement>},
    {0x3CD009, decodeAs<KCellularGsmGrrEventMeasCr>},
    {0x3CD00C, decodeAs<KCellularGsmGprsConfig>},
    {0x3CD102, decodeAs<KCellularWcdmaScellMeasurement>},
    {0x3CD103, decodeAs<KCellularWcdmaTxPower>},
    {0x3CD104, decodeAs<KCellularWcdmaSelReselCellInfo>},
    {0x3CD105, decodeAs<KCellularWcdmaNbrCellMeas>},
    {0x3CD112, decodeAs<KCellularWcdmaRrcConnectionState>},
    {0x3CD113, decodeAs<KCellularWcdmaRrcConfiguration>},
    {0x3CD301, decodeAs<KCellularLteServingCellMeasurement>},
    {0x3CD302, decodeAs<KCellularLteTxPower>},
    {0x3CD30B, decodeAs<KCellularLteComponentCarrierInfo>},
    {0x3CD30E, decodeAs<KCellularLteSelReselCellInfo>},
    {0x3CD30F, decodeAs<KCellularLteNbrEutraCellMeas>},
    {0x3CD310, decodeAs<KCellularLteNbrInterRatCellMeas>},
    {0x3CD313, decodeAs<KCellularLteCarrierAggregationStatus>},
    {0x3CD509, decodeAs<KCellularMmCommonInfo>},
    {0x3CD50A, decodeAs<KCellularMmContext>},
    {0x3CD50B, decodeAs<KCellularGmmContext>},
    {0x3CD50C, decodeAs<KCellularEmmContext>},
    {0x3CD50D, decodeAs<KCellularActivatedBearerContexts>},
};
constexpr std::int64_t kUnhandled[] = {0x3C4E25, 0x3CD301};
// The reports the modem sends whatever serves.
constexpr std::int64_t kAlways[] = {0x3C0013, 0x3C4E04, 0x3CD112, 0x3CD509,
                                    0x3CD50A, 0x3CD50B, 0x3CD50C, 0x3CD50D};

// Takes metric events, since the payload key is looked up and dereferenced without a check. The
// result refers to the event's own data, so the event must outlive it.
const platform::Bytes& payloadOf(const Event& event) {
  return *event.payload.find(bexa::kKeyPayload)->data();
}

// A function that returns a value cannot use the ASSERT macros, so trouble is recorded as a
// non-fatal failure and an empty dictionary goes back. Callers then carry on, and number() finds
// nothing in it.
Dictionary decoded(const Event& event) {
  const auto decode = kRecordOf.find(event.metricID);
  if (decode == kRecordOf.end()) {
    ADD_FAILURE() << std::hex << "no record class for " << event.metricID;
    return {};
  }
  std::optional<Dictionary> dictionary = decode->second(payloadOf(event));
  EXPECT_TRUE(dictionary) << std::hex << "payload of " << event.metricID << " does not decode";
  return dictionary.value_or(Dictionary{});
}

// The events of `minutes` of the shipped mix, on a drive that starts on `start`.
std::vector<Event> drive(std::uint64_t seed, int minutes, Technology start = Technology::Lte) {
  Generator generator(seed, kStartMs, start);
  generator.configure(simulator::defaultConfiguration(), kStartMs);
  std::vector<Event> events;
  while (generator.nextDueMs() < kStartMs + static_cast<std::uint64_t>(minutes) * 60'000) {
    events.push_back(*generator.next());
  }
  return events;
}

// An hour of the viewer's drive, for the tests that look at a long one.
const std::vector<Event>& longDrive() {
  static const std::vector<Event> events = drive(2, 60);
  return events;
}

// Gives nothing for an absent key as well as for a value that is not a number, so a comparison
// with an expected number fails in both cases instead of crashing.
std::optional<std::int64_t> number(const Dictionary& d, std::string_view key) {
  const platform::Value* v = d.find(key);
  return v != nullptr && v->isNumber() ? v->int64Value() : std::nullopt;
}

TEST(SimulatorConfiguration, ShippedMixListsEveryMetricOnceWithItsPeriod) {
  const Configuration& mix = simulator::defaultConfiguration();
  std::set<std::int64_t> ids;
  for (const auto& entry : mix.entries) {
    ids.insert(entry.metricID);
    // The shipped mix keeps to a second or more, although the parser takes periods down to 100ms.
    EXPECT_GE(entry.periodMs, 1000u);
  }
  // The set drops repeats, so equal sizes mean that no ID is listed twice.
  EXPECT_EQ(ids.size(), mix.entries.size());
  const auto built = Generator::metricIDs();
  // Comparing whole sets catches both a metric the generator builds but the mix omits and one the
  // mix lists but the generator cannot build.
  EXPECT_EQ(ids, std::set<std::int64_t>(built.begin(), built.end()));
  EXPECT_EQ(ids.size(), 31u);
}

TEST(SimulatorConfiguration, ReadsCommentsUnitsAndBothNumberForms) {
  // The text mixes tabs, spaces, a blank line, a CRLF ending and a last line without a newline.
  // 3985420 is 0x3CD00C in decimal, and 3600s, the longest period allowed, becomes 3,600,000 ms.
  const auto parsed = simulator::parseConfiguration(
      "# a comment\n\n  0x3C4F6A\t500ms  # with a note\r\n"
      "3985420 2s\n0x3cd313 3600s");
  // Has to be fatal, because the next check dereferences the configuration.
  ASSERT_TRUE(parsed.configuration) << parsed.error;
  EXPECT_EQ(parsed.configuration->entries,
            (std::vector<Configuration::Entry>{
                {0x3C4F6A, 500}, {0x3CD00C, 2000}, {0x3CD313, 3'600'000}}));
}

TEST(SimulatorConfiguration, RefusesWhatItCannotRead) {
  // One text to refuse and the exact message expected for it.
  struct Case {
    // Not a C string, because one case has a NUL in the middle and needs its length kept.
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "no metric IDs listed"},
      {"# only a comment\n", "no metric IDs listed"},
      {"0x3C4F6A", "line 1: expected a metric ID and a period"},
      {"0x3C4F6A 1s 2s", "line 1: expected a metric ID and a period"},
      {"\n0x3C4F6Z 1s", "line 2: \"0x3C4F6Z\" is not a metric ID"},
      {"0x 1s", "line 1: \"0x\" is not a metric ID"},
      {"0x3C4F6A 1s\n0x123456 1s", "line 2: metric ID 0x123456 is not one the modem reports"},
      {"-1 1s", "line 1: metric ID 0xFFFFFFFFFFFFFFFF is not one the modem reports"},
      {"0x3C4F6A 1s\n0x3c4f6a 2s", "line 2: metric ID 0x3C4F6A is listed twice"},
      {"0x3C4F6A 1", "line 1: \"1\" is not a period from 100ms to 3600s, such as 2s"},
      {"0x3C4F6A 99ms", "line 1: \"99ms\" is not a period from 100ms to 3600s, such as 2s"},
      {"0x3C4F6A 3601s", "line 1: \"3601s\" is not a period from 100ms to 3600s, such as 2s"},
      {"0x3C4F6A 99999999999999999999s",
       "line 1: \"99999999999999999999s\" is not a period from 100ms to 3600s, such as 2s"},
      {std::string("0x3C4F6A\0 1s", 12), "line 1: \"0x3C4F6A?\" is not a metric ID"},
      {std::string(70'000, ' '), "larger than 64 KiB: not a configuration"},
  };
  for (const Case& c : cases) {
    const auto parsed = simulator::parseConfiguration(c.text);
    // One bad line refuses the whole text, even when the line before it was good.
    EXPECT_FALSE(parsed.configuration) << c.text;
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

// The generator on its own clock: each metric first within one period of the start when the
// modem has it to send, then at whole periods (a technology's reports only while it serves, the
// others at every period), and trigger events now and then.
TEST(SimulatorGenerator, ReportsEveryConfiguredMetricAtItsPeriod) {
  const std::vector<Event> events = drive(3, 20);
  std::map<std::int64_t, std::vector<std::uint64_t>> times;
  std::size_t triggers = 0;
  std::uint64_t last = kStartMs;
  for (const Event& e : events) {
    EXPECT_GE(e.timeMs, last);  // in time order
    last = e.timeMs;
    if (e.name == bexa::kEventTrigger) {
      ++triggers;
      EXPECT_EQ(e.metricID, 0);
      EXPECT_TRUE(e.payload.find(bexa::kKeyTriggerID)->int64());
    } else {
      EXPECT_EQ(e.name, bexa::kEventMetric);
      EXPECT_EQ(*e.payload.find(bexa::kKeyMetricID), IpcValue::int64(e.metricID));
      times[e.metricID].push_back(e.timeMs);
    }
  }
  EXPECT_GT(triggers, 0u);
  for (const auto& entry : simulator::defaultConfiguration().entries) {
    SCOPED_TRACE(std::to_string(entry.metricID));
    const std::vector<std::uint64_t>& t = times[entry.metricID];
    ASSERT_FALSE(t.empty());
    const bool always = std::count(std::begin(kAlways), std::end(kAlways), entry.metricID) > 0;
    if (always) {
      EXPECT_LT(t.front(), kStartMs + entry.periodMs);
    }
    for (std::size_t i = 1; i < t.size(); ++i) {
      EXPECT_EQ((t[i] - t[i - 1]) % entry.periodMs, 0u);
      if (always) {
        EXPECT_EQ(t[i] - t[i - 1], entry.periodMs);
      }
    }
  }
}

TEST(SimulatorGenerator, SameSeedSameEventsOtherSeedOthers) {
  // Sizes are compared first because this form of std::equal takes the length of the second range
  // on trust. The metric ID is not compared separately, as the payload of a metric event carries
  // it.
  const auto same = [](const std::vector<Event>& a, const std::vector<Event>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
             return x.name == y.name && x.timeMs == y.timeMs && x.payload == y.payload;
           });
  };
  const std::vector<Event> first = drive(42, 10);
  EXPECT_TRUE(same(first, drive(42, 10)));
  EXPECT_FALSE(same(first, drive(43, 10)));
}

TEST(SimulatorGenerator, OneReportOfAnyIdItHasNoneOfOthers) {
  Generator generator(1, kStartMs);
  EXPECT_FALSE(generator.nextDueMs());
  EXPECT_FALSE(generator.next());
  EXPECT_FALSE(generator.report(0x3C0014, kStartMs));
  // The drive starts on LTE: UMTS has no serving cell to report.
  EXPECT_TRUE(generator.report(0x3C40C2, kStartMs));
  EXPECT_FALSE(generator.report(0x3C300C, kStartMs));
  const std::optional<Event> sim = generator.report(simulator::kSimFilesMetricID, kStartMs + 5);
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->timeMs, kStartMs + 5);
  const Dictionary files = decoded(*sim);
  EXPECT_EQ(number(files, "timestamp"), static_cast<std::int64_t>(kStartMs + 5));
  ASSERT_TRUE(files.find("ef_list"));
  EXPECT_GE(files.find("ef_list")->list()->size(), 2u);
}

// Every payload decodes with its record class, carries the report's time, and the hub takes
// the 29 IDs it handles and passes over the two it does not.
TEST(SimulatorGenerator, EveryPayloadDecodesAndTheHubAcceptsIt) {
  const auto hub = MetricValidator::sharedInstance();
  std::set<std::int64_t> seen;
  // Keeps what is printed during the loop out of the test log; the captured text is thrown away.
  testing::internal::CaptureStdout();
  for (const Event& e : drive(5, 3)) {
    if (e.name != bexa::kEventMetric) continue;
    seen.insert(e.metricID);
    EXPECT_EQ(number(decoded(e), "timestamp"), static_cast<std::int64_t>(e.timeMs));
    // The hub takes a platform dictionary, so the IPC payload is converted first, and this checks
    // that the conversion works for each metric.
    const std::optional<Dictionary> dict = platform::toPlatformDictionary(IpcValue(e.payload));
    ASSERT_TRUE(dict);
    const bool handled =
        std::find(std::begin(kUnhandled), std::end(kUnhandled), e.metricID) == std::end(kUnhandled);
    EXPECT_EQ(hub->isMetricIDValidWithMetricdict(*dict), handled) << std::hex << e.metricID;
  }
  testing::internal::GetCapturedStdout();
  // A first report may come as late as one period after the start, so three minutes are sure to
  // suffice only while no shipped period is longer.
  EXPECT_EQ(seen.size(), 31u);
}

// Ranges of the reported values, by metric ID, list (empty: the record itself) and key.
struct Range {
  std::int64_t metricID;
  std::string_view list;
  std::string_view key;
  // Both bounds are allowed values.
  std::int64_t lo, hi;
};
constexpr Range kRanges[] = {
    {0x3CD30F, "meas_nbr_eutra", "nbr_rsrp", 0, 97},
    {0x3CD30F, "meas_nbr_eutra", "nbr_rsrq", 0, 34},
    {0x3CD310, "meas_nbr_utra", "rscp", -5, 91},
    {0x3CD310, "meas_nbr_utra", "ecno", 0, 49},
    {0x3CD310, "meas_nbr_geran", "rxlev", 0, 63},
    {0x3CD009, "gsm_ncell_meas", "rxlev", 0, 63},
    {0x3CD009, "umts_ncell_meas", "cpich_rscp", 0, 91},
    {0x3CD009, "umts_ncell_meas", "cpich_ecn0", 0, 49},
    {0x3CD009, "lte_ncell_meas", "rsrp", 0, 97},
    {0x3CD009, "lte_ncell_meas", "rsrq", 0, 34},
    {0x3CD105, "meas_utra_result", "rscp", -5, 91},
    {0x3CD105, "meas_utra_result", "ecno", 0, 49},
    {0x3CD105, "meas_gsm_result", "rxlev", 0, 63},
    {0x3CD105, "meas_lte_result", "rsrp", 0, 97},
    {0x3CD105, "meas_lte_result", "rsrq", 0, 34},
    {0x3CD102, "rx_info", "rsrp_range", 0, 91},
    {0x3CD102, "rx_info", "rsrq_range", 0, 49},
    {0x3CD102, "rx_info", "rssi", -110, -25},  // dBm
    {0x3CD102, "rx_info", "snr", -10, 30},     // dB
    {0x3C4F6A, "inst_values", "rsrp0", -140, -44},
    {0x3C4F6A, "inst_values", "rsrq0", -20, -3},
    {0x3C4F6A, "inst_values", "sinr0", -20, 60},
    {0x3C4F6A, "inst_values", "sinr1", -20, 60},
    {0x3CD313, "scc_list", "rsrp", -14000, -4400},  // hundredths of a dB(m)
    {0x3CD313, "scc_list", "rsrq", -2000, -300},
    {0x3CD313, "scc_list", "rssi", -11000, -1500},
    {0x3CD313, "scc_list", "snr", -10, 30},  // dB, shown as it comes
    {0x3CD302, "tx_power_info", "pusch_tx_power", -40, 23},
    {0x3CD103, "tx_power_info", "pusch_tx_power", -40, 23},
    {0x3CD002, "", "idle_rxlev_dBm", -110, -47},
    {0x3CD003, "", "cs_rxlev_sub", 0, 63},
    {0x3CD003, "", "cs_rxqual_sub", 0, 7},
    {0x3C40C2, "", "phy_cell_id", 0, 503},
};

// LTE bands of the network: their downlink EARFCN ranges and the bandwidths (in resource
// blocks) each allows.
struct Band {
  // Both ends of the channel range belong to the band.
  std::int64_t band, lo, hi;
  std::set<std::int64_t> resourceBlocks;
};
const Band kBands[] = {
    {1, 0, 599, {25, 50, 75, 100}},      {3, 1200, 1949, {6, 15, 25, 50, 75, 100}},
    {7, 2750, 3449, {25, 50, 75, 100}},  {8, 3450, 3799, {6, 15, 25, 50}},
    {20, 6150, 6449, {25, 50, 75, 100}}, {38, 37750, 38249, {25, 50, 75, 100}},
};
// For example, band 3 with channel 1300 and 50 blocks passes, while band 7 with 15 blocks fails. A
// fatal failure here leaves only this helper, and the calling test goes on.
void expectBandFits(std::optional<std::int64_t> band, std::optional<std::int64_t> earfcn,
                    std::optional<std::int64_t> rbs) {
  // A missing band equals no row, so it ends as a failure that shows -1.
  const auto it = std::find_if(std::begin(kBands), std::end(kBands),
                               [&](const Band& b) { return b.band == band; });
  ASSERT_NE(it, std::end(kBands)) << "band " << band.value_or(-1);
  // An empty optional compares less than a number, so a missing channel fails the lower bound.
  EXPECT_TRUE(earfcn >= it->lo && earfcn <= it->hi) << "band " << *band;
  // Without a bandwidth this check is skipped, which is how the neighbour cells use the helper.
  if (rbs) {
    EXPECT_TRUE(it->resourceBlocks.contains(*rbs)) << "band " << *band << " rb " << *rbs;
  }
}

// The elements of `list` in `d`, or `d` itself for an empty name; none when it is left out.
std::vector<const Dictionary*> holders(const Dictionary& d, std::string_view list) {
  std::vector<const Dictionary*> out;
  if (list.empty()) {
    out.push_back(&d);
  } else if (const platform::Value* value = d.find(list)) {
    for (const platform::Value& element : *value->list()) out.push_back(element.dictionary());
  }
  return out;
}

// A long drive: every value within its reported range, bands with their channels and
// bandwidths, and the drive moving: handovers, idle and connected, carriers added and removed,
// lists left out of some reports.
TEST(SimulatorGenerator, ValuesStayInRangeAndMoveLikeADrive) {
  std::set<std::int64_t> servingCells, carrierCounts;
  std::set<std::string> rrcStates;
  std::map<std::string, int> listsPresent, listsLeftOut;
  for (const Event& e : longDrive()) {
    if (e.name != bexa::kEventMetric) continue;
    const Dictionary d = decoded(e);
    for (const Range& r : kRanges) {
      if (r.metricID != e.metricID) continue;
      for (const Dictionary* h : holders(d, r.list)) {
        const std::optional<std::int64_t> v = number(*h, r.key);
        ASSERT_TRUE(v) << r.key;
        EXPECT_TRUE(*v >= r.lo && *v <= r.hi)
            << std::hex << e.metricID << std::dec << " " << r.key << " = " << *v;
      }
      if (!r.list.empty()) ++(d.find(r.list) ? listsPresent : listsLeftOut)[std::string(r.list)];
    }
    if (e.metricID == 0x3C40C2) {
      servingCells.insert(*number(d, "cell_id"));
      expectBandFits(number(d, "freq_band_ind"), number(d, "dl_freq"), std::nullopt);
    } else if (e.metricID == 0x3C4E04) {
      rrcStates.insert(std::string(d.find("state")->text()->view()));
    } else if (e.metricID == 0x3CD313) {
      const auto sccs = holders(d, "scc_list");
      carrierCounts.insert(static_cast<std::int64_t>(sccs.size()));
      for (const Dictionary* s : sccs) {
        expectBandFits(number(*s, "dl_rf_band"), number(*s, "dl_earfcn"),
                       number(*s, "dl_bandwidth"));
      }
    } else if (e.metricID == 0x3CD30F) {
      for (const Dictionary* m : holders(d, "meas_nbr_eutra")) {
        expectBandFits(number(*m, "freq_band_ind"), number(*m, "nbr_earfcn"), std::nullopt);
      }
    }
  }
  EXPECT_GE(servingCells.size(), 10u);  // handovers
  for (const char* state :
       {"KLTE_RRC_STATE_NULL", "KLTE_RRC_STATE_IDLE", "KLTE_RRC_STATE_CONNECTED"}) {
    EXPECT_TRUE(rrcStates.contains(state)) << state;
  }
  EXPECT_EQ(carrierCounts, (std::set<std::int64_t>{0, 1, 2}));
  // Lists of neighbour measurements the modem leaves out now and then.
  for (const char* list :
       {"meas_nbr_eutra", "gsm_ncell_meas", "umts_ncell_meas", "lte_ncell_meas", "meas_utra_result",
        "meas_gsm_result", "meas_lte_result", "meas_nbr_utra", "meas_nbr_geran"}) {
    EXPECT_GT(listsLeftOut[list], 0) << list << " is never left out";
    EXPECT_GT(listsPresent[list], listsLeftOut[list]) << list;
  }
}

// Which technology a report speaks for: its serving cell, measurements, power and
// configuration. The RRC states speak for their technology unless they say it has none.
std::optional<Technology> speaksFor(std::int64_t metricID) {
  static const std::map<std::int64_t, Technology> kOwners = [] {
    std::map<std::int64_t, Technology> owners;
    for (std::int64_t id : {0x3C40C2, 0x3C4E18, 0x3C4E25, 0x3C4F6A, 0x3CD301, 0x3CD302, 0x3CD30B,
                            0x3CD30E, 0x3CD30F, 0x3CD310, 0x3CD313}) {
      owners[id] = Technology::Lte;
    }
    for (std::int64_t id : {0x3C300C, 0x3CD102, 0x3CD103, 0x3CD104, 0x3CD105, 0x3CD113}) {
      owners[id] = Technology::Umts;
    }
    for (std::int64_t id : {0x3C2E0C, 0x3CD001, 0x3CD002, 0x3CD003, 0x3CD009, 0x3CD00C}) {
      owners[id] = Technology::Gsm;
    }
    return owners;
  }();
  const auto it = kOwners.find(metricID);
  return it != kOwners.end() ? std::optional(it->second) : std::nullopt;
}
const std::map<std::int64_t, Technology> kCellTriggers = {
    {0x7F40C2, Technology::Lte}, {0x7F300C, Technology::Umts}, {0x7F2E0C, Technology::Gsm}};

// At every report exactly one technology serves: every report of a technology's own, and every
// RRC state that is not "none", speaks for the one that serves, and the RRC of each other says
// it has no connection. The serving one changes only where a trigger event announces the new
// serving cell; LTE is left by handover and redirection when connected and by reselection when
// idle, and every fallback and every return happens.
TEST(SimulatorDrive, OneTechnologyServesAtATimeAndEveryChangeIsAnnounced) {
  const std::vector<Event>& events = longDrive();
  std::optional<Technology> serving;
  std::set<Technology> announced;  // by cell triggers since the serving one last spoke
  std::set<std::pair<Technology, Technology>> changes;
  std::set<std::pair<std::string, std::string>> leavingLte;  // previous state and cause
  for (const Event& e : events) {
    if (e.name == bexa::kEventTrigger) {
      const auto cell = kCellTriggers.find(*e.payload.find(bexa::kKeyTriggerID)->int64());
      if (cell != kCellTriggers.end()) announced.insert(cell->second);
      continue;
    }
    const Dictionary d = decoded(e);
    std::optional<Technology> speaker = speaksFor(e.metricID);
    std::optional<Technology> none;  // a technology saying it has no connection
    if (e.metricID == 0x3C4E04 || e.metricID == 0x3CD112) {
      const Technology t = e.metricID == 0x3C4E04 ? Technology::Lte : Technology::Umts;
      const std::string_view state = d.find("state")->text()->view();
      if (state == "KLTE_RRC_STATE_NULL" || state == "KWCDMA_RRC_CONN_STATE_INACTIVE") {
        none = t;
        if (t == Technology::Lte) {
          leavingLte.insert({std::string(d.find("prev_state")->text()->view()),
                             std::string(d.find("cause")->text()->view())});
        }
      } else {
        speaker = t;
      }
    }
    if (speaker && speaker != serving) {
      if (serving) {
        EXPECT_TRUE(announced.contains(*speaker))
            << std::hex << e.metricID << " speaks for another technology, unannounced, at "
            << std::dec << e.timeMs - kStartMs << " ms";
        changes.insert({*serving, *speaker});
      }
      serving = speaker;
    }
    if (speaker) announced.clear();
    if (none && none == serving) {
      EXPECT_FALSE(announced.empty())
          << "the serving technology has no connection at " << e.timeMs - kStartMs << " ms";
    }
  }
  const auto L = Technology::Lte, U = Technology::Umts, G = Technology::Gsm;
  EXPECT_EQ(changes, (std::set<std::pair<Technology, Technology>>{
                         {L, U}, {L, G}, {U, G}, {G, U}, {U, L}, {G, L}}));
  for (const std::pair<std::string, std::string>& how :
       {std::pair<std::string, std::string>{"KLTE_RRC_STATE_ATMPT_OUTBND_MOBILITY",
                                            "KLTE_RRC_CAUSE_REL_SUCC_MOB_FROM_EUTRAN"},
        {"KLTE_RRC_STATE_ENDING", "KLTE_RRC_CAUSE_REL_CONN_FAIL_IRAT_RESEL"},
        {"KLTE_RRC_STATE_ATMPT_OUTBND_MOBILITY", "KLTE_RRC_CAUSE_REL_CONN_FAIL_IRAT_RESEL"}}) {
    EXPECT_TRUE(leavingLte.contains(how)) << how.first << " " << how.second;
  }
}

// What names a cell in one report: its technology and code (physical cell ID, scrambling code,
// BSIC), and what the report says of its carrier.
struct Naming {
  std::int64_t metricID;
  std::string_view list;
  Technology technology;
  std::string_view code, channel, band, bandwidth;  // keys; empty: the report does not say
};
constexpr Technology kL = Technology::Lte, kU = Technology::Umts, kG = Technology::Gsm;
constexpr Naming kNamings[] = {
    {0x3C40C2, "", kL, "phy_cell_id", "dl_freq", "freq_band_ind", "dl_bw"},  // as shown
    {0x3CD313, "scc_list", kL, "pci", "dl_earfcn", "dl_rf_band", "dl_bandwidth"},
    {0x3CD30F, "meas_nbr_eutra", kL, "nbr_phys_cell_id", "nbr_earfcn", "freq_band_ind", ""},
    {0x3CD105, "meas_lte_result", kL, "phy_cell_id", "earfcn", "eutra_band", ""},
    {0x3CD009, "lte_ncell_meas", kL, "physical_cell_id", "earfcn", "", "bandwidth"},
    {0x3CD30E, "nbr_eutra", kL, "", "earfcn", "band", "dl_bw"},
    {0x3C300C, "", kU, "psc", "dl_uarfcn", "wcdma_band", ""},
    {0x3CD105, "meas_utra_result", kU, "psc", "uarfcn", "band", ""},
    {0x3CD310, "meas_nbr_utra", kU, "psc", "uarfcn", "", ""},
    {0x3CD009, "umts_ncell_meas", kU, "cpich_sc", "dl_uarfcn", "", ""},
    {0x3C2E0C, "", kG, "bsic", "arfcn", "gsm_band", ""},
    {0x3CD001, "", kG, "bsic", "arfcn_bcch", "gsm_band", ""},
    {0x3CD009, "gsm_ncell_meas", kG, "bsic", "arfcn", "", ""},
    {0x3CD105, "meas_gsm_result", kG, "bsic", "arfcn", "", ""},
    {0x3CD310, "meas_nbr_geran", kG, "bsic", "arfcn", "", ""},
    {0x3CD002, "", kG, "", "scell_arfcn", "", ""},  // the serving cell's own measurements
    {0x3CD003, "", kG, "", "scell_arfcn", "scell_band", ""},
};

// A band as a number, whether a report names it by its value name or its number.
std::optional<std::string> bandOf(const Dictionary& d, std::string_view key) {
  static const std::map<std::string_view, std::string> kNamed = {{"SYS_BAND_WCDMA_I_IMT_2000", "1"},
                                                                 {"SYS_BAND_WCDMA_VIII_900", "8"},
                                                                 {"SYS_BAND_GSM_EGSM_900", "44"},
                                                                 {"SYS_BAND_GSM_DCS_1800", "47"}};
  const platform::Value* v = key.empty() ? nullptr : d.find(key);
  if (v == nullptr) return std::nullopt;
  if (v->text() != nullptr) {
    const auto it = kNamed.find(v->text()->view());
    return it != kNamed.end() ? it->second : std::string(v->text()->view());
  }
  return std::to_string(*v->int64Value());
}

// A cell is the same in every report that names it: its carrier's channel, band and bandwidth,
// and a carrier's band and bandwidth are those of its channel. The LTE serving cell's bandwidth
// is taken as the viewer shows it, once the hub has halved it: a resource-block count, the same
// the carrier-aggregation and neighbour reports give. The GSM serving cell's own measurements name
// the channel of its latest serving cell report.
TEST(SimulatorDrive, ACellIsTheSameInEveryReportThatNamesIt) {
  struct Carrier {
    std::optional<std::string> band;
    std::optional<std::int64_t> bandwidth;
  };
  std::map<std::pair<Technology, std::int64_t>, std::int64_t> channelOf;  // by code
  std::map<std::pair<Technology, std::int64_t>, Carrier> carriers;        // by channel
  std::map<std::string, int> seen;
  const auto hub = MetricValidator::sharedInstance();
  testing::internal::CaptureStdout();
  // The GSM serving cell's channel since its latest serving cell report, none after a change.
  std::optional<std::int64_t> gsmServing;
  int gsmServingMeasured = 0;
  for (const Event& e : longDrive()) {
    if (e.name == bexa::kEventTrigger) {
      if (*e.payload.find(bexa::kKeyTriggerID)->int64() == 0x7F2E0C) gsmServing.reset();
      continue;
    }
    Dictionary d = decoded(e);
    if (e.metricID == 0x3C2E0C) gsmServing = number(d, "arfcn");
    if ((e.metricID == 0x3CD002 || e.metricID == 0x3CD003) && gsmServing) {
      EXPECT_EQ(number(d, "scell_arfcn"), gsmServing) << std::hex << e.metricID;
      ++gsmServingMeasured;
    }
    if (e.metricID == 0x3C40C2) {  // as the viewer shows it
      ASSERT_TRUE(
          hub->isMetricIDValidWithMetricdict(*platform::toPlatformDictionary(IpcValue(e.payload))));
      d = *hub->myLTESCellInfoDict();
      EXPECT_EQ(number(d, "dl_bw"), number(d, "ul_bw"));
      EXPECT_TRUE((std::set<std::int64_t>{6, 15, 25, 50, 75, 100}).contains(*number(d, "dl_bw")))
          << *number(d, "dl_bw");
    }
    for (const Naming& n : kNamings) {
      if (n.metricID != e.metricID) continue;
      for (const Dictionary* h : holders(d, n.list)) {
        const std::int64_t channel = *number(*h, n.channel);
        if (!n.code.empty()) {
          const auto [it, fresh] = channelOf.insert({{n.technology, *number(*h, n.code)}, channel});
          EXPECT_EQ(it->second, channel) << std::hex << e.metricID << " " << n.list << " " << n.code
                                         << " " << std::dec << it->first.second;
        }
        Carrier& c = carriers[{n.technology, channel}];
        const std::optional<std::string> band = bandOf(*h, n.band);
        const std::optional<std::int64_t> bandwidth =
            n.bandwidth.empty() ? std::nullopt : number(*h, n.bandwidth);
        if (!c.band) c.band = band;
        if (!c.bandwidth) c.bandwidth = bandwidth;
        if (band) {
          EXPECT_EQ(c.band, band) << std::hex << e.metricID << " channel " << std::dec << channel;
        }
        if (bandwidth) {
          EXPECT_EQ(c.bandwidth, bandwidth)
              << std::hex << e.metricID << " channel " << std::dec << channel;
        }
        ++seen[std::to_string(e.metricID) + std::string(n.list)];
      }
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(seen.size(), std::size(kNamings));  // every naming met
  EXPECT_GT(gsmServingMeasured, 10);
}

// The levels one cell is seen with: as LTE's serving cell (its RSRP) and just before, as a
// neighbour of whatever served (the same cell, within measurement noise and a few seconds'
// drive).
TEST(SimulatorDrive, ACellHasOneLevelWhoeverMeasuresIt) {
  std::map<std::int64_t, std::pair<std::uint64_t, std::int64_t>> asNeighbour;  // PCI: time, dBm
  int compared = 0;
  for (const Event& e : longDrive()) {
    if (e.name != bexa::kEventMetric) continue;
    const Dictionary d = decoded(e);
    const auto note = [&](std::string_view list, std::string_view code, std::string_view rsrp) {
      for (const Dictionary* h : holders(d, list)) {
        asNeighbour[*number(*h, code)] = {e.timeMs, *number(*h, rsrp) - 140};
      }
    };
    note("meas_nbr_eutra", "nbr_phys_cell_id", "nbr_rsrp");
    note("meas_lte_result", "phy_cell_id", "rsrp");
    note("lte_ncell_meas", "physical_cell_id", "rsrp");
    if (e.metricID != 0x3C4F6A) continue;
    for (const Dictionary* h : holders(d, "inst_values")) {
      const auto before = asNeighbour.find(*number(*h, "phy_cell_id"));
      if (before == asNeighbour.end() || e.timeMs > before->second.first + 3000) continue;
      EXPECT_LE(std::abs(*number(*h, "rsrp0") - before->second.second), 6);
      ++compared;
    }
  }
  EXPECT_GT(compared, 20);
}

// Set-up, release and moving between technologies take tens to hundreds of milliseconds; a
// state the phone stays in lasts seconds or more. None lasts no time at all.
TEST(SimulatorDrive, StateDurationsAreThoseOfRealProcedures) {
  std::set<std::string> brief;
  for (const Event& e : longDrive()) {
    if (e.metricID != 0x3C4E04) continue;
    const Dictionary d = decoded(e);
    const std::string previous(d.find("prev_state")->text()->view());
    const std::int64_t lasted = *number(d, "prev_state_dur_ms");
    if (previous == "KLTE_RRC_STATE_IDLE" || previous == "KLTE_RRC_STATE_CONNECTED" ||
        previous == "KLTE_RRC_STATE_NULL") {
      EXPECT_GE(lasted, 1000) << previous;
    } else {
      EXPECT_TRUE(lasted >= 10 && lasted <= 1000) << previous << " " << lasted;
      brief.insert(previous);
    }
  }
  EXPECT_EQ(brief,
            (std::set<std::string>{"KLTE_RRC_STATE_ATMPT_CONNECTION", "KLTE_RRC_STATE_ENDING",
                                   "KLTE_RRC_STATE_ATMPT_OUTBND_MOBILITY",
                                   "KLTE_RRC_STATE_ATMPT_INBND_MOBILITY"}));
}

// Every list or record a screen shows, by metric ID and list (empty: the record itself).
const std::pair<std::int64_t, std::string_view> kScreenSources[] = {
    {0x3C0013, "ef_list"},
    {0x3CD50C, ""},
    {0x3C4E04, ""},
    {0x3C40C2, ""},
    {0x3C4F6A, "inst_values"},
    {0x3CD302, "tx_power_info"},
    {0x3CD30E, "nbr_eutra"},
    {0x3C4E18, ""},
    {0x3CD30F, "meas_nbr_eutra"},
    {0x3CD310, "meas_nbr_utra"},
    {0x3CD310, "meas_nbr_geran"},
    {0x3CD313, "scc_list"},
    {0x3CD50D, "bearer_contexts"},
    {0x3CD50B, ""},
    {0x3CD50A, ""},
    {0x3CD112, ""},
    {0x3CD113, ""},
    {0x3C300C, ""},
    {0x3CD102, "rx_info"},
    {0x3CD103, "tx_power_info"},
    {0x3CD104, "eutra_prio_info"},
    {0x3CD104, "utra_prio_info"},
    {0x3CD104, "gsm_prio_info"},
    {0x3CD105, "meas_lte_result"},
    {0x3CD105, "meas_utra_result"},
    {0x3CD105, "meas_gsm_result"},
    {0x3C2E0C, ""},
    {0x3CD001, ""},
    {0x3CD002, ""},
    {0x3CD003, ""},
    {0x3CD00C, ""},
    {0x3CD009, "lte_ncell_meas"},
    {0x3CD009, "umts_ncell_meas"},
    {0x3CD009, "gsm_ncell_meas"},
};

// The sources of kScreenSources that `events` leave without data.
std::set<std::string> unfilled(const std::vector<Event>& events,
                               const std::set<std::int64_t>& ids = {}) {
  std::set<std::string> missing;
  for (const auto& [id, list] : kScreenSources) {
    if (ids.empty() || ids.contains(id)) {
      missing.insert(std::to_string(id) + " " + std::string(list));
    }
  }
  for (const Event& e : events) {
    if (e.name != bexa::kEventMetric) continue;
    const Dictionary d = decoded(e);
    for (const auto& [id, list] : kScreenSources) {
      if (id == e.metricID && !holders(d, list).empty()) {
        missing.erase(std::to_string(id) + " " + std::string(list));
      }
    }
  }
  return missing;
}

// The viewer's drive meets every technology, idle and connected, early: within two minutes
// every screen with a source has something to show, whatever the seed.
TEST(SimulatorDrive, EveryScreenHasDataWithinTwoMinutesOfTheViewersDrive) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    EXPECT_EQ(unfilled(drive(seed, 2)), std::set<std::string>{}) << "seed " << seed;
  }
}

// A test can start the drive where the screens it looks at have data: every screen of the
// technology it starts on has some within half a minute, and that technology serves from the
// first report on.
TEST(SimulatorDrive, StartsOnTheTechnologyATestAsksFor) {
  struct Start {
    Technology technology;
    std::set<std::int64_t> ids;
  };
  const Start starts[] = {
      {Technology::Umts,
       {0x3C300C, 0x3CD102, 0x3CD103, 0x3CD104, 0x3CD105, 0x3CD112, 0x3CD113, 0x3CD50A, 0x3CD50B}},
      {Technology::Gsm,
       {0x3C2E0C, 0x3CD001, 0x3CD002, 0x3CD003, 0x3CD009, 0x3CD00C, 0x3CD50A, 0x3CD50B}},
  };
  for (const Start& s : starts) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
      const std::vector<Event> events = drive(seed, 1, s.technology);
      std::vector<Event> firstHalf;
      for (const Event& e : events) {
        if (e.timeMs < kStartMs + 30'000) firstHalf.push_back(e);
        if (const std::optional<Technology> t = speaksFor(e.metricID);
            t && e.timeMs < kStartMs + 30'000) {
          EXPECT_EQ(t, s.technology) << std::hex << e.metricID;
        }
      }
      EXPECT_EQ(unfilled(firstHalf, s.ids), std::set<std::string>{})
          << "seed " << seed << " start " << static_cast<int>(s.technology);
    }
  }
}

// The simulated modem behind the service, as the wrapper meets it: commands in, events out.
class SimulatedModem : public ::testing::Test {
 protected:
  // The simulator is built with the fixture, before this runs, so it must still answer commands
  // after the reset. Events are switched on last, once both handlers are registered.
  void SetUp() override {
    bexa::service::reset();
    manager_ = bexa::client::CreateManager("tester", queue_);
    for (std::string_view name : {bexa::kEventMetric, bexa::kEventTrigger}) {
      bexa::client::RegisterEventHandler(
          manager_, name, [this, name](const IpcValue& payload, platform::DispatchGroup&) {
            // The mutex guards received_ between the handler and the test's own thread.
            std::lock_guard lock(mutex_);
            const auto* id = payload.dictionary()->find(bexa::kKeyMetricID);
            // Trigger events are recorded as 0; the ID is dereferenced for metric events only.
            received_.push_back(name == bexa::kEventMetric ? *id->int64() : 0);
          });
    }
    bexa::client::EventsOn(manager_);
  }
  void TearDown() override {
    // The simulator goes first so that it sends nothing more. The wait then lets running handlers
    // finish, as they use this fixture's mutex and list, which are destroyed soon after.
    modem_.reset();
    EXPECT_TRUE(bexa::service::waitForDeliveries(5s));
    bexa::service::reset();
  }

  // The reply is dropped; the tests look at the code and message of the result.
  CommandResult command(std::string_view name, IpcDictionary request) {
    IpcValue reply;
    return bexa::client::PerformCommand(manager_, name, IpcValue(std::move(request)), reply);
  }
  CommandResult add(std::string_view configuration) {
    // The configuration travels as raw bytes, not as a string value.
    return command(bexa::kCommandAddConfiguration,
                   {{bexa::kKeyPayload, IpcValue::data(platform::Bytes(configuration))}});
  }
  CommandResult query(std::int64_t triggerID) {
    return command(bexa::kCommandQueryMetric, {{bexa::kKeyTriggerID, IpcValue::int64(triggerID)}});
  }
  std::vector<std::int64_t> received() {
    // Waiting first means that events already on their way are included. The lock comes after the
    // wait, since a handler needs it to finish its delivery.
    EXPECT_TRUE(bexa::service::waitForDeliveries(5s));
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Waits (up to a generous bound) until `count` events have arrived.
  std::vector<std::int64_t> receivedAtLeast(std::size_t count) {
    // Up to 500 sleeps of 10 ms, about 5 seconds. On running out it returns what has come, and the
    // caller's checks report the shortfall.
    for (int i = 0; i < 500 && received().size() < count; ++i) std::this_thread::sleep_for(10ms);
    return received();
  }

  // Held by pointer so that TearDown can destroy it ahead of the rest of the fixture.
  std::unique_ptr<simulator::Simulator> modem_ = std::make_unique<simulator::Simulator>(9);

 private:
  const std::shared_ptr<platform::DispatchQueue> queue_ = platform::makeSerialQueue("tester");
  std::shared_ptr<bexa::client::Manager> manager_;
  std::mutex mutex_;
  std::vector<std::int64_t> received_;
};

TEST_F(SimulatedModem, ReportsOnlyBetweenAddAndClearAndAnswersEachSimFilesQuery) {
  std::this_thread::sleep_for(300ms);  // long enough for several reports, were it sending
  EXPECT_TRUE(received().empty());

  EXPECT_EQ(query(simulator::kSimFilesTriggerID).code, 0);
  // An exact match: the query brings one event, and no periodic report comes with it.
  EXPECT_EQ(received(), std::vector<std::int64_t>{simulator::kSimFilesMetricID});

  EXPECT_EQ(add("0x3C4F6A 100ms\n0x3CD30F 100ms\n").code, 0);
  // The list still holds the answer to the query above, so seven events are that one and three of
  // each metric, which take turns at equal periods.
  const std::vector<std::int64_t> running = receivedAtLeast(7);
  EXPECT_TRUE(std::count(running.begin(), running.end(), 0x3C4F6A) >= 3);
  EXPECT_TRUE(std::count(running.begin(), running.end(), 0x3CD30F) >= 3);

  EXPECT_EQ(command(bexa::kCommandClearConfiguration, {}).code, 0);
  // Taken after the clear has returned and deliveries are done, so a later event would show as
  // growth. At 100ms each, the two metrics would send about six more in the wait.
  const std::size_t atClear = received().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(received().size(), atClear);

  EXPECT_EQ(query(simulator::kSimFilesTriggerID).code, 0);
  EXPECT_EQ(query(simulator::kSimFilesTriggerID).code, 0);
  const std::vector<std::int64_t> all = received();
  // Looks past the events counted at the clear: two queries must give two events, not one merged
  // answer. The round brackets make a vector of two equal IDs, where braces would make one holding
  // 2 and the ID.
  EXPECT_EQ(
      std::vector<std::int64_t>(all.begin() + static_cast<std::ptrdiff_t>(atClear), all.end()),
      (std::vector<std::int64_t>(2, simulator::kSimFilesMetricID)));
}

TEST_F(SimulatedModem, AnswersWhatItCannotReadWithACodeAndAMessage) {
  const CommandResult unreadable = add("0x3C4F6A often\n");
  EXPECT_NE(unreadable.code, 0);
  // The parser's own message, line number included, follows a fixed prefix.
  EXPECT_EQ(unreadable.message,
            "Unreadable configuration: line 1: \"often\" is not a period from 100ms to 3600s, "
            "such as 2s");
  const CommandResult missing = command(bexa::kCommandAddConfiguration, {});
  EXPECT_NE(missing.code, 0);
  EXPECT_EQ(missing.message, "No configuration payload");
  // An unknown trigger is refused with its ID in hexadecimal and brings no event.
  const CommandResult otherTrigger = query(0x7F4E04);
  EXPECT_NE(otherTrigger.code, 0);
  EXPECT_EQ(otherTrigger.message, "Unknown trigger ID 0x7F4E04");

  // Three times the shortest period allowed, so reporting started by one of the refused commands
  // would show.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(received().empty());
  // The shipped configuration is readable.
  EXPECT_EQ(add(simulator::defaultConfigurationText()).code, 0);
}

}  // namespace
