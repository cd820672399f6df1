// A day in the life of the hub: one report of every handled metric ID, then a second round of
// changed reports (other element counts, lists left out, reports without a timestamp). After
// every report each store and aggregate field that changed, in the hub or in the expectation, is
// compared; after each round all of them are. The expected stores and rows are written out by
// hand, number kinds included, next to the report that produces them.
#include "scenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/log.h"

using namespace scenario;

namespace {

// Fixture that drives the shared hub and a hand-written `expected` world side by side. It keeps a
// flattened snapshot of each, so a report can be judged by what it changed on either side. The
// test edits `expected` first and calls report() afterwards; in the other order the hub's change
// would be compared with the old expectation.
class Scenario : public ::testing::Test {
 protected:
  // The zone is fixed before the first report because the expected timestamps are written as UTC
  // text. The fixture does not reset the hub, so the closing comparison fails if the hub already
  // holds anything but its defaults.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    hub_ = MetricValidator::sharedInstance();
    // Both snapshots must exist before the first report, since report() looks up every key of the
    // new state in them.
    seen_ = entriesOf(worldOf(*hub_));
    promised_ = entriesOf(expected);
    expectWholeWorld();  // a fresh hub: no stores, every aggregate at its defaults
  }

  // Delivers one metric event with the record as its payload, the way the wrapper does, and
  // compares every entry that changed since the last report in the hub or in `expected`.
  void report(std::int64_t id, const WireCodable& record) {
    // Failures inside are labelled with the metric ID in hexadecimal. The cast gives the formatter
    // the unsigned type that %llX reads.
    SCOPED_TRACE(
        platform::formatf("report of metric ID %llX", static_cast<unsigned long long>(id)));
    const Dictionary event = metricEvent(id, record);
    // Capture covers just the delivery, so the text checked next comes from this one report. It
    // has to be fetched before the next capture can start.
    testing::internal::CaptureStdout();
    hub_->metricsDidUpdate(std::make_shared<const Dictionary>(event));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The leading line break in the suffix requires the message to stand on a line of its own, and
    // ends_with requires it to be the last thing printed. Other output may come before it.
    EXPECT_TRUE(printed.ends_with("\nReceived Valid Metric\n")) << printed;

    const Dictionary now = entriesOf(worldOf(*hub_));
    const Dictionary promised = entriesOf(expected);
    // The lookups are dereferenced without a null check, which relies on entriesOf giving the same
    // keys for any world, whether or not a store is present. Code that makes a key conditional has
    // to change this loop too.
    for (const auto& [key, actual] : now) {
      // Either side changing is enough to compare. A change in the hub alone exposes an unplanned
      // side effect, such as a neighbour list that should have stayed; a change in the expectation
      // alone exposes a write that never happened.
      if (actual != *seen_.find(key.view()) ||
          *promised.find(key.view()) != *promised_.find(key.view())) {
        expectEntry(key.view(), actual, *promised.find(key.view()));
      }
    }
    // The snapshots move on even when a comparison failed. A mismatch is therefore reported with
    // the report that caused it and not repeated by each later one, until expectWholeWorld
    // compares everything again.
    seen_ = now;
    promised_ = promised;
  }

  // Compares without the snapshots, so it also finds entries that differ although neither side
  // changed in the last report. It does not move the snapshots.
  void expectWholeWorld() {
    const Dictionary promised = entriesOf(expected);
    for (const auto& [key, actual] : entriesOf(worldOf(*hub_))) {
      expectEntry(key.view(), actual, *promised.find(key.view()));
    }
  }

  // Carries over from report to report: a field that a block leaves alone must still hold in the
  // hub what an earlier report put there. Several round 2 blocks depend on this to show that a
  // missing list does not clear its rows.
  World expected;

 private:
  // A failed EXPECT does not stop the test, so all differing entries of one report are listed
  // together, each with its key and both values.
  static void expectEntry(std::string_view key, const Value& actual, const Value& wanted) {
    EXPECT_TRUE(actual == wanted) << key << "\n  actual:   " << described(actual)
                                  << "\n  expected: " << described(wanted);
  }

  std::shared_ptr<MetricValidator> hub_;
  Dictionary seen_;      // the hub's entries after the last report
  Dictionary promised_;  // `expected`'s entries at the last report
};

// Both rounds are in one test because the second needs the state left by the first: it checks
// which stores are replaced, which rows are kept and which parameters fall back to empty text.
TEST_F(Scenario, EveryHandledIdTwice) {
  // reportRoundOne fills in `expected` and hands each record to the callback. Passing report() as
  // the callback has every record compared right after its delivery.
  reportRoundOne(expected, [this](std::int64_t id, const WireCodable& r) { report(id, r); });
  {
    // The inner block ends this trace with the check, so failures of round 2 do not carry the
    // label of round 1.
    SCOPED_TRACE("after round 1");
    expectWholeWorld();
  }

  // ---- Round 2: changed reports, across midnight of a leap day ----

  {  // One file now: one row.
    const auto spn = bytes({0x01, 0x02});
    KCellularSimCardFiles r;
    // Timestamps are milliseconds since 1970. 1709251200 seconds is 2024-03-01 00:00:00 UTC, so
    // this one lies ten seconds before midnight on 29 February. Later records that have a
    // timestamp advance by their place in the round, which makes a row kept from another report
    // easy to tell.
    r.setTimestamp(1709251190000);
    r.addEfList(element<ElementaryFile>([&](auto& e) {
      e.setEfId(0x6F3E);
      e.setContent(spn);
    }));
    const Dictionary file{{"ef_id", u32(0x6F3E)}, {"content", Value(spn)}};
    expected[S::SIMFileInfo] =
        Dictionary{{"timestamp", txt("2024-02-29 23:59:50 UTC")}, {"ef_list", list({file})}};
    // The SIM rows are the elements of "ef_list" as they are. Unlike most other row lists in this
    // round they get no "timestamp" entry, although the record has one.
    expected.common.simContents = {file};
    report(MV::K_SIM_FILE_INFO, r);
  }
  {  // Fewer fields: the store is replaced whole.
    KCellularGsmScellInfo r;
    r.setTimestamp(1709251191000);
    r.setMcc(234);
    r.setMnc(15);
    r.setLac(300);
    r.setCellId(4097);
    // In this record the band number is translated: 47 becomes a name in the store. The idle
    // configuration further down has an entry of the same name that stays a number.
    r.setGsmBand(47);
    r.setArfcn(512);
    r.setBsic(7);
    expected[S::GSMScellInfo] = Dictionary{{"timestamp", txt("2024-02-29 23:59:51 UTC")},
                                           {"mcc", u32(234)},
                                           {"mnc", u32(15)},
                                           {"lac", u32(300)},
                                           {"cell_id", u32(4097)},
                                           {"gsm_band", txt("SYS_BAND_GSM_DCS_1800")},
                                           {"arfcn", u32(512)},
                                           {"bsic", u32(7)}};
    report(MV::K_GSM_SCELL_INFO, r);
  }
  {
    KCellularWcdmaCellInfo r;
    r.setTimestamp(1709251192000);
    r.setMcc(310);
    r.setMnc(410);
    r.setLac(1235);
    r.setCellId(98765433);
    // Translated like the GSM band, but through names of its own: 80 becomes the WCDMA band text,
    // while the channel number beside it stays numeric.
    r.setWcdmaBand(80);
    r.setDlUarfcn(10700);
    r.setPsc(17);
    expected[S::UMTSCellInfo] = Dictionary{{"timestamp", txt("2024-02-29 23:59:52 UTC")},
                                           {"mcc", u32(310)},
                                           {"mnc", u32(410)},
                                           {"lac", u32(1235)},
                                           {"cell_id", u32(98765433)},
                                           {"wcdma_band", txt("SYS_BAND_WCDMA_I_IMT_2000")},
                                           {"dl_uarfcn", u32(10700)},
                                           {"psc", u32(17)}};
    report(MV::K_UMTS_SCELL_INFO, r);
  }
  {  // An odd downlink bandwidth halves toward zero; without an uplink one nothing is added.
    KCellularLteScellInfo r;
    r.setTimestamp(1709251193000);
    r.setPhyCellId(12);
    r.setDlFreq(6300);
    r.setDlBw(75);
    r.setCellId(27447298);
    r.setFreqBandInd(20);
    r.setTrackingAreaCode(4100);
    // The halved bandwidth is written as a signed number while its neighbours are unsigned: 75 / 2
    // is 37.5, which is stored as 37. The other fields keep the value and the kind they arrived
    // with.
    expected[S::LTESCellInfo] = Dictionary{{"timestamp", txt("2024-02-29 23:59:53 UTC")},
                                           {"phy_cell_id", u32(12)},
                                           {"dl_freq", u32(6300)},
                                           {"dl_bw", i32(37)},
                                           {"cell_id", u32(27447298)},
                                           {"freq_band_ind", u32(20)},
                                           {"tracking_area_code", u32(4100)}};
    report(MV::K_LTE_SCELL_INFO, r);
  }
  {
    KCellularLteRrcState r;
    r.setTimestamp(1709251194000);
    r.setState(1);
    r.setPrevState(3);
    r.setPrevStateDurMs(61250);
    r.setCause(15);
    // State and cause numbers turn into names, 1 into IDLE, 3 into CONNECTED and 15 into
    // REL_OTHER, and the previous state uses the same names as the current one. The duration stays
    // a plain count of milliseconds.
    expected[S::LTERRCState] = Dictionary{{"timestamp", txt("2024-02-29 23:59:54 UTC")},
                                          {"state", txt("KLTE_RRC_STATE_IDLE")},
                                          {"prev_state", txt("KLTE_RRC_STATE_CONNECTED")},
                                          {"prev_state_dur_ms", u32(61250)},
                                          {"cause", txt("KLTE_RRC_CAUSE_REL_OTHER")}};
    report(MV::K_LTE_RRC_STATE, r);
  }
  {
    KCellularLteCdrxConfig r;
    r.setTimestamp(1709251195000);
    r.setCellStatus(0);
    r.setRrcState(1);
    r.setCdrxConfigStatus(0);
    // Zero is a value, not a missing field: both status numbers were set to 0 and must appear as
    // entries. Of the three fields besides the timestamp, "rrc_state" alone is translated.
    expected[S::LTECDRXConfig] = Dictionary{{"timestamp", txt("2024-02-29 23:59:55 UTC")},
                                            {"cell_status", u32(0)},
                                            {"rrc_state", txt("KLTE_RRC_STATE_IDLE")},
                                            {"cdrx_config_status", u32(0)}};
    report(MV::K_LTE_CDRX_CONFIG, r);
  }
  {  // No timestamp: rows without one; an element without "sinr1" keeps none.
    KCellularLteRsrpRsrqSinr r;
    r.setNumSamples(1);
    r.addInstValues(element<RsrpRsrqSinr>([](auto& e) {
      e.setPhyCellId(12);
      e.setRsrp0(-110);
      e.setRsrq0(-18);
      e.setSinr0(-7);
    }));
    const Dictionary inst{
        {"phy_cell_id", u32(12)}, {"rsrp0", i32(-110)}, {"rsrq0", i32(-18)}, {"sinr0", i32(-7)}};
    expected[S::LTERsrpRsrqSinr] =
        Dictionary{{"num_samples", u32(1)}, {"inst_values", list({inst})}};
    // Store and row differ on purpose. The store keeps the raw signed -7, and the row holds half
    // of it as a float, -7 / 2 = -3.5. The power and quality values are the same in both.
    expected.lte.RsrpRsrqSinr = {with(inst, {{"sinr0", f32(-3.5f)}})};
    report(MV::K_LTE_RSRP_RSRQ_SINR, r);
  }
  {
    KCellularGsmIdleConfig r;
    r.setTimestamp(1709251197000);
    r.setArfcnBcch(512);
    r.setMcc(234);
    r.setMnc(15);
    r.setLac(300);
    r.setCi(4097);
    r.setBsic(7);
    // The band stays the number 3 here, whereas the serving cell record shows a name. A
    // translation added for one metric must not reach the other through the shared entry name.
    r.setGsmBand(3);
    r.setT3212(60);
    expected[S::GSMIdleConfigInfo] = Dictionary{{"timestamp", txt("2024-02-29 23:59:57 UTC")},
                                                {"arfcn_bcch", u32(512)},
                                                {"mcc", u32(234)},
                                                {"mnc", u32(15)},
                                                {"lac", u32(300)},
                                                {"ci", u32(4097)},
                                                {"bsic", u32(7)},
                                                {"gsm_band", u32(3)},
                                                {"t3212", u32(60)}};
    report(MV::K_GSM_IDLE_CONFIG, r);
  }
  {
    KCellularGsmIdleScellMeasurement r;
    r.setTimestamp(1709251198000);
    r.setScellArfcn(512);
    r.setSimplifiedL1State(1);
    // This level arrives already in dBm and is stored as it is, negative and signed. The neighbour
    // levels below arrive on a raw scale and are converted in their rows.
    r.setIdleRxlevDBm(-104);
    expected[S::GSMIdleScellMeas] = Dictionary{{"timestamp", txt("2024-02-29 23:59:58 UTC")},
                                               {"scell_arfcn", u32(512)},
                                               {"simplified_l1_state", u32(1)},
                                               {"idle_rxlev_dBm", i32(-104)}};
    report(MV::K_GSM_IDLE_SCELL_MEAS, r);
  }
  {  // A millisecond before midnight; no transmit powers: the packed list is empty, not absent.
    KCellularGsmCsRfMeasurement r;
    // The last 999 milliseconds are cut off, not rounded: the text must read 23:59:59 of 29
    // February, where rounding would give midnight of 1 March.
    r.setTimestamp(1709251199999);
    r.setScellArfcn(512);
    r.setSimplifiedL1State(3);
    r.setCsRxlevSub(12);
    r.setCsRxqualSub(7);
    expected[S::GSMConnRfMeas] = Dictionary{{"timestamp", txt("2024-02-29 23:59:59 UTC")},
                                            {"scell_arfcn", u32(512)},
                                            {"simplified_l1_state", u32(3)},
                                            {"cs_tx_pwr", list({})},
                                            {"cs_rxlev_sub", u32(12)},
                                            {"cs_rxqual_sub", u32(7)}};
    report(MV::K_GSM_CS_RF_MEAS, r);
  }
  {  // GSM neighbours only: the UMTS and LTE rows of round 1 stay, with their timestamps.
    KCellularGsmGrrEventMeasCr r;
    // Exactly midnight, one millisecond after the previous record. The date must go from 29
    // February to 1 March, which a conversion that ignores the leap day would get wrong.
    r.setTimestamp(1709251200000);
    r.addGsmNcellMeas(gsmNcell(234, 15, 300, 4098, 9, 514, 63));
    r.addGsmNcellMeas(gsmNcell(234, 15, 300, 4099, 10, 530, 1));
    // An element with just two fields set. Its store entry and its row must hold these two and no
    // defaults for the other five.
    r.addGsmNcellMeas(element<GsmNcellMeas>([](auto& e) {
      e.setArfcn(600);
      e.setRxlev(20);
    }));
    const Dictionary gsm1{{"mcc", u32(234)}, {"mnc", u32(15)}, {"lac", u32(300)},
                          {"ci", u32(4098)}, {"bsic", u32(9)}, {"arfcn", u32(514)},
                          {"rxlev", u32(63)}};
    const Dictionary gsm2{{"mcc", u32(234)}, {"mnc", u32(15)},  {"lac", u32(300)},
                          {"ci", u32(4099)}, {"bsic", u32(10)}, {"arfcn", u32(530)},
                          {"rxlev", u32(1)}};
    const Dictionary gsm3{{"arfcn", u32(600)}, {"rxlev", u32(20)}};
    const Value date = txt("2024-03-01 00:00:00 UTC");
    expected[S::GSMNbrMeas] =
        Dictionary{{"timestamp", date}, {"gsm_ncell_meas", list({gsm1, gsm2, gsm3})}};
    // The rows are copies of the store's elements with the level converted and the record's time
    // added. Raw levels have 110 taken off: 63 gives -47, 1 gives -109 and 20 gives -90. The
    // results are signed 64-bit, while the store keeps the raw unsigned numbers.
    expected.gsm.geraNbrMeas = {with(gsm1, {{"rxlev", i64(-47)}, {"timestamp", date}}),
                                with(gsm2, {{"rxlev", i64(-109)}, {"timestamp", date}}),
                                with(gsm3, {{"rxlev", i64(-90)}, {"timestamp", date}})};
    report(MV::K_GSM_NCELL_MEAS, r);
  }
  {  // No timestamp under a converted rule: the store simply has none.
    KCellularGsmGprsConfig r;
    // A flag set to false still has to produce an entry; it must not be taken for a field that was
    // never set.
    r.setGprsSup(false);
    r.setRac(9);
    expected[S::GSMGPRSConfig] = Dictionary{{"gprs_sup", boolean(false)}, {"rac", u32(9)}};
    report(MV::K_GSM_GPRS_CONFIG, r);
  }
  {  // Without "connected_mode" the rows have none.
    KCellularWcdmaScellMeasurement r;
    r.setTimestamp(1709251202000);
    r.addRxInfo(rxInfo(-101, 2, 1, -8));
    const Dictionary rx{
        {"rssi", i32(-101)}, {"rsrp_range", u32(2)}, {"rsrq_range", u32(1)}, {"snr", i32(-8)}};
    const Value date = txt("2024-03-01 00:00:02 UTC");
    expected[S::UMTSCellMeas] = Dictionary{{"timestamp", date}, {"rx_info", list({rx})}};
    // Just the time is added to these rows; the signal values are not converted. The list is
    // replaced, so the receiver rows of round 1 must be gone.
    expected.umts.rXInfo = {with(rx, {{"timestamp", date}})};
    report(MV::K_UMTS_SCELL_MEAS, r);
  }
  {  // Three samples now.
    KCellularWcdmaTxPower r;
    r.setTimestamp(1709251203000);
    r.addTxPowerInfo(txPower(-5, 10, 0));
    r.addTxPowerInfo(txPower(0, 0, 4));
    r.addTxPowerInfo(txPower(21, -1, 9));
    const Dictionary p1{
        {"pucch_tx_power", i32(-5)}, {"pusch_tx_power", i32(10)}, {"subframe_index", u32(0)}};
    const Dictionary p2{
        {"pucch_tx_power", i32(0)}, {"pusch_tx_power", i32(0)}, {"subframe_index", u32(4)}};
    const Dictionary p3{
        {"pucch_tx_power", i32(21)}, {"pusch_tx_power", i32(-1)}, {"subframe_index", u32(9)}};
    const Value date = txt("2024-03-01 00:00:03 UTC");
    expected[S::UMTSTxPower] =
        Dictionary{{"timestamp", date}, {"tx_power_info", list({p1, p2, p3})}};
    // One row per sample, in the order of the record. Zero and negative powers pass through
    // unchanged, so a row with two zero powers is kept like the others.
    expected.umts.TxPower = {with(p1, {{"timestamp", date}}), with(p2, {{"timestamp", date}}),
                             with(p3, {{"timestamp", date}})};
    report(MV::K_UMTS_TX_POWER, r);
  }
  {  // No timestamp, no bands, two parameters missing, EUTRA priorities only.
    KCellularWcdmaSelReselCellInfo r;
    r.setEdchCapable(1);
    r.setDuplexMode(1);
    r.setImsEmergencySupport(0);
    r.setCellBarred(1);
    r.setFachMeasOccInfoPresent(0);
    r.setSRxlev(-60);
    r.setSQual(-14);
    r.setSIntrasearch(12);
    r.setSIntersearch(8);
    r.setSSearchRat(2);
    r.addEutraPrioInfo(element<EutraFreqInfo>([](auto& e) {
      e.setEarfcn(3050);
      e.setPrio(6);
    }));
    const Dictionary eutra{{"earfcn", u32(3050)}, {"prio", u32(6)}};
    expected[S::UMTSSelResel] =
        Dictionary{{"edch_capable", u32(1)},       {"duplex_mode", txt("TDD")},
                   {"multi_band_info", txt("[]")}, {"ims_emergency_support", u32(0)},
                   {"cell_barred", u32(1)},        {"fach_meas_occ_info_present", u32(0)},
                   {"s_rxlev", i32(-60)},          {"s_qual", i32(-14)},
                   {"s_intrasearch", i32(12)},     {"s_intersearch", i32(8)},
                   {"s_search_rat", i32(2)},       {"eutra_prio_info", list({eutra})}};
    // The parameter table has a fixed set of 14 names, so a parameter the record lacks is present
    // with empty text: here the timestamp, "hsdpa_capable" and "s_cell_prio". The store above
    // simply has no entry for these. The priority list is not a parameter and goes to the
    // neighbour rows instead.
    expected.umts.SelReselCellInfo = Dictionary{{"timestamp", txt("")},
                                                {"ims_emergency_support", u32(0)},
                                                {"hsdpa_capable", txt("")},
                                                {"edch_capable", u32(1)},
                                                {"duplex_mode", txt("TDD")},
                                                {"cell_barred", u32(1)},
                                                {"fach_meas_occ_info_present", u32(0)},
                                                {"s_rxlev", i32(-60)},
                                                {"s_qual", i32(-14)},
                                                {"s_intrasearch", i32(12)},
                                                {"s_intersearch", i32(8)},
                                                {"s_search_rat", i32(2)},
                                                {"s_cell_prio", txt("")},
                                                {"multi_band_info", txt("[]")}};
    // Without a record time these rows carry an empty "timestamp" text, whereas the LTE signal
    // rows above have no such entry at all. The UTRA and GSM neighbour lists are left alone in
    // `expected`, so the hub must still hold those of round 1.
    expected.umts.eUtraNbrs = {with(eutra, {{"timestamp", txt("")}})};
    report(MV::K_UMTS_SEL_RESEL_INFO, r);
  }
  {  // No LTE results: myUMTS.eUtraNbrMeas keeps the rows of round 1.
    KCellularWcdmaNbrCellMeas r;
    r.setTimestamp(1709251205000);
    r.addMeasUtraResult(utraResult(10712, 1, 17, 49, 0));
    r.addMeasGsmResult(geranCell<GsmCellMeasResult>(514, 9, 63));
    r.addMeasGsmResult(geranCell<GsmCellMeasResult>(530, 10, 1));
    const Dictionary utra{{"uarfcn", u32(10712)},
                          {"band", u32(1)},
                          {"psc", u32(17)},
                          {"ecno", u32(49)},
                          {"rscp", i32(0)}};
    const Dictionary gera1{{"arfcn", u32(514)}, {"bsic", u32(9)}, {"rxlev", u32(63)}};
    const Dictionary gera2{{"arfcn", u32(530)}, {"bsic", u32(10)}, {"rxlev", u32(1)}};
    const Value date = txt("2024-03-01 00:00:05 UTC");
    expected[S::UMTSNbrMeas] = Dictionary{{"timestamp", date},
                                          {"meas_utra_result", list({utra})},
                                          {"meas_gsm_result", list({gera1, gera2})}};
    // Both raw values are converted: signal code 0 becomes -116 as a signed integer, and "ecno" 49
    // becomes 0.0 as a float. The store keeps 49 and 0.
    expected.umts.utraNbrMeas = {
        with(utra, {{"rscp", i64(-116)}, {"ecno", f32(0.0f)}, {"timestamp", date}})};
    // The GSM levels follow the same scale as in the GSM neighbour report: 63 - 110 = -47 and 1 -
    // 110 = -109.
    expected.umts.geraNbrMeas = {with(gera1, {{"rxlev", i64(-47)}, {"timestamp", date}}),
                                 with(gera2, {{"rxlev", i64(-109)}, {"timestamp", date}})};
    report(MV::K_UMTS_NCELL_MEAS, r);
  }
  {
    KCellularWcdmaRrcConnectionState r;
    r.setTimestamp(1709251206000);
    // The number 2 means IDLE here, while in the LTE state record IDLE is 1. The two metrics need
    // separate name tables.
    r.setState(2);
    r.setReleaseCause(9);
    expected[S::UMTSRRCState] = Dictionary{{"timestamp", txt("2024-03-01 00:00:06 UTC")},
                                           {"state", txt("KWCDMA_RRC_CONN_STATE_IDLE")},
                                           {"release_cause", txt("KRRC_REL_RELEASE_OOSA")}};
    report(MV::K_UMTS_RRC_STATE, r);
  }
  {
    KCellularWcdmaRrcConfiguration r;
    r.setTimestamp(1709251207000);
    r.setDrxCycleLengthMs(1280);
    r.setIsMimoConfigured(true);
    expected[S::UMTSRRCConfig] = Dictionary{{"timestamp", txt("2024-03-01 00:00:07 UTC")},
                                            {"drx_cycle_length_ms", u32(1280)},
                                            {"is_mimo_configured", boolean(true)}};
    report(MV::K_UMTS_RRC_CONFIG, r);
  }
  {
    KCellularLteTxPower r;
    r.setTimestamp(1709251208000);
    r.addTxPowerInfo(txPower(-8, 15, 9));
    const Dictionary p{
        {"pucch_tx_power", i32(-8)}, {"pusch_tx_power", i32(15)}, {"subframe_index", u32(9)}};
    const Value date = txt("2024-03-01 00:00:08 UTC");
    expected[S::LTETxPower] = Dictionary{{"timestamp", date}, {"tx_power_info", list({p})}};
    // The same three entries as in the UMTS power report, but the rows belong to the LTE
    // aggregate. The UMTS rows must not change, which report() would notice.
    expected.lte.TxPower = {with(p, {{"timestamp", date}})};
    report(MV::K_LTE_TX_POWER, r);
  }
  {
    KCellularLteComponentCarrierInfo r;
    r.setTimestamp(1709251209000);
    r.setPccEarfcn(6300);
    // This bandwidth is stored as received, 50, and not halved like "dl_bw" in the serving cell
    // record.
    r.setPccBandwidth(50);
    expected[S::LTECompCarr] = Dictionary{{"timestamp", txt("2024-03-01 00:00:09 UTC")},
                                          {"pcc_earfcn", u32(6300)},
                                          {"pcc_bandwidth", u32(50)}};
    report(MV::K_LTE_COMPCARR_INFO, r);
  }
  {  // No bands, no neighbours, most parameters missing: they read "" again.
    KCellularLteSelReselCellInfo r;
    r.setTimestamp(1709251210000);
    r.setImsEmergencySupport(0);
    r.setQRxLevMin(-70);
    r.setQQualMin(-20);
    r.setQHyst(2);
    r.setSNonIntraSearchP(6);
    r.setSIntraSearchP(20);
    r.setThreshServingLowP(4);
    r.setPriorityOperatingFreq(3);
    // The one store of this round that keeps its time as the raw unsigned number of milliseconds.
    // The formatted text appears in the parameter table below, so the two are written differently
    // on purpose.
    expected[S::LTESelResel] = Dictionary{{"timestamp", u64(1709251210000)},
                                          {"multi_band_info", txt("[]")},
                                          {"ims_emergency_support", u32(0)},
                                          {"QRxLevMin", i32(-70)},
                                          {"QQualMin", i32(-20)},
                                          {"Q_hyst", u32(2)},
                                          {"S_non_intra_search_P", u32(6)},
                                          {"S_intra_search_P", u32(20)},
                                          {"Thresh_serving_lowP", u32(4)},
                                          {"priority_operating_freq", u32(3)}};
    // All 20 names of the table are present. Values from round 1 must not survive for parameters
    // this record leaves out: the table is built anew, not merged. The neighbour list is not
    // mentioned, so it must keep its earlier rows.
    expected.lte.SelReselCellInfo = Dictionary{{"timestamp", txt("2024-03-01 00:00:10 UTC")},
                                               {"ims_emergency_support", u32(0)},
                                               {"ac_barring_for_emergency", txt("")},
                                               {"mo_signalling_ac_barring_factor", txt("")},
                                               {"mo_signalling_ac_barring_time", txt("")},
                                               {"mo_signalling_ac_barring_for_special_ac", txt("")},
                                               {"mo_data_ac_barring_factor", txt("")},
                                               {"mo_data_ac_barring_time", txt("")},
                                               {"mo_data_ac_barring_for_special_ac", txt("")},
                                               {"QRxLevMin", i32(-70)},
                                               {"QQualMin", i32(-20)},
                                               {"Q_hyst", u32(2)},
                                               {"S_non_intra_search_P", u32(6)},
                                               {"S_non_intra_search_Q", txt("")},
                                               {"S_intra_search_P", u32(20)},
                                               {"S_intra_search_Q", txt("")},
                                               {"Thresh_serving_lowP", u32(4)},
                                               {"Thresh_serving_lowQ", txt("")},
                                               {"priority_operating_freq", u32(3)},
                                               {"multi_band_info", txt("[]")}};
    report(MV::K_LTE_SEL_RESEL_INFO, r);
  }
  {  // Three neighbours now, one at the raw zero of both scales.
    KCellularLteNbrEutraCellMeas r;
    r.setTimestamp(1709251211000);
    r.addMeasNbrEutra(eutraNbr(6300, 12, 20, 30, 10));
    r.addMeasNbrEutra(eutraNbr(6300, 13, 20, 0, 0));
    r.addMeasNbrEutra(eutraNbr(3050, 400, 7, 97, 34));
    const Dictionary m1{{"nbr_earfcn", u32(6300)},
                        {"nbr_phys_cell_id", u32(12)},
                        {"freq_band_ind", u32(20)},
                        {"nbr_rsrp", i32(30)},
                        {"nbr_rsrq", i32(10)}};
    const Dictionary m2{{"nbr_earfcn", u32(6300)},
                        {"nbr_phys_cell_id", u32(13)},
                        {"freq_band_ind", u32(20)},
                        {"nbr_rsrp", i32(0)},
                        {"nbr_rsrq", i32(0)}};
    const Dictionary m3{{"nbr_earfcn", u32(3050)},
                        {"nbr_phys_cell_id", u32(400)},
                        {"freq_band_ind", u32(7)},
                        {"nbr_rsrp", i32(97)},
                        {"nbr_rsrq", i32(34)}};
    const Value date = txt("2024-03-01 00:00:11 UTC");
    expected[S::LTEIntraRatMeas] =
        Dictionary{{"timestamp", date}, {"meas_nbr_eutra", list({m1, m2, m3})}};
    // The rows convert both scales. Power has 140 taken off: 30 gives -110, 0 gives -140 and 97
    // gives -43. Quality is halved and has 19.5 taken off: 10 gives -14.5, 0 gives -19.5 and 34
    // gives -2.5. Power comes out as a signed integer and quality as a float, since it moves in
    // half steps.
    expected.lte.EutraNbrsMeas = {
        with(m1, {{"nbr_rsrp", i64(-110)}, {"nbr_rsrq", f32(-14.5f)}, {"timestamp", date}}),
        with(m2, {{"nbr_rsrp", i64(-140)}, {"nbr_rsrq", f32(-19.5f)}, {"timestamp", date}}),
        with(m3, {{"nbr_rsrp", i64(-43)}, {"nbr_rsrq", f32(-2.5f)}, {"timestamp", date}})};
    report(MV::K_LTE_INTRARAT_MEAS, r);
  }
  {  // GERAN only: myLTE.UtraNbrsMeas keeps the rows of round 1.
    KCellularLteNbrInterRatCellMeas r;
    r.setTimestamp(1709251212000);
    r.addMeasNbrGeran(geranCell<RuvErrcNbrGeranMeas>(514, 9, 63));
    const Dictionary gera{{"arfcn", u32(514)}, {"bsic", u32(9)}, {"rxlev", u32(63)}};
    const Value date = txt("2024-03-01 00:00:12 UTC");
    expected[S::LTEInterRatMeas] =
        Dictionary{{"timestamp", date}, {"meas_nbr_geran", list({gera})}};
    // The GSM level uses the offset of 110 here too, 63 giving -47, although the element type
    // differs from that in the UMTS and GSM reports.
    expected.lte.GeraNbrsMeas = {with(gera, {{"rxlev", i64(-47)}, {"timestamp", date}})};
    report(MV::K_LTE_INTERRAT_MEAS, r);
  }
  {
    KCellularLteCarrierAggregationStatus r;
    r.setTimestamp(1709251213000);
    r.addSccList(element<SecondaryComponentCarrier>([](auto& e) {
      e.setIndex(1);
      e.setState(2);
      e.setPci(12);
      e.setDlEarfcn(6300);
      e.setDlBandwidth(50);
      e.setRsrp(-10000);
      e.setRsrq(-999);
      e.setSnr(0);
      e.setRssi(-5050);
    }));
    const Dictionary scc{{"index", u32(1)},         {"state", txt("SCC_STATE_ACTIVATED")},
                         {"pci", u32(12)},          {"dl_earfcn", u32(6300)},
                         {"dl_bandwidth", u32(50)}, {"rsrp", i32(-10000)},
                         {"rsrq", i32(-999)},       {"snr", i32(0)},
                         {"rssi", i32(-5050)}};
    const Value date = txt("2024-03-01 00:00:13 UTC");
    expected[S::LTECAStatus] = Dictionary{{"timestamp", date}, {"scc_list", list({scc})}};
    // The record counts in hundredths. Power -10000 becomes -100 and quality -999 becomes the
    // float -9.99. The total power -5050 would be -50.5 and must come out as the integer -50, so
    // the fraction is dropped toward zero. "snr" is left as received.
    expected.lte.CAStatusList = {with(
        scc,
        {{"timestamp", date}, {"rsrp", i64(-100)}, {"rsrq", f32(-9.99f)}, {"rssi", i64(-50)}})};
    report(MV::K_LTE_CA_STATUS, r);
  }
  {
    const auto imsi = bytes({0x08, 0x29, 0x43, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55});
    const auto plmn = bytes({0x32, 0xF4, 0x51});
    KCellularMmCommonInfo r;
    r.setTimestamp(1709251214000);
    r.setImsi(imsi);
    r.addEplmnList(element<Plmn>([&](auto& e) { e.setEncodedPlmn(plmn); }));
    // Byte strings stay bytes, at the top level and inside a list element alike. No aggregate is
    // edited in this block, so this report must change its store and nothing else.
    expected[S::CellularMMCommonInfo] =
        Dictionary{{"timestamp", txt("2024-03-01 00:00:14 UTC")},
                   {"imsi", Value(imsi)},
                   {"eplmn_list", list({Dictionary{{"encoded_plmn", Value(plmn)}}})}};
    report(MV::K_CELLULAR_MM_INFO, r);
  }
  {
    KCellularMmContext r;
    r.setTimestamp(1709251215000);
    r.setRegStatus(3);
    r.setUpdateStatus(2);
    r.setT3212DurS(1800);
    r.setIsCombinedProc(false);
    // Status numbers become names, while the timer stays a number of seconds and the flag a
    // boolean.
    expected[S::MMContext] = Dictionary{{"timestamp", txt("2024-03-01 00:00:15 UTC")},
                                        {"reg_status", txt("KREG_STATUS_NO_SERVICE")},
                                        {"update_status", txt("STATUS_NOT_UPDATED")},
                                        {"t3212_dur_s", u32(1800)},
                                        {"is_combined_proc", boolean(false)}};
    report(MV::K_CELLULAR_MM_CTXT, r);
  }
  {
    const auto plmn = bytes({0x32, 0xF4, 0x51});
    KCellularGmmContext r;
    r.setTimestamp(1709251216000);
    // Zero is a real status here and has a name of its own; it must not be dropped or shown as a
    // number.
    r.setRegStatus(0);
    r.setUpdateStatus(0);
    r.setRai(element<RoutingAreaId>([&](auto& e) {
      e.setEncodedPlmn(plmn);
      e.setLac(300);
      e.setRac(9);
    }));
    r.setPTmsi(1);
    r.setRegProc(10);
    // The nested routing area stays a dictionary inside the store. The next record's nested
    // identity is flattened into text instead, so nested messages have no single form.
    expected[S::GMMContext] = Dictionary{
        {"timestamp", txt("2024-03-01 00:00:16 UTC")},
        {"reg_status", txt("KREG_STATUS_NORMAL_SERVICE")},
        {"update_status", txt("GPRS_STATUS_UPDATED")},
        {"rai",
         Value(Dictionary{{"encoded_plmn", Value(plmn)}, {"lac", u32(300)}, {"rac", u32(9)}})},
        {"p_tmsi", u32(1)},
        {"reg_proc", txt("KNAS_MM_REG_PROC_PROC_NONE")}};
    report(MV::K_CELLULAR_GMM_CTXT, r);
  }
  {  // A new GUTI and no tracking areas: no "tai_list" entry.
    KCellularEmmContext r;
    r.setTimestamp(1709251217000);
    r.setRegStatus(7);
    r.setGuti(element<Guti>([](auto& e) {
      e.setMmegi(1);
      e.setMmec(255);
      // The largest 32-bit value. The expected text spells it out as 4294967295, so a conversion
      // through a signed type, which would print -1, fails.
      e.setMTmsi(4294967295u);
    }));
    r.setT3412DurS(54);
    expected[S::LTEEMMContext] =
        Dictionary{{"timestamp", txt("2024-03-01 00:00:17 UTC")},
                   {"reg_status", txt("KREG_STATUS_SERVICE_ACTIVATED")},
                   {"guti", txt(R"(["mmegi": 1, "mmec": 255, "m_tmsi": 4294967295])")},
                   {"t3412_dur_s", u32(54)}};
    report(MV::K_LTE_EMM_CTXT, r);
  }
  {  // One bearer although the count says three: the count is not checked against the rows.
    KCellularActivatedBearerContexts r;
    r.setTimestamp(1709251218000);
    r.setBearerContextCount(3);
    r.addBearerContexts(element<BearerContext>([](auto& e) {
      e.setCid(3);
      e.setNsapi(7);
      e.setApn(platform::Text("mms"));
      e.setPdpType(7);
      e.setIsAddrIratMobile(false);
    }));
    const Dictionary mms{{"cid", u32(3)},
                         {"nsapi", u32(7)},
                         {"apn", txt("mms")},
                         {"pdp_type", txt("PDP_TYPE_NONE")},
                         {"is_addr_irat_mobile", boolean(false)}};
    const Value date = txt("2024-03-01 00:00:18 UTC");
    expected[S::CellularActiveBearer] = Dictionary{
        {"timestamp", date}, {"bearer_context_count", u32(3)}, {"bearer_contexts", list({mms})}};
    // The rows come from the bearer list alone: one bearer gives one row with the time added.
    // Names such as the one for type 7 are already translated in the store's element, and the row
    // repeats them.
    expected.common.activeBearer = {with(mms, {{"timestamp", date}})};
    report(MV::K_CELLULAR_ACTIVE_BEARER, r);
  }
  {
    // The last full comparison. It also covers fields that no round 2 report touched and that
    // report() therefore skipped.
    SCOPED_TRACE("after round 2");
    expectWholeWorld();
  }
}

}  // namespace
