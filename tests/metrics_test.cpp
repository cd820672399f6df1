// The metric hub, its aggregates and the decoder's dispatch and shared rules, fed the way the
// wrapper feeds them: metric event dictionaries with payloads encoded by the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "metric_events.h"
#include "metrics/metric_decoder.h"
#include "metrics/metric_validator.h"
#include "platform/services/bexa_client.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"
#include "platform/services/log.h"
#include "records/records.h"

using platform::Dictionary;
using platform::List;
using platform::Value;

namespace {

// Timestamps count milliseconds, so 1000 is one second after the epoch. The text holds for UTC,
// which the Metrics fixture sets.
constexpr const char* kDateOf1000 = "1970-01-01 00:00:01 UTC";

// One hub serves the whole test program, so its stores and aggregates carry over from test to
// test. Tests that change an aggregate put the defaults back.
std::shared_ptr<MetricValidator> hub() { return MetricValidator::sharedInstance(); }

void setZone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

// Takes any Value as payload, so that tests can also send one of the wrong kind.
Dictionary metricEvent(std::int64_t id, Value payload) {
  return Dictionary{{"kKeyMetricID", Value::i64(id)},
                    {"kKeyPayload", std::move(payload)},
                    {"kKeyProfileID", Value::i64(0)}};
}

// A final newline adds no empty line, and empty text gives an empty list.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Delivers the event as the wrapper does and answers the lines printed meanwhile.
std::vector<std::string> deliver(const Dictionary& event) {
  // Capturing works because the hub decodes and prints before metricsDidUpdate returns. The event
  // is copied, so callers can deliver the same one again.
  testing::internal::CaptureStdout();
  hub()->metricsDidUpdate(std::make_shared<const Dictionary>(event));
  return linesOf(testing::internal::GetCapturedStdout());
}

// A copy of all stores, to compare the state before and after an event. Relies on the MetricStore
// values running from 0 to kMetricStoreCount - 1.
std::vector<MetricStoreValue> allStores() {
  std::vector<MetricStoreValue> stores;
  for (std::size_t i = 0; i < kMetricStoreCount; ++i) {
    stores.push_back(hub()->store(static_cast<MetricStore>(i)));
  }
  return stores;
}

// Without a timestamp the field is left out of the payload, not sent as zero. State 1 is shown as
// KLTE_RRC_STATE_IDLE and 3 as KLTE_RRC_STATE_CONNECTED.
platform::Bytes rrcState(std::optional<std::uint64_t> timestamp, std::int32_t state) {
  KCellularLteRrcState r;
  if (timestamp) r.setTimestamp(*timestamp);
  r.setState(state);
  return encode(r);
}

// Keeps the order of the entries, so comparing the result checks the order as well as the names.
std::vector<std::string> keysOf(const Dictionary& d) {
  std::vector<std::string> keys;
  for (const auto& e : d) keys.emplace_back(e.key.view());
  return keys;
}

// Fixes the time zone, since dates are printed in the local one, and makes sure that the hub
// exists before a test starts capturing output.
class Metrics : public ::testing::Test {
 protected:
  void SetUp() override {
    setZone("UTC");
    hub();
  }
};

}  // namespace

// First in the file: in a run of the whole binary this is the hub's first use.
TEST(MetricHubCreation, OnceUnderConcurrentFirstUseThenListensAndBecomesTheDelegate) {
  // Sized before the threads start, so each thread writes to its own slot and no lock is needed.
  std::vector<std::shared_ptr<MetricValidator>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = MetricValidator::sharedInstance(); });
  for (auto& t : threads) t.join();
  // The slots are read after all threads have been joined; each must hold the same hub.
  for (const auto& h : seen) EXPECT_EQ(h, seen[0]);

  int eventsOn = 0;
  int metricHandlers = 0;
  // The service's record of calls shows whether creation ran its setup more than once, which the
  // equal pointers above would not reveal. Adding a bool counts the matches.
  for (const auto& call : bexa::service::calls()) {
    eventsOn += call.kind == bexa::service::Call::Kind::EventsOn;
    metricHandlers += call.kind == bexa::service::Call::Kind::RegisterEventHandler &&
                      call.name == bexa::kEventMetric;
  }
  EXPECT_EQ(eventsOn, 1);
  EXPECT_EQ(metricHandlers, 1);
  ASSERT_NE(seen[0]->mySharedBexaInstance(), nullptr);
  EXPECT_EQ(seen[0]->mySharedBexaInstance(), BexaWrapper::sharedInstance());
  // The wrapper passes events to its delegate, so the hub has to be set there to receive them.
  EXPECT_EQ(seen[0]->mySharedBexaInstance()->delegate(), seen[0]);
}

// Depends on its place in the file: the hub is shared, so this holds only while no earlier test
// has delivered an event.
TEST(MetricHubCreation, BeforeAnyEventStoresAreNoneAndAggregatesDefault) {
  for (const MetricStoreValue& store : allStores()) EXPECT_FALSE(store.has_value());
  EXPECT_FALSE(hub()->metricID().has_value());
  EXPECT_EQ(hub()->myLTE(), LTE{});
  EXPECT_EQ(hub()->myUMTS(), UMTS{});
  EXPECT_EQ(hub()->myGSM(), GSM{});
  EXPECT_EQ(hub()->myCommon(), Common{});
}

TEST(Aggregates, DefaultsArePlaceholdersAndTemplatesInWrittenOrder) {
  // Two spellings that differ in upper and lower case: the rows of LTE, UMTS and GSM use the
  // first, those of Common the second. The comparison is exact, so they are not interchangeable.
  const RowList capital{Dictionary{{"Come Back Later", Value::text("Come Back Later")}}};
  const RowList lower{Dictionary{{"Come back later", Value::text("Come back later")}}};
  const LTE lte;
  const UMTS umts;
  const GSM gsm;
  const Common common;
  for (const RowList* rows :
       {&lte.EutraNbrs, &lte.RsrpRsrqSinr, &lte.TxPower, &lte.EutraNbrsMeas, &lte.UtraNbrsMeas,
        &lte.GeraNbrsMeas, &lte.CAStatusList, &lte.MMCommonInfo, &umts.rXInfo, &umts.TxPower,
        &umts.eUtraNbrs, &umts.utraNbrs, &umts.geraNbrs, &umts.eUtraNbrMeas, &umts.utraNbrMeas,
        &umts.geraNbrMeas, &gsm.eUtraNbrMeas, &gsm.utraNbrMeas, &gsm.geraNbrMeas}) {
    EXPECT_EQ(*rows, capital);
  }
  EXPECT_EQ(common.activeBearer, lower);
  EXPECT_EQ(common.simContents, lower);
  // A single value, not a list of rows like the other placeholders.
  EXPECT_EQ(lte.IMSI, Value::text("Come Back Later"));

  // Compared with its order, because refreshTemplate later fills these entries where they stand.
  EXPECT_EQ(keysOf(lte.SelReselCellInfo),
            (std::vector<std::string>{"timestamp",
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
                                      "multi_band_info"}));
  EXPECT_EQ(
      keysOf(umts.SelReselCellInfo),
      (std::vector<std::string>{
          "timestamp", "ims_emergency_support", "hsdpa_capable", "edch_capable", "duplex_mode",
          "cell_barred", "fach_meas_occ_info_present", "s_rxlev", "s_qual", "s_intrasearch",
          "s_intersearch", "s_search_rat", "s_cell_prio", "multi_band_info"}));
  // The keys exist from the start. refreshTemplate relies on that, as it fills the keys it finds
  // and adds none.
  for (const Dictionary* d : {&lte.SelReselCellInfo, &umts.SelReselCellInfo}) {
    for (const auto& e : *d) EXPECT_EQ(e.value, Value::text("")) << e.key.view();
  }
}

TEST_F(Metrics, AggregateCopiesShareNoChanges) {
  LTE copy = hub()->myLTE();
  copy.TxPower.clear();
  copy.SelReselCellInfo.set("timestamp", Value::text("changed"));
  // Changing the copy, including its nested dictionary, has left the hub's aggregate at its
  // defaults.
  EXPECT_EQ(hub()->myLTE(), LTE{});

  hub()->setMyLTE(copy);
  EXPECT_TRUE(hub()->myLTE().TxPower.empty());
  // Now the other direction: after the copy was handed to the hub, an edit inside the hub must not
  // show in the copy.
  hub()->editMyLTE().TxPower = placeholderRows();
  EXPECT_TRUE(copy.TxPower.empty());
  // Puts the defaults back, since later tests use the same hub.
  hub()->setMyLTE(LTE{});
}

// The screens read the very fields the decoder writes: in place, never a copy, and read-only
// through a const hub.
TEST_F(Metrics, AggregateFieldsAreTheHubsOwnReadOnlyThroughAConstHub) {
  // Two names for the same hub; constness alone decides which kind of reference aggregateField
  // gives.
  MetricValidator& writer = *hub();
  const MetricValidator& reader = writer;
  static_assert(
      std::is_same_v<decltype(metrics::aggregateField<&LTE::TxPower>(reader)), const RowList&>);
  static_assert(std::is_same_v<decltype(metrics::aggregateField<&LTE::TxPower>(writer)), RowList&>);
  // Compares addresses instead of values, because a copy would have equal contents and go
  // unnoticed.
  EXPECT_EQ(&reader.aggregate<LTE>(), &writer.editMyLTE());
  EXPECT_EQ(&reader.aggregate<UMTS>(), &writer.editMyUMTS());
  EXPECT_EQ(&reader.aggregate<GSM>(), &writer.editMyGSM());
  EXPECT_EQ(&reader.aggregate<Common>(), &writer.editMyCommon());
  EXPECT_EQ(&metrics::aggregateField<&UMTS::SelReselCellInfo>(reader),
            &writer.editMyUMTS().SelReselCellInfo);
  EXPECT_EQ(&metrics::aggregateField<&Common::simContents>(reader),
            &metrics::aggregateField<&Common::simContents>(writer));
}

TEST_F(Metrics, UnhandledIdsPrintTheirIdAndChangeNothing) {
  // Ties the named constants to the numbers used in the loop below.
  static_assert(MetricValidator::K_LTE_RLF == 0x3C4E25);
  static_assert(MetricValidator::K_LTE_SCELL_MEAS == 0x3CD301);
  for (const auto& [id, hex] : {std::pair{0x3C4E25, "3C4E25"}, std::pair{0x3CD301, "3CD301"}}) {
    const auto before = allStores();
    // The payload is a valid record, so the ID alone is the reason for refusing the event.
    EXPECT_EQ(deliver(metricEvent(id, Value(rrcState(1000, 3)))),
              (std::vector<std::string>{std::string("Metric ID in Hex = ") + hex,
                                        "I dont care for this Metric"}));
    EXPECT_EQ(allStores(), before);
    // The hub remembers the ID even though it does nothing with the event.
    EXPECT_EQ(hub()->metricID(), id);
    EXPECT_EQ(metrics::routeFor(id), nullptr);
  }
  // This store exists, but the ID named after it has no route, so the event left it empty.
  EXPECT_FALSE(hub()->myLTESCellMeasDict().has_value());
}

TEST_F(Metrics, IdLineIsTheIdInUpperCaseHexAtLeastTwoWide) {
  struct Case {
    std::int64_t id;
    const char* line;
  };
  // The number is padded with a space to two places: 0 gives two spaces after the equals sign, one
  // from the text and one from the padding, while 0x10 fills both places. Negative IDs print as
  // unsigned 64-bit numbers, so -1 becomes sixteen Fs.
  const Case cases[] = {
      {0, "Metric ID in Hex =  0"},
      {0xA, "Metric ID in Hex =  A"},
      {0x10, "Metric ID in Hex = 10"},
      {0x3C4E03, "Metric ID in Hex = 3C4E03"},
      {-1, "Metric ID in Hex = FFFFFFFFFFFFFFFF"},
      {std::numeric_limits<std::int64_t>::min(), "Metric ID in Hex = 8000000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deliver(metricEvent(c.id, Value(rrcState(1000, 3)))),
              (std::vector<std::string>{c.line, "I dont care for this Metric"}));
    // Checks the expected lines themselves against the format, so that a typing slip in the table
    // cannot go unnoticed.
    EXPECT_EQ(c.line,
              platform::formatf("Metric ID in Hex = %2llX", static_cast<unsigned long long>(c.id)));
  }
}

TEST_F(Metrics, EventWithoutNumericIdIsNotHandledAndLeavesNoId) {
  // Gives the hub an ID first; otherwise its absence after the events below would prove nothing.
  deliver(metricEvent(MetricValidator::K_LTE_RRC_STATE, Value(rrcState(1000, 3))));
  ASSERT_TRUE(hub()->metricID().has_value());
  const Dictionary noID{{"kKeyPayload", Value(rrcState(1000, 3))}};
  // The text looks like a hexadecimal ID, but text is not parsed; the ID has to be a number.
  const Dictionary textID{{"kKeyMetricID", Value::text("3C4E04")},
                          {"kKeyPayload", Value(rrcState(1000, 3))}};
  for (const Dictionary* event : {&noID, &textID}) {
    const auto before = allStores();
    // Without an ID the line that prints it is missing as well.
    EXPECT_EQ(deliver(*event), (std::vector<std::string>{"I dont care for this Metric"}));
    EXPECT_FALSE(hub()->metricID().has_value());
    EXPECT_EQ(allStores(), before);
  }
}

TEST_F(Metrics, PayloadThatYieldsNoRecordIsDroppedAfterTheIdLine) {
  // Fills the store, so that the checks below can tell a kept record from an empty store.
  deliver(metricEvent(MetricValidator::K_LTE_RRC_STATE, Value(rrcState(1000, 3))));
  const MetricStoreValue stored = hub()->myLTERRCStateDict();
  ASSERT_TRUE(stored.has_value());
  const Dictionary missing{{"kKeyMetricID", Value::i64(0x3C4E04)}};
  const Dictionary notBytes = metricEvent(0x3C4E04, Value::text("\x08\x01"));
  // The last byte has its high bit set, which in this encoding announces another byte, and none
  // follows. The number is cut off and the record cannot be read.
  const Dictionary undecodable = metricEvent(0x3C4E04, Value(platform::bytesOf({0x08, 0xE8})));
  for (const Dictionary* event : {&missing, &notBytes, &undecodable}) {
    // The ID line alone: neither a label nor one of the closing messages follows.
    EXPECT_EQ(deliver(*event), (std::vector<std::string>{"Metric ID in Hex = 3C4E04"}));
    EXPECT_EQ(hub()->myLTERRCStateDict(), stored);
    // The ID is taken from the event before the payload is read, so it stays set when the payload
    // is dropped.
    EXPECT_EQ(hub()->metricID(), 0x3C4E04);
  }
}

TEST_F(Metrics, SecondRecordReplacesTheStoreWhole) {
  KCellularLteRrcState first;
  first.setTimestamp(1000);
  first.setState(3);
  first.setCause(4);
  deliver(metricEvent(0x3C4E04, Value(encode(first))));
  // Shares no field with the first record. Merging the two would leave the old timestamp, state
  // and cause in the store.
  KCellularLteRrcState second;
  second.setPrevStateDurMs(250);
  deliver(metricEvent(0x3C4E04, Value(encode(second))));
  EXPECT_EQ(hub()->myLTERRCStateDict(), (Dictionary{{"prev_state_dur_ms", Value::u32(250)}}));
}

TEST_F(Metrics, RecordWithoutTimestampKeepsNone) {
  // A missing timestamp is neither made up nor an error: the record is still stored and reported
  // as valid.
  EXPECT_EQ(deliver(metricEvent(0x3C4E04, Value(rrcState(std::nullopt, 1)))),
            (std::vector<std::string>{"Metric ID in Hex = 3C4E04",
                                      R"(Current RRC state is ["state": "KLTE_RRC_STATE_IDLE"])",
                                      "Received Valid Metric"}));
  EXPECT_FALSE(hub()->myLTERRCStateDict()->contains("timestamp"));
}

TEST_F(Metrics, LabelLineShowsTheStoreAtItsPosition) {
  KCellularActivatedBearerContexts bearers;
  // Zero is set explicitly and appears in the printed store, unlike a field that was not set.
  bearers.setTimestamp(1000);
  bearers.setBearerContextCount(0);
  KCellularLteRsrpRsrqSinr levels;
  levels.setTimestamp(1000);
  levels.setNumSamples(2);
  struct Case {
    std::int64_t id;
    platform::Bytes payload;
    std::string label;
    MetricStore store;
    Value storedTimestamp;
  };
  // Covers three combinations of printed and stored timestamp. The RRC state is printed and stored
  // as a date, the bearer contexts are printed with the raw 1000 but stored as a date, and the
  // RSRP levels keep 1000 in both.
  const Case cases[] = {
      {0x3C4E04, rrcState(1000, 3),
       R"(Current RRC state is ["timestamp": "1970-01-01 00:00:01 UTC", "state": "KLTE_RRC_STATE_CONNECTED"])",
       MetricStore::LTERRCState, Value::text(kDateOf1000)},
      // Printed before the timestamp step, which still follows.
      {0x3CD50D, encode(bearers),
       R"(Received Bearer Context Info is ["timestamp": 1000, "bearer_context_count": 0])",
       MetricStore::CellularActiveBearer, Value::text(kDateOf1000)},
      {0x3C4F6A, encode(levels),
       R"(Received RSRP RSRQ SINR is : ["timestamp": 1000, "num_samples": 2])",
       MetricStore::LTERsrpRsrqSinr, Value::u64(1000)},
  };
  for (const Case& c : cases) {
    const auto lines = deliver(metricEvent(c.id, Value(c.payload)));
    // Exactly the ID line, the label line and the closing line; the assertion also guards the
    // indexing below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], c.label);
    EXPECT_EQ(lines[2], "Received Valid Metric");
    EXPECT_EQ(*hub()->store(c.store)->find("timestamp"), c.storedTimestamp);
  }
}

TEST_F(Metrics, LabelPositionsAroundTheTimestampStepAndThePostProcessing) {
  // Adds an entry of its own to the store, so the printed text shows whether the label came before
  // or after the post-processing. The route refers to this object by address, so it has to outlive
  // the decoding.
  static const metrics::PostProcessing marks{
      [](MetricValidator&, Dictionary& store) { store.set("post", Value::text("done")); }};
  struct Case {
    metrics::LabelPosition position;
    std::string line;
  };
  // Each position shows one more finished step: first the raw timestamp, then the date, then the
  // date together with the "post" entry.
  const Case cases[] = {
      {metrics::LabelPosition::AfterStoreWritten,
       R"(L ["timestamp": 1000, "state": "KLTE_RRC_STATE_IDLE"])"},
      {metrics::LabelPosition::AfterTimestampStep,
       R"(L ["timestamp": "1970-01-01 00:00:01 UTC", "state": "KLTE_RRC_STATE_IDLE"])"},
      {metrics::LabelPosition::AtEnd,
       R"(L ["timestamp": "1970-01-01 00:00:01 UTC", "state": "KLTE_RRC_STATE_IDLE", "post": "done"])"},
  };
  const platform::Bytes payload = rrcState(1000, 1);
  for (const Case& c : cases) {
    // A route made for this test. It writes to LTESCellMeas, a store that no handled ID uses, so
    // the records of real metrics stay untouched.
    const metrics::MetricRoute route{1,
                                     metrics::recordType<KCellularLteRrcState>(),
                                     MetricStore::LTESCellMeas,
                                     metrics::TimestampRule::Converted,
                                     "L ",
                                     c.position,
                                     &marks};
    testing::internal::CaptureStdout();
    // Calls the decoder directly, without the hub's event handling, so there is no ID line and the
    // label is the sole output.
    EXPECT_TRUE(metrics::decodeMetric(*hub(), route, &payload));
    EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()), std::vector<std::string>{c.line});
    // The post-processing runs wherever the label is printed; the position moves the line, not the
    // work.
    EXPECT_EQ(hub()->myLTESCellMeasDict()->find("post")->textForm(), R"("done")");
  }
  // Empties the store again, as no handled ID would overwrite it.
  hub()->setMyLTESCellMeasDict(std::nullopt);
}

TEST_F(Metrics, EveryHandledIdDecodesIntoItsStore) {
  using Read = const MetricStoreValue& (MetricValidator::*)() const;
  struct Case {
    std::int64_t id;
    const RecordDescriptor* record;
    Read store;
    const char* label;
    bool converted;
  };
  using MV = MetricValidator;
  // States the whole routing on its own, apart from the decoder's table: ID, record type, store,
  // label and whether the stored timestamp becomes a date. It stays a number for two IDs, 0x3C4F6A
  // and 0x3CD30E. A newly handled metric needs a row here, or the size check below fails.
  const Case cases[] = {
      {0x3C0013, &KCellularSimCardFiles::kDescriptor, &MV::mySIMFileInfoDict,
       "Received SIM Card File Info is ", true},
      {0x3C2E0C, &KCellularGsmScellInfo::kDescriptor, &MV::myGSMScellInfoDict,
       "Received GSM Serving Cell Info ", true},
      {0x3C300C, &KCellularWcdmaCellInfo::kDescriptor, &MV::myUMTSCellInfoDict,
       "Received UMTS Serving Cell Info is ", true},
      {0x3C40C2, &KCellularLteScellInfo::kDescriptor, &MV::myLTESCellInfoDict,
       "Current Serving Cell Info is ", true},
      {0x3C4E04, &KCellularLteRrcState::kDescriptor, &MV::myLTERRCStateDict,
       "Current RRC state is ", true},
      {0x3C4E18, &KCellularLteCdrxConfig::kDescriptor, &MV::myLTECDRXConfigDict,
       "Current CDRX Config is ", true},
      {0x3C4F6A, &KCellularLteRsrpRsrqSinr::kDescriptor, &MV::myLTERsrpRsrqSinrDict,
       "Received RSRP RSRQ SINR is : ", false},
      {0x3CD001, &KCellularGsmIdleConfig::kDescriptor, &MV::myGSMIdleConfigInfoDict,
       "Received GSM Idle Config Info is ", true},
      {0x3CD002, &KCellularGsmIdleScellMeasurement::kDescriptor, &MV::myGSMIdleScellMeasDict,
       "Received GSM Idle Serving Cell Meas Info is ", true},
      {0x3CD003, &KCellularGsmCsRfMeasurement::kDescriptor, &MV::myGSMConnRfMeasDict,
       "Received GSM Connected Serving Cell Meas Info is ", true},
      {0x3CD009, &KCellularGsmGrrEventMeasCr::kDescriptor, &MV::myGSMNbrMeasDict,
       "Received GSM Nbr Cell Meas Info is ", true},
      {0x3CD00C, &KCellularGsmGprsConfig::kDescriptor, &MV::myGSMGPRSConfigDict,
       "Received GSM GPRS Config Info is ", true},
      {0x3CD102, &KCellularWcdmaScellMeasurement::kDescriptor, &MV::myUMTSCellMeasDict,
       "Received UMTS Serving Cell Meas is ", true},
      {0x3CD103, &KCellularWcdmaTxPower::kDescriptor, &MV::myUMTSTxPowerDict,
       "Received Tx Power is ", true},
      {0x3CD104, &KCellularWcdmaSelReselCellInfo::kDescriptor, &MV::myUMTSSelReselDict,
       "Received UMTS Cell Resel Info is ", true},
      {0x3CD105, &KCellularWcdmaNbrCellMeas::kDescriptor, &MV::myUMTSNbrMeasDict,
       "Received UMTS InterRat Meas Info is ", true},
      {0x3CD112, &KCellularWcdmaRrcConnectionState::kDescriptor, &MV::myUMTSRRCStateDict,
       "Received UMTS RRC Connection State is ", true},
      {0x3CD113, &KCellularWcdmaRrcConfiguration::kDescriptor, &MV::myUMTSRRCConfigDict,
       "Received UMTS RRC Configuration is ", true},
      {0x3CD302, &KCellularLteTxPower::kDescriptor, &MV::myLTETxPowerDict,
       "Received LTE Tx Power is ", true},
      {0x3CD30B, &KCellularLteComponentCarrierInfo::kDescriptor, &MV::myLTECompCarrDict,
       "Received Component Carrier info is ", true},
      {0x3CD30E, &KCellularLteSelReselCellInfo::kDescriptor, &MV::myLTESelReselDict,
       "Received LTE Cell Resel Info is ", false},
      {0x3CD30F, &KCellularLteNbrEutraCellMeas::kDescriptor, &MV::myLTEIntraRatMeasDict,
       "Received LTE IRAT Meas is ", true},
      {0x3CD310, &KCellularLteNbrInterRatCellMeas::kDescriptor, &MV::myLTEInterRatMeasDict,
       "Received LTE InterRat Meas Info is ", true},
      {0x3CD313, &KCellularLteCarrierAggregationStatus::kDescriptor, &MV::myLTECAStatusDict,
       "Received CA Status Dict is ", true},
      {0x3CD509, &KCellularMmCommonInfo::kDescriptor, &MV::myCellularMMCommonInfoDict,
       "Received MM Common Info Dict is : ", true},
      {0x3CD50A, &KCellularMmContext::kDescriptor, &MV::myMMContextDict,
       "Received MM Context Info is ", true},
      {0x3CD50B, &KCellularGmmContext::kDescriptor, &MV::myGMMContextDict,
       "Received GMM Context Info is ", true},
      {0x3CD50C, &KCellularEmmContext::kDescriptor, &MV::myLTEEMMContextDict,
       "Received EMM Context is ", true},
      {0x3CD50D, &KCellularActivatedBearerContexts::kDescriptor, &MV::myCellularActiveBearerDict,
       "Received Bearer Context Info is ", true},
  };
  // The IDs above are distinct and each is looked up below, so equal sizes also mean that the
  // decoder has no further route.
  EXPECT_EQ(metrics::metricRoutes().size(), std::size(cases));
  // A first byte that selects the timestamp field, then 1000 in groups of seven bits, lowest
  // first: 0xE8 carries 104 and 0x07 adds 7 times 128, which is 896. The same bytes serve each
  // record type in the table.
  const platform::Bytes timestamp1000 = platform::bytesOf({0x08, 0xE8, 0x07});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const metrics::MetricRoute* route = metrics::routeFor(c.id);
    ASSERT_NE(route, nullptr);
    // Compares descriptor addresses, so a route to another record type fails even if it could read
    // this payload.
    EXPECT_EQ(route->record.descriptor, c.record);

    const auto lines = deliver(metricEvent(c.id, Value(timestamp1000)));
    // At least three, not exactly three, so a route is free to print further lines between its
    // label and the closing line.
    ASSERT_GE(lines.size(), 3u);
    // No padding needed here, since these IDs all have six digits.
    EXPECT_EQ(lines[0],
              platform::formatf("Metric ID in Hex = %llX", static_cast<unsigned long long>(c.id)));
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test for the prefix.
    EXPECT_EQ(lines[1].rfind(c.label, 0), 0u) << lines[1];
    EXPECT_EQ(lines.back(), "Received Valid Metric");
    // Calls the getter through its member pointer. The reference stays valid after the temporary
    // pointer is gone, because the hub lives on.
    const MetricStoreValue& store = (*hub().*c.store)();
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(*store->find("timestamp"), c.converted ? Value::text(kDateOf1000) : Value::u64(1000));
  }
}

TEST(Conversions, SampleValuesAndTheirWrittenBackTypes) {
  struct Case {
    metrics::Conversion convert;
    Value raw;
    Value converted;
  };
  // The RSRP samples fit raw - 140: 50 gives -90 and -5 gives -145. The RSRQ samples fit raw / 2 -
  // 19.5: 20 gives -9.5 and -3 gives -21. RSRP, RSCP and RXLEV come back as 64-bit integers, the
  // others as 32-bit floats. Negative raw values are converted like the rest.
  const Case cases[] = {
      {metrics::rsrpFromRaw, Value::u32(50), Value::i64(-90)},
      {metrics::rscpFromRaw, Value::u32(30), Value::i64(-86)},
      {metrics::rxlevFromRaw, Value::u32(40), Value::i64(-70)},
      {metrics::rsrqFromRaw, Value::u32(20), Value::f32(-9.5f)},
      {metrics::ecnoFromRaw, Value::u32(30), Value::f32(-9.5f)},
      {metrics::sinrFromRaw, Value::i32(25), Value::f32(12.5f)},
      {metrics::rsrpFromRaw, Value::i32(-5), Value::i64(-145)},
      {metrics::rsrqFromRaw, Value::i32(-3), Value::f32(-21.0f)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.convert(c.raw), c.converted) << c.raw.textForm();
    // Also compares the printed form, which is what ends up in front of a reader.
    EXPECT_EQ(c.convert(c.raw)->textForm(), c.converted.textForm());
  }
  // A value that is not a number gives no result, which tells the caller to leave the entry as it
  // is.
  for (metrics::Conversion convert :
       {metrics::rsrpFromRaw, metrics::rscpFromRaw, metrics::rxlevFromRaw, metrics::rsrqFromRaw,
        metrics::ecnoFromRaw, metrics::sinrFromRaw}) {
    EXPECT_EQ(convert(Value::text("50")), std::nullopt);
    EXPECT_EQ(convert(Value(List{})), std::nullopt);
  }
  // Only a foreign value can overflow; it is left as it was rather than wrapped.
  EXPECT_EQ(metrics::rsrpFromRaw(Value::i64(std::numeric_limits<std::int64_t>::min())),
            std::nullopt);
  EXPECT_EQ(Value::f32(-9.5f).textForm(), "-9.5");
  EXPECT_EQ(Value::i64(-90).textForm(), "-90");
}

namespace {

// The key to convert and how: a raw "rxlev" of 40 becomes -70 in the row.
constexpr metrics::ConversionStep kRxlev[] = {{"rxlev", metrics::rxlevFromRaw}};

// A store with two neighbour elements, one with its own "timestamp" and a text level.
Dictionary neighbourStore(std::optional<Value> timestamp) {
  Dictionary store;
  if (timestamp) store.set("timestamp", *timestamp);
  // The two elements differ on purpose. The first has a level that can be converted and a
  // timestamp of its own, the second a text level and no timestamp. The rows thus show what gets
  // replaced, what is added and what is left alone.
  store.set("gsm_ncell_meas",
            Value(List{Value(Dictionary{{"arfcn", Value::u32(7)},
                                        {"rxlev", Value::u32(40)},
                                        {"timestamp", Value::text("own")}}),
                       Value(Dictionary{{"arfcn", Value::u32(8)}, {"rxlev", Value::text("x")}})}));
  // Stands outside the list, so it may reach a row only when a rule names it as its extra entry.
  store.set("connected_mode", Value::boolean(true));
  return store;
}

}  // namespace

TEST_F(Metrics, FlattenListStampsRowsFromEachSource) {
  // A text unlike the others in this test, so that a stamp taken from the aggregate can be
  // recognised.
  hub()->editMyUMTS().SelReselCellInfo.set("timestamp", Value::text("from the aggregate"));
  const Value dateText = Value::text(kDateOf1000);
  struct Case {
    const char* name;
    std::optional<Value> storeTimestamp;
    metrics::RowTimestamp source;
    std::optional<Value> first;  // the rows' "timestamp", none for no entry
    std::optional<Value> second;
  };
  using enum metrics::RowTimestamp;
  // With None a row keeps what its element had: "own" in the first, nothing in the second. The
  // other sources decide for both rows, so when the store has no timestamp, FromStore and
  // Recomputed remove even the first element's "own". Recomputed turns the raw 1000 into a date
  // for the rows.
  const Case cases[] = {
      {"from the store", dateText, FromStore, dateText, dateText},
      {"from the store, none there", std::nullopt, FromStore, std::nullopt, std::nullopt},
      {"from the aggregate", std::nullopt, FromAggregate, Value::text("from the aggregate"),
       Value::text("from the aggregate")},
      {"recomputed", Value::u64(1000), Recomputed, dateText, dateText},
      {"recomputed, none there", std::nullopt, Recomputed, std::nullopt, std::nullopt},
      {"copied first", dateText, CopiedFirst, dateText, dateText},
      {"none", dateText, None, Value::text("own"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the target for each case, so that rows left by the previous one cannot satisfy the
    // checks.
    hub()->editMyGSM().geraNbrMeas = placeholderRows();
    const Dictionary store = neighbourStore(c.storeTimestamp);
    // The last member names the aggregate dictionary whose "timestamp" FromAggregate reads. Here
    // it belongs to UMTS while the rows go to GSM, so the two need not share an aggregate.
    const metrics::ListRule rule{"gsm_ncell_meas", &metrics::aggregateField<&GSM::geraNbrMeas>,
                                 kRxlev, c.source,
                                 &metrics::aggregateField<&UMTS::SelReselCellInfo>};
    ASSERT_TRUE(metrics::flattenList(*hub(), store, rule));
    const RowList& rows = hub()->myGSM().geraNbrMeas;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0].find("rxlev"), Value::i64(-70));
    // A level that cannot be converted passes into the row unchanged, and the rest of its row is
    // kept.
    EXPECT_EQ(*rows[1].find("rxlev"), Value::text("x"));
    EXPECT_EQ(*rows[1].find("arfcn"), Value::u32(8));
    // Turns a missing entry into an empty optional, so that "no timestamp" can be compared like a
    // value.
    const auto stamp = [](const Row& row) -> std::optional<Value> {
      const Value* v = row.find("timestamp");
      return v != nullptr ? std::optional<Value>(*v) : std::nullopt;
    };
    EXPECT_EQ(stamp(rows[0]), c.first);
    EXPECT_EQ(stamp(rows[1]), c.second);
    EXPECT_FALSE(rows[0].contains("connected_mode"));
    EXPECT_EQ(store, neighbourStore(c.storeTimestamp));  // levels stay raw in the store
  }
  // The test changed two aggregates of the shared hub, so both go back to their defaults.
  hub()->setMyGSM(GSM{});
  hub()->setMyUMTS(UMTS{});
}

TEST_F(Metrics, FlattenListKeepsTheTargetWithoutAListOfDictionaries) {
  const metrics::ListRule rule{"gsm_ncell_meas", &metrics::aggregateField<&GSM::geraNbrMeas>};
  const Dictionary noList{{"timestamp", Value::text("t")}};
  const Dictionary notAList{{"gsm_ncell_meas", Value::text("[]")}};
  // One element that is not a dictionary spoils the whole list: no row is taken, not even from the
  // good element before it.
  const Dictionary mixed{{"gsm_ncell_meas", Value(List{Value(Dictionary{}), Value::u32(1)})}};
  for (const Dictionary* store : {&noList, &notAList, &mixed}) {
    EXPECT_FALSE(metrics::flattenList(*hub(), *store, rule));
    // A refused list leaves the target as it was, here still the placeholder.
    EXPECT_EQ(hub()->myGSM().geraNbrMeas, placeholderRows());
  }
  // An empty list is a valid answer meaning that there are no neighbours. It replaces the
  // placeholder with no rows, unlike a missing list.
  EXPECT_TRUE(metrics::flattenList(*hub(), Dictionary{{"gsm_ncell_meas", Value(List{})}}, rule));
  EXPECT_TRUE(hub()->myGSM().geraNbrMeas.empty());
  hub()->setMyGSM(GSM{});
}

TEST_F(Metrics, FlattenListCopiesAnExtraEntryFromTheStore) {
  // Names just the members it needs; without conversions the levels are copied as they are.
  const metrics::ListRule rule{.sourceKey = "gsm_ncell_meas",
                               .target = &metrics::aggregateField<&GSM::geraNbrMeas>,
                               .extraEntry = "connected_mode"};
  Dictionary store = neighbourStore(std::nullopt);
  metrics::flattenList(*hub(), store, rule);
  for (const Row& row : hub()->myGSM().geraNbrMeas) {
    EXPECT_EQ(*row.find("connected_mode"), Value::boolean(true));
  }
  // Flattening builds the rows anew, so once the store lacks the entry, the value copied by the
  // first call must be gone from them.
  store.erase("connected_mode");
  metrics::flattenList(*hub(), store, rule);
  for (const Row& row : hub()->myGSM().geraNbrMeas) EXPECT_FALSE(row.contains("connected_mode"));
  hub()->setMyGSM(GSM{});
}

TEST(MultiBandText, ListOfNumbersBecomesItsPrintedText) {
  struct Case {
    Value bands;
    Value stored;
    std::vector<std::string> printed;
  };
  // Only a list made up of numbers is turned into text and printed. A value that is already text
  // stays as it is, and a list with even one element of another kind is neither changed nor
  // printed.
  const Case cases[] = {
      {Value(List{}), Value::text("[]"), {"[]"}},
      {Value(List{Value::u32(1), Value::u32(3), Value::u32(7)}),
       Value::text("[1, 3, 7]"),
       {"[1, 3, 7]"}},
      {Value::text("[1]"), Value::text("[1]"), {}},
      {Value(List{Value::u32(1), Value::text("3")}),
       Value(List{Value::u32(1), Value::text("3")}),
       {}},
  };
  for (const Case& c : cases) {
    Dictionary store{{"timestamp", Value::u64(1)}, {"multi_band_info", c.bands}};
    testing::internal::CaptureStdout();
    metrics::multiBandText(store);
    EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()), c.printed);
    // The text replaces the list under the same key, and the timestamp beside it is not touched.
    EXPECT_EQ(store, (Dictionary{{"timestamp", Value::u64(1)}, {"multi_band_info", c.stored}}));
  }
  // Without the key, nothing is printed and no entry is added.
  Dictionary without{{"timestamp", Value::u64(1)}};
  testing::internal::CaptureStdout();
  metrics::multiBandText(without);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(without, (Dictionary{{"timestamp", Value::u64(1)}}));
}

TEST(RefreshTemplate, TakesTheStoreValuesOfTheTemplateKeysOnly) {
  Dictionary parameters = umtsSelReselTemplate();
  // The store below has no "s_qual", so this old value must be cleared instead of surviving into
  // the new record.
  parameters.set("s_qual", Value::i32(9));  // from an earlier record
  // Mixes keys the template knows with two it lacks, "eutra_prio_info" and "unknown", which must
  // not get in.
  const Dictionary store{{"timestamp", Value::text("t")},
                         {"s_rxlev", Value::i32(-5)},
                         {"duplex_mode", Value::text("FDD")},
                         {"eutra_prio_info", Value(List{Value(Dictionary{})})},
                         {"unknown", Value::u32(1)}};
  metrics::refreshTemplate(parameters, store);
  // Neither the set of keys nor their order may change.
  EXPECT_EQ(keysOf(parameters), keysOf(umtsSelReselTemplate()));
  // Checks each template key: the store's value where there is one, otherwise the blank that the
  // template started with.
  for (const auto& e : parameters) {
    const Value* fromStore = store.find(e.key.view());
    EXPECT_EQ(e.value, fromStore != nullptr ? *fromStore : Value::text("")) << e.key.view();
  }
}

TEST_F(Metrics, EpochToHumanDropsFractionsInTheLocalZone) {
  struct Case {
    const char* zone;
    double milliseconds;
    const char* text;
  };
  // Fractions are dropped towards the past: 1999 is still second 1, and -1 falls in the last
  // second of 1969 instead of rounding to 0. The large value is the last millisecond of the year
  // 9999. In TZ the sign counts westwards, so "CET-1" lies one hour ahead of UTC; a zone with a
  // numeric name is printed as an offset from GMT.
  const Case cases[] = {
      {"UTC", 0, "1970-01-01 00:00:00 UTC"},
      {"UTC", 1000, kDateOf1000},
      {"UTC", 1500, kDateOf1000},
      {"UTC", 1999, kDateOf1000},
      {"UTC", -1, "1969-12-31 23:59:59 UTC"},
      {"UTC", 253402300799999.0, "9999-12-31 23:59:59 UTC"},
      {"CET-1", 0, "1970-01-01 01:00:00 CET"},
      {"<+0530>-5:30", 0, "1970-01-01 05:30:00 GMT+5:30"},
  };
  for (const Case& c : cases) {
    setZone(c.zone);
    EXPECT_EQ(MetricValidator::epochtohuman(c.milliseconds), c.text) << c.zone;
  }
  // A new TZ shows at once, also when nobody else has called tzset since.
  for (const Case& c : cases) {
    ::setenv("TZ", c.zone, 1);
    EXPECT_EQ(MetricValidator::epochtohuman(c.milliseconds), c.text) << c.zone;
  }
  // The loops above leave another zone behind, and the dates expected elsewhere are in UTC.
  setZone("UTC");
  // The finite bounds lie just outside the years 1 to 9999: 253402300800000 is the first
  // millisecond of the year 10000, and -62135596801000 is one second before the year 1. Values far
  // beyond them and those that are not finite must give the same text.
  for (double unshowable :
       {static_cast<double>(std::numeric_limits<std::uint64_t>::max()), 253402300800000.0,
        -62135596801000.0, -1e300, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(MetricValidator::epochtohuman(unshowable), "Invalid Date") << unshowable;
  }
  // The same through the whole decoding: a timestamp that cannot be shown does not cause the
  // record to be dropped; the store gets the text in its place.
  deliver(metricEvent(0x3C4E04, Value(rrcState(std::numeric_limits<std::uint64_t>::max(), 1))));
  EXPECT_EQ(*hub()->myLTERRCStateDict()->find("timestamp"), Value::text("Invalid Date"));
}

TEST_F(Metrics, TriggerEventsAndMissingDictionariesAreIgnored) {
  testing::internal::CaptureStdout();
  hub()->eventsDidUpdate(std::make_shared<const Dictionary>(Dictionary{{"a", Value::u32(1)}}));
  hub()->eventsDidUpdate(nullptr);
  hub()->metricsDidUpdate(nullptr);
  // Three calls but two lines: the trigger handler prints its message even without a dictionary,
  // while the metric handler returns silently when it gets none.
  EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{"I dont care for events", "I dont care for events"}));
}

TEST_F(Metrics, MetricEventThroughTheWrapperReachesItsStore) {
  // The earlier test of all handled IDs has filled this store, so it is emptied to make sure that
  // the record found below came through the wrapper.
  hub()->setMyLTECDRXConfigDict(std::nullopt);
  KCellularLteCdrxConfig config;
  config.setTimestamp(1000);
  config.setOnDurationMs(10);
  // Unlike `deliver`, this takes the whole way through the service, the wrapper's queue and the
  // main queue. The helper waits for both queues, so the store is written by the time it returns.
  ASSERT_TRUE(sendThroughService(ipcMetricEvent(MetricValidator::K_LTE_CDRX_CONFIG,
                                                platform::IpcValue::data(encode(config)))));
  EXPECT_EQ(hub()->myLTECDRXConfigDict(), (Dictionary{{"timestamp", Value::text(kDateOf1000)},
                                                      {"on_duration_ms", Value::u32(10)}}));
}
