// One report of each handled metric ID, with the hub's contents each leads to.
#include "scenario.h"

namespace scenario {

// Plays a fixed sequence of metric records to a callback and keeps a hand-written model of the hub
// in step with it. Each block builds a record, writes the decoded dictionary of its store into
// `expected`, sets the aggregate field if that metric feeds one, and only then calls `report`, so
// the callback can compare both sides at once. What earlier blocks wrote stays in `expected`, so
// it grows with the sequence. Where a level is converted for an aggregate row, `with` makes a
// changed copy and the store's element keeps the raw number. Records are locals of their blocks,
// so the callback must not keep a reference to one.
void reportRoundOne(World& expected, const Report& report) {
  {  // SIM files: rows are exactly the elementary files, without timestamp.
    // The same byte objects go into the record and into the expected values, so the content must
    // come back byte for byte. The lengths differ, nine bytes here and ten below, and the second
    // string has a zero byte inside, so treating the content as a C string would cut it short.
    const auto imsi = bytes({0x08, 0x29, 0x26, 0x02, 0x10, 0x32, 0x54, 0x76, 0x98});
    const auto iccid = bytes({0x98, 0x94, 0x20, 0x00, 0x10, 0x32, 0x54, 0x76, 0x98, 0xF0});
    KCellularSimCardFiles r;
    r.setTimestamp(1700000000000);
    // Capturing by reference is enough because `element` runs the lambda before it returns, while
    // the bytes are still in scope. The order of the two add calls is the order of the entries in
    // "ef_list" and in the rows.
    r.addEfList(element<ElementaryFile>([&](auto& e) {
      e.setEfId(0x6F07);
      e.setContent(imsi);
    }));
    r.addEfList(element<ElementaryFile>([&](auto& e) {
      e.setEfId(0x2FE2);
      e.setContent(iccid);
    }));
    const Dictionary imsiFile{{"ef_id", u32(0x6F07)}, {"content", Value(imsi)}};
    const Dictionary iccidFile{{"ef_id", u32(0x2FE2)}, {"content", Value(iccid)}};
    // 1700000000000 ms is 22:13:20 UTC, and each later block adds one second to it, so the seconds
    // in the expected text are 20 plus the block's position counted from zero. A block inserted in
    // the middle therefore shifts the texts of those after it.
    expected[S::SIMFileInfo] = Dictionary{{"timestamp", txt("2023-11-14 22:13:20 UTC")},
                                          {"ef_list", list({imsiFile, iccidFile})}};
    // The rows are the very dictionaries used in "ef_list". They must not go through `with` and a
    // date as the rows of other metrics do, or the comparison fails on the extra key.
    expected.common.simContents = {imsiFile, iccidFile};
    report(MV::K_SIM_FILE_INFO, r);
  }
  {
    KCellularGsmScellInfo r;
    r.setTimestamp(1700000001000);
    r.setMcc(262);
    r.setMnc(2);
    r.setLac(4660);
    r.setCellId(51966);
    r.setGsmBand(44);
    r.setArfcn(62);
    r.setBsic(37);
    r.setState(2);
    r.setNumMncDigits(2);
    // Only the band and the state turn into names here, 44 and 2 in the record. The other numbers
    // keep their unsigned 32-bit kind, which matters because `describe` tags numbers by kind and a
    // right number of the wrong kind counts as a difference.
    expected[S::GSMScellInfo] = Dictionary{{"timestamp", txt("2023-11-14 22:13:21 UTC")},
                                           {"mcc", u32(262)},
                                           {"mnc", u32(2)},
                                           {"lac", u32(4660)},
                                           {"cell_id", u32(51966)},
                                           {"gsm_band", txt("SYS_BAND_GSM_EGSM_900")},
                                           {"arfcn", u32(62)},
                                           {"bsic", u32(37)},
                                           {"state", txt("NON_DEDICATED_STATE")},
                                           {"num_mnc_digits", u32(2)}};
    report(MV::K_GSM_SCELL_INFO, r);
  }
  {
    KCellularWcdmaCellInfo r;
    r.setTimestamp(1700000002000);
    r.setMcc(310);
    r.setMnc(410);
    r.setLac(1234);
    r.setCellId(98765432);
    r.setWcdmaBand(84);
    r.setHspa(3);
    r.setDlUarfcn(4385);
    r.setPsc(301);
    // The digit count travels as its own field and the network code stays a plain number without
    // padding: 2 with a count of 2 in the GSM block, 410 with a count of 3 here.
    r.setNumMncDigits(3);
    // The cell identity 98765432 does not fit in 16 bits, so a decoder that narrowed it would be
    // caught. The band 84 and the HSPA indicator 3 are expected as names, while the channel and
    // the scrambling code stay numbers.
    expected[S::UMTSCellInfo] = Dictionary{{"timestamp", txt("2023-11-14 22:13:22 UTC")},
                                           {"mcc", u32(310)},
                                           {"mnc", u32(410)},
                                           {"lac", u32(1234)},
                                           {"cell_id", u32(98765432)},
                                           {"wcdma_band", txt("SYS_BAND_WCDMA_V_850")},
                                           {"hspa", txt("SYS_HS_IND_HSDPA_HSUPA_SUPP_CELL")},
                                           {"dl_uarfcn", u32(4385)},
                                           {"psc", u32(301)},
                                           {"num_mnc_digits", u32(3)}};
    report(MV::K_UMTS_SCELL_INFO, r);
  }
  {  // LTE serving cell: bandwidths halved into 32-bit signed integers.
    KCellularLteScellInfo r;
    r.setTimestamp(1700000003000);
    r.setPhyCellId(371);
    r.setDlFreq(1300);
    r.setUlFreq(19300);
    // One bandwidth is even and one is odd on purpose of the check below: 100 / 2 is 50, and 15 /
    // 2 is 7 with the remainder dropped. A floating-point division would give 7.5 and fail.
    r.setDlBw(100);
    r.setUlBw(15);
    r.setCellId(27447297);
    r.setFreqBandInd(3);
    r.setTrackingAreaCode(4099);
    r.setNumMncDigits(2);
    r.setSelPlmnMcc(262);
    r.setSelPlmnMnc(1);
    // The halved bandwidths replace the raw ones in the store itself, and their kind changes from
    // unsigned to signed. No aggregate field is touched, so the raw 100 and 15 appear nowhere in
    // the expected world.
    expected[S::LTESCellInfo] = Dictionary{{"timestamp", txt("2023-11-14 22:13:23 UTC")},
                                           {"phy_cell_id", u32(371)},
                                           {"dl_freq", u32(1300)},
                                           {"ul_freq", u32(19300)},
                                           {"dl_bw", i32(50)},
                                           {"ul_bw", i32(7)},
                                           {"cell_id", u32(27447297)},
                                           {"freq_band_ind", u32(3)},
                                           {"tracking_area_code", u32(4099)},
                                           {"num_mnc_digits", u32(2)},
                                           {"sel_plmn_mcc", u32(262)},
                                           {"sel_plmn_mnc", u32(1)}};
    report(MV::K_LTE_SCELL_INFO, r);
  }
  {
    KCellularLteRrcState r;
    r.setTimestamp(1700000004000);
    r.setState(3);
    r.setPrevState(2);
    r.setPrevStateDurMs(148);
    r.setCause(4);
    // The current and the previous state go through the same naming, 3 for connected and 2 for the
    // attempt before it. The two differ so that swapped fields would show. The duration stays a
    // number.
    expected[S::LTERRCState] = Dictionary{{"timestamp", txt("2023-11-14 22:13:24 UTC")},
                                          {"state", txt("KLTE_RRC_STATE_CONNECTED")},
                                          {"prev_state", txt("KLTE_RRC_STATE_ATMPT_CONNECTION")},
                                          {"prev_state_dur_ms", u32(148)},
                                          {"cause", txt("KLTE_RRC_CAUSE_EST_MO_DATA")}};
    report(MV::K_LTE_RRC_STATE, r);
  }
  {
    KCellularLteCdrxConfig r;
    r.setTimestamp(1700000005000);
    r.setCellStatus(1);
    r.setOnDurationMs(10);
    r.setDrxInactivityMs(100);
    r.setDrxRetxTimerMs(8);
    r.setLongDrxCycleMs(320);
    r.setShortDrxCycleMs(40);
    r.setDrxShortCycleNum(2);
    r.setRrcState(3);
    r.setCdrxConfigStatus(1);
    r.setTransmissionMode(3);
    // Translation goes by field and not by value: the RRC state 3 becomes the same text as in the
    // previous block, while the transmission mode, also 3, stays a number. The two status fields
    // with value 1 stay numbers as well.
    expected[S::LTECDRXConfig] = Dictionary{{"timestamp", txt("2023-11-14 22:13:25 UTC")},
                                            {"cell_status", u32(1)},
                                            {"on_duration_ms", u32(10)},
                                            {"drx_inactivity_ms", u32(100)},
                                            {"drx_retx_timer_ms", u32(8)},
                                            {"long_drx_cycle_ms", u32(320)},
                                            {"short_drx_cycle_ms", u32(40)},
                                            {"drx_short_cycle_num", u32(2)},
                                            {"rrc_state", txt("KLTE_RRC_STATE_CONNECTED")},
                                            {"cdrx_config_status", u32(1)},
                                            {"transmission_mode", u32(3)}};
    report(MV::K_LTE_CDRX_CONFIG, r);
  }
  {  // RSRP/RSRQ/SINR: the store keeps the number, the rows get its date text; SINR halved.
    // Builds one set of levels for the fixed cell 371, used for the average and for both samples.
    // The six arguments share one type, so the compiler cannot notice a swap; the order is RSRP,
    // RSRQ, SINR, each with index 0 before index 1. The inner lambda copies them and runs at once
    // inside `element`.
    const auto levels = [](std::int32_t rsrp0, std::int32_t rsrp1, std::int32_t rsrq0,
                           std::int32_t rsrq1, std::int32_t sinr0, std::int32_t sinr1) {
      return element<RsrpRsrqSinr>([=](auto& e) {
        e.setPhyCellId(371);
        e.setRsrp0(rsrp0);
        e.setRsrp1(rsrp1);
        e.setRsrq0(rsrq0);
        e.setRsrq1(rsrq1);
        e.setSinr0(sinr0);
        e.setSinr1(sinr1);
      });
    };
    KCellularLteRsrpRsrqSinr r;
    // The only timestamp with a fraction of a second. The store must keep all of 1700000006789,
    // while the date text drops the 789 ms and gives 22:13:26, not a rounded 22:13:27.
    r.setTimestamp(1700000006789);
    r.setCallId(platform::Text("call-7"));
    r.setLastXSeconds(5);
    r.setLastYSamples(20);
    r.setSamplePeriodMs(40);
    r.setDurationMs(5000);
    r.setNumSamples(2);
    // The average reaches the store only. The aggregate rows come from the two samples added
    // below, so a third row, or one holding -95, would mean the average had been taken for a
    // sample.
    r.setAvgValues(levels(-95, -97, -10, -11, 18, 14));
    r.addInstValues(levels(-94, -96, -9, -12, 25, -3));
    r.addInstValues(levels(-99, -101, -13, -14, 7, 0));
    const Dictionary avg{{"phy_cell_id", u32(371)}, {"rsrp0", i32(-95)}, {"rsrp1", i32(-97)},
                         {"rsrq0", i32(-10)},       {"rsrq1", i32(-11)}, {"sinr0", i32(18)},
                         {"sinr1", i32(14)}};
    const Dictionary inst1{{"phy_cell_id", u32(371)}, {"rsrp0", i32(-94)}, {"rsrp1", i32(-96)},
                           {"rsrq0", i32(-9)},        {"rsrq1", i32(-12)}, {"sinr0", i32(25)},
                           {"sinr1", i32(-3)}};
    const Dictionary inst2{{"phy_cell_id", u32(371)}, {"rsrp0", i32(-99)}, {"rsrp1", i32(-101)},
                           {"rsrq0", i32(-13)},       {"rsrq1", i32(-14)}, {"sinr0", i32(7)},
                           {"sinr1", i32(0)}};
    // Nothing is converted on this side: the SINR values are still the signed integers of the
    // record, such as 25 and -3, and the timestamp is an unsigned 64-bit number rather than text.
    expected[S::LTERsrpRsrqSinr] = Dictionary{{"timestamp", u64(1700000006789)},
                                              {"call_id", txt("call-7")},
                                              {"last_x_seconds", u32(5)},
                                              {"last_y_samples", u32(20)},
                                              {"sample_period_ms", u32(40)},
                                              {"duration_ms", u32(5000)},
                                              {"num_samples", u32(2)},
                                              {"avg_values", Value(avg)},
                                              {"inst_values", list({inst1, inst2})}};
    const Value date = txt("2023-11-14 22:13:26 UTC");
    // SINR is halved as a float, so odd values keep their half: 25 gives 12.5, -3 gives -1.5 and 7
    // gives 3.5. A zero must become the float 0.0 and not stay an integer. RSRP and RSRQ are
    // carried over unchanged, still as 32-bit signed integers.
    expected.lte.RsrpRsrqSinr = {
        with(inst1, {{"sinr0", f32(12.5f)}, {"sinr1", f32(-1.5f)}, {"timestamp", date}}),
        with(inst2, {{"sinr0", f32(3.5f)}, {"sinr1", f32(0.0f)}, {"timestamp", date}})};
    report(MV::K_LTE_RSRP_RSRQ_SINR, r);
  }
  {  // GSM idle configuration: all 34 fields, more than one 32-bit presence word.
    KCellularGsmIdleConfig r;
    r.setTimestamp(1700000007000);
    r.setArfcnBcch(62);
    r.setMcc(262);
    r.setMnc(2);
    r.setLac(4660);
    r.setCi(51966);
    r.setBsic(37);
    r.setDtxFromBs(1);
    r.setRadioLinkTimeout(16);
    // Several fields are set to zero explicitly. A field that was set has to appear in the store
    // even when its value is zero, so leaving out a setter here is not the same as setting 0 and
    // would need the matching entry below removed.
    r.setMultibRep(0);
    r.setGsmBand(1);
    r.setAccessTech(0);
    r.setTypeOfCurChan(1);
    r.setMsTxpwr(5);
    r.setRxAccMin(8);
    r.setCbq(0);
    r.setCba(0);
    r.setC2Valid(1);
    r.setCrOffset(10);
    r.setTmpOffset(2);
    r.setPenaltyT(1);
    r.setT3212(30);
    r.setAcc(1023);
    r.setBsPaMfrms(4);
    r.setCsPagemode(0);
    r.setMaxRetransCs(3);
    r.setEmergCallAllowed(1);
    r.setAttachAllowed(1);
    r.setHalfRateSupported(1);
    r.setSi78Broadcast(1);
    r.setCbchSupported(0);
    r.setReestAllowed(1);
    r.setEcsc(1);
    r.setSi2TerNeeded(0);
    // No names and no conversions apply to this record, not even to the band, which stays the
    // number 1 although the serving-cell record of the same technology turns its band into text.
    expected[S::GSMIdleConfigInfo] = Dictionary{{"timestamp", txt("2023-11-14 22:13:27 UTC")},
                                                {"arfcn_bcch", u32(62)},
                                                {"mcc", u32(262)},
                                                {"mnc", u32(2)},
                                                {"lac", u32(4660)},
                                                {"ci", u32(51966)},
                                                {"bsic", u32(37)},
                                                {"dtx_from_bs", u32(1)},
                                                {"radio_link_timeout", u32(16)},
                                                {"multib_rep", u32(0)},
                                                {"gsm_band", u32(1)},
                                                {"access_tech", u32(0)},
                                                {"type_of_cur_chan", u32(1)},
                                                {"ms_txpwr", u32(5)},
                                                {"rx_acc_min", u32(8)},
                                                {"cbq", u32(0)},
                                                {"cba", u32(0)},
                                                {"c2_valid", u32(1)},
                                                {"cr_offset", u32(10)},
                                                {"tmp_offset", u32(2)},
                                                {"penalty_t", u32(1)},
                                                {"t3212", u32(30)},
                                                {"acc", u32(1023)},
                                                {"bs_pa_mfrms", u32(4)},
                                                {"cs_pagemode", u32(0)},
                                                {"max_retrans_cs", u32(3)},
                                                {"emerg_call_allowed", u32(1)},
                                                {"attach_allowed", u32(1)},
                                                {"half_rate_supported", u32(1)},
                                                {"si_7_8_broadcast", u32(1)},
                                                {"cbch_supported", u32(0)},
                                                {"reest_allowed", u32(1)},
                                                {"ecsc", u32(1)},
                                                {"si_2_ter_needed", u32(0)}};
    report(MV::K_GSM_IDLE_CONFIG, r);
  }
  {
    KCellularGsmIdleScellMeasurement r;
    r.setTimestamp(1700000008000);
    r.setScellArfcn(62);
    r.setSimplifiedL1State(2);
    r.setCurrentAntenna(0);
    // This level is already negative in the record and is passed on as it is, -71 in and -71 out.
    // The offset applied to the neighbours' "rxlev" further down must not be applied here.
    r.setIdleRxlevDBm(-71);
    expected[S::GSMIdleScellMeas] = Dictionary{{"timestamp", txt("2023-11-14 22:13:28 UTC")},
                                               {"scell_arfcn", u32(62)},
                                               {"simplified_l1_state", u32(2)},
                                               {"current_antenna", u32(0)},
                                               {"idle_rxlev_dBm", i32(-71)}};
    report(MV::K_GSM_IDLE_SCELL_MEAS, r);
  }
  {  // Connected-mode RF: the transmit powers stay a list in the store.
    KCellularGsmCsRfMeasurement r;
    r.setTimestamp(1700000009000);
    r.setScellArfcn(62);
    r.setSimplifiedL1State(3);
    r.setCurrentAntenna(1);
    // A repeated plain number keeps its order and its signs, so -3 has to come back as a signed
    // value at the front of the list. The list becomes neither text nor rows.
    r.addCsTxPwr(-3);
    r.addCsTxPwr(5);
    r.addCsTxPwr(33);
    r.setCsRxlevSub(40);
    r.setCsRxqualSub(2);
    r.setScellBand(1);
    // "cs_rxlev_sub" stays at the raw 40. The same number in a neighbour's "rxlev" becomes -70 in
    // the next block, but only for the aggregate rows, and this metric has none.
    expected[S::GSMConnRfMeas] = Dictionary{{"timestamp", txt("2023-11-14 22:13:29 UTC")},
                                            {"scell_arfcn", u32(62)},
                                            {"simplified_l1_state", u32(3)},
                                            {"current_antenna", u32(1)},
                                            {"cs_tx_pwr", list({i32(-3), i32(5), i32(33)})},
                                            {"cs_rxlev_sub", u32(40)},
                                            {"cs_rxqual_sub", u32(2)},
                                            {"scell_band", u32(1)}};
    report(MV::K_GSM_CS_RF_MEAS, r);
  }
  {  // GSM neighbours: three lists into myGSM, levels converted in the rows only.
    KCellularGsmGrrEventMeasCr r;
    r.setTimestamp(1700000010000);
    r.addGsmNcellMeas(gsmNcell(262, 2, 4660, 51967, 12, 70, 40));
    r.addGsmNcellMeas(gsmNcell(262, 2, 4661, 8001, 50, 81, 25));
    // The arguments are cell type, scrambling code, channel, RSCP and Ec/N0. The first cell has 30
    // for both levels, which shows that the two use different scales: the rows expect -86 for one
    // and -9.5 for the other.
    r.addUmtsNcellMeas(umtsNcell(1, 301, 10700, 30, 30));
    r.addUmtsNcellMeas(umtsNcell(0, 17, 10712, 12, 41));
    r.addLteNcellMeas(lteNcell(371, 100, 50, 1300, 20));
    r.addLteNcellMeas(lteNcell(12, 50, 33, 6300, 7));
    const Dictionary gsm1{{"mcc", u32(262)},  {"mnc", u32(2)},   {"lac", u32(4660)},
                          {"ci", u32(51967)}, {"bsic", u32(12)}, {"arfcn", u32(70)},
                          {"rxlev", u32(40)}};
    const Dictionary gsm2{{"mcc", u32(262)}, {"mnc", u32(2)},   {"lac", u32(4661)},
                          {"ci", u32(8001)}, {"bsic", u32(50)}, {"arfcn", u32(81)},
                          {"rxlev", u32(25)}};
    const Dictionary umts1{{"cell_type", u32(1)},
                           {"cpich_sc", u32(301)},
                           {"dl_uarfcn", u32(10700)},
                           {"cpich_rscp", u32(30)},
                           {"cpich_ecn0", u32(30)}};
    const Dictionary umts2{{"cell_type", u32(0)},
                           {"cpich_sc", u32(17)},
                           {"dl_uarfcn", u32(10712)},
                           {"cpich_rscp", u32(12)},
                           {"cpich_ecn0", u32(41)}};
    const Dictionary lte1{{"physical_cell_id", u32(371)},
                          {"bandwidth", u32(100)},
                          {"rsrp", u32(50)},
                          {"earfcn", u32(1300)},
                          {"rsrq", u32(20)}};
    const Dictionary lte2{{"physical_cell_id", u32(12)},
                          {"bandwidth", u32(50)},
                          {"rsrp", u32(33)},
                          {"earfcn", u32(6300)},
                          {"rsrq", u32(7)}};
    // One date value serves the store and the rows of all three lists, so a row that took its time
    // from anywhere but the report's timestamp would differ.
    const Value date = txt("2023-11-14 22:13:30 UTC");
    expected[S::GSMNbrMeas] = Dictionary{{"timestamp", date},
                                         {"gsm_ncell_meas", list({gsm1, gsm2})},
                                         {"umts_ncell_meas", list({umts1, umts2})},
                                         {"lte_ncell_meas", list({lte1, lte2})}};
    // The GSM level becomes rxlev - 110: 40 gives -70 and 25 gives -85. The result is a signed
    // 64-bit integer, unlike the unsigned 32-bit number it replaces, and `with` leaves `gsm1` and
    // `gsm2` as they are because it works on a copy.
    expected.gsm.geraNbrMeas = {with(gsm1, {{"rxlev", i64(-70)}, {"timestamp", date}}),
                                with(gsm2, {{"rxlev", i64(-85)}, {"timestamp", date}})};
    // RSCP is shifted by 116 and Ec/N0 is halved before 24.5 is subtracted. So 30 gives -86 and 15
    // - 24.5 = -9.5, and the second cell's 12 and 41 give -104 and 20.5 - 24.5 = -4.0. Halving in
    // integers would lose the half of 41.
    expected.gsm.utraNbrMeas = {
        with(umts1, {{"cpich_rscp", i64(-86)}, {"cpich_ecn0", f32(-9.5f)}, {"timestamp", date}}),
        with(umts2, {{"cpich_rscp", i64(-104)}, {"cpich_ecn0", f32(-4.0f)}, {"timestamp", date}})};
    // RSRP is shifted by 140 and RSRQ is halved before 19.5 is subtracted: 50 gives -90, 20 gives
    // 10 - 19.5 = -9.5, and 7 gives 3.5 - 19.5 = -16.0. The bandwidth is not a level and stays at
    // 100 and 50, without the halving of the serving cell.
    expected.gsm.eUtraNbrMeas = {
        with(lte1, {{"rsrp", i64(-90)}, {"rsrq", f32(-9.5f)}, {"timestamp", date}}),
        with(lte2, {{"rsrp", i64(-107)}, {"rsrq", f32(-16.0f)}, {"timestamp", date}})};
    report(MV::K_GSM_NCELL_MEAS, r);
  }
  {
    KCellularGsmGprsConfig r;
    r.setTimestamp(1700000011000);
    r.setGprsSup(true);
    r.setRac(5);
    r.setSpPgCy(false);
    r.setNco(0);
    r.setNom(1);
    r.setCrHyst(4);
    r.setAccThr(6);
    r.setExtUplTbfSupported(true);
    r.setPriorityClass(2);
    r.setCellBarAccess2(0);
    // Three fields are booleans and the rest are numbers, and the difference counts: a false
    // "sp_pg_cy" has to be a boolean and present, while a zero "nco" has to be an unsigned number.
    expected[S::GSMGPRSConfig] = Dictionary{{"timestamp", txt("2023-11-14 22:13:31 UTC")},
                                            {"gprs_sup", boolean(true)},
                                            {"rac", u32(5)},
                                            {"sp_pg_cy", boolean(false)},
                                            {"nco", u32(0)},
                                            {"nom", u32(1)},
                                            {"cr_hyst", u32(4)},
                                            {"acc_thr", u32(6)},
                                            {"ext_upl_tbf_supported", boolean(true)},
                                            {"priority_class", u32(2)},
                                            {"cell_bar_access_2", u32(0)}};
    report(MV::K_GSM_GPRS_CONFIG, r);
  }
  {  // UMTS serving-cell measurement: every receiver row carries the connected-mode flag.
    KCellularWcdmaScellMeasurement r;
    r.setTimestamp(1700000012000);
    // The flag belongs to the whole report, not to a receiver. It therefore appears once in the
    // store's dictionary and is copied into each row later, where a row without it would be
    // incomplete.
    r.setConnectedMode(true);
    r.addRxInfo(rxInfo(-67, 30, 20, -2));
    r.addRxInfo(rxInfo(-80, 12, 5, 9));
    const Dictionary rx1{
        {"rssi", i32(-67)}, {"rsrp_range", u32(30)}, {"rsrq_range", u32(20)}, {"snr", i32(-2)}};
    const Dictionary rx2{
        {"rssi", i32(-80)}, {"rsrp_range", u32(12)}, {"rsrq_range", u32(5)}, {"snr", i32(9)}};
    const Value date = txt("2023-11-14 22:13:32 UTC");
    expected[S::UMTSCellMeas] = Dictionary{
        {"timestamp", date}, {"connected_mode", boolean(true)}, {"rx_info", list({rx1, rx2})}};
    // The range values are not turned into levels here: 30 and 20 stay unsigned raw numbers in the
    // rows, although other metrics convert values with similar names. Only the timestamp and the
    // flag are added.
    expected.umts.rXInfo = {with(rx1, {{"timestamp", date}, {"connected_mode", boolean(true)}}),
                            with(rx2, {{"timestamp", date}, {"connected_mode", boolean(true)}})};
    report(MV::K_UMTS_SCELL_MEAS, r);
  }
  {
    KCellularWcdmaTxPower r;
    r.setTimestamp(1700000013000);
    // The signs are mixed across the two entries, so a value read as unsigned or taken from the
    // neighbouring field shows at once. The arguments are PUCCH power, PUSCH power and subframe
    // index.
    r.addTxPowerInfo(txPower(-12, 7, 2));
    r.addTxPowerInfo(txPower(3, -20, 7));
    const Dictionary p1{
        {"pucch_tx_power", i32(-12)}, {"pusch_tx_power", i32(7)}, {"subframe_index", u32(2)}};
    const Dictionary p2{
        {"pucch_tx_power", i32(3)}, {"pusch_tx_power", i32(-20)}, {"subframe_index", u32(7)}};
    const Value date = txt("2023-11-14 22:13:33 UTC");
    expected[S::UMTSTxPower] = Dictionary{{"timestamp", date}, {"tx_power_info", list({p1, p2})}};
    // The rows differ from the store's elements by the timestamp alone, as transmit powers need no
    // conversion. The LTE report later uses the same element type but fills the field of `lte`, so
    // the two must not overwrite each other.
    expected.umts.TxPower = {with(p1, {{"timestamp", date}}), with(p2, {{"timestamp", date}})};
    report(MV::K_UMTS_TX_POWER, r);
  }
  {  // UMTS selection/reselection: band text, the 14 parameters, three priority lists.
    KCellularWcdmaSelReselCellInfo r;
    r.setTimestamp(1700000014000);
    r.setHsdpaCapable(1);
    r.setEdchCapable(0);
    r.setDuplexMode(0);
    // Added as two separate numbers, yet expected as the single text "[1, 8]" in both the store
    // and the parameters. A real list of numbers would fail the comparison.
    r.addMultiBandInfo(1);
    r.addMultiBandInfo(8);
    r.setImsEmergencySupport(1);
    r.setCellBarred(0);
    r.setFachMeasOccInfoPresent(1);
    r.setSRxlev(-58);
    r.setSQual(-12);
    r.setSIntrasearch(10);
    r.setSIntersearch(6);
    r.setSSearchRat(4);
    r.setSCellPrio(3);
    // The `u` suffixes make both pairs deduce unsigned members, matching the setters' parameters;
    // without a common type the braced list would not deduce at all. Capturing the structured
    // bindings in the lambda needs C++20.
    for (const auto& [earfcn, prio] : {std::pair{1300u, 5u}, std::pair{6300u, 4u}}) {
      r.addEutraPrioInfo(element<EutraFreqInfo>([=](auto& e) {
        e.setEarfcn(earfcn);
        e.setPrio(prio);
      }));
    }
    for (const auto& [uarfcn, prio] : {std::pair{10700u, 3u}, std::pair{2950u, 2u}}) {
      r.addUtraPrioInfo(element<UtraFreqInfo>([=](auto& e) {
        e.setUarfcn(uarfcn);
        e.setPrio(prio);
      }));
    }
    // The priorities run from 5 down to 0 across the three lists, so an entry that lands in the
    // wrong list is recognisable by its number. The last one is zero and must still appear in its
    // element.
    for (const auto& [arfcn, prio] : {std::pair{62u, 1u}, std::pair{81u, 0u}}) {
      r.addGsmPrioInfo(element<GsmFreqInfo>([=](auto& e) {
        e.setArfcn(arfcn);
        e.setPrio(prio);
      }));
    }
    const Dictionary eutra1{{"earfcn", u32(1300)}, {"prio", u32(5)}};
    const Dictionary eutra2{{"earfcn", u32(6300)}, {"prio", u32(4)}};
    const Dictionary utra1{{"uarfcn", u32(10700)}, {"prio", u32(3)}};
    const Dictionary utra2{{"uarfcn", u32(2950)}, {"prio", u32(2)}};
    const Dictionary gera1{{"arfcn", u32(62)}, {"prio", u32(1)}};
    const Dictionary gera2{{"arfcn", u32(81)}, {"prio", u32(0)}};
    const Value date = txt("2023-11-14 22:13:34 UTC");
    // The store holds the whole report, including the three priority lists as lists of raw
    // elements. Its timestamp is already text, which sets it apart from the LTE counterpart
    // further down, where the store keeps the number.
    expected[S::UMTSSelResel] = Dictionary{{"timestamp", date},
                                           {"hsdpa_capable", u32(1)},
                                           {"edch_capable", u32(0)},
                                           {"duplex_mode", txt("FDD")},
                                           {"multi_band_info", txt("[1, 8]")},
                                           {"ims_emergency_support", u32(1)},
                                           {"cell_barred", u32(0)},
                                           {"fach_meas_occ_info_present", u32(1)},
                                           {"s_rxlev", i32(-58)},
                                           {"s_qual", i32(-12)},
                                           {"s_intrasearch", i32(10)},
                                           {"s_intersearch", i32(6)},
                                           {"s_search_rat", i32(4)},
                                           {"s_cell_prio", u32(3)},
                                           {"eutra_prio_info", list({eutra1, eutra2})},
                                           {"utra_prio_info", list({utra1, utra2})},
                                           {"gsm_prio_info", list({gera1, gera2})}};
    // This aggregate is one dictionary, not a list of rows. It holds the parameters and the date
    // but leaves out the three priority lists, which go to fields of their own. A parameter added
    // to the record has to be entered here as well as in the store.
    expected.umts.SelReselCellInfo = Dictionary{{"timestamp", date},
                                                {"ims_emergency_support", u32(1)},
                                                {"hsdpa_capable", u32(1)},
                                                {"edch_capable", u32(0)},
                                                {"duplex_mode", txt("FDD")},
                                                {"cell_barred", u32(0)},
                                                {"fach_meas_occ_info_present", u32(1)},
                                                {"s_rxlev", i32(-58)},
                                                {"s_qual", i32(-12)},
                                                {"s_intrasearch", i32(10)},
                                                {"s_intersearch", i32(6)},
                                                {"s_search_rat", i32(4)},
                                                {"s_cell_prio", u32(3)},
                                                {"multi_band_info", txt("[1, 8]")}};
    // Each list goes to its own neighbour field with only the date added. These fields hold
    // reselection priorities; the measured neighbours of the next block go to separate fields, so
    // neither report may clear the other's rows.
    expected.umts.eUtraNbrs = {with(eutra1, {{"timestamp", date}}),
                               with(eutra2, {{"timestamp", date}})};
    expected.umts.utraNbrs = {with(utra1, {{"timestamp", date}}),
                              with(utra2, {{"timestamp", date}})};
    expected.umts.geraNbrs = {with(gera1, {{"timestamp", date}}),
                              with(gera2, {{"timestamp", date}})};
    report(MV::K_UMTS_SEL_RESEL_INFO, r);
  }
  {  // UMTS neighbours: three lists into myUMTS, not myGSM.
    KCellularWcdmaNbrCellMeas r;
    r.setTimestamp(1700000015000);
    // Ec/N0 comes before RSCP in this helper, while `utraNbr`, used for the LTE report, takes them
    // the other way round. In the second call 12 is therefore the Ec/N0 and -5 the RSCP; only RSCP
    // is signed in this record.
    r.addMeasUtraResult(utraResult(10700, 1, 301, 30, 30));
    r.addMeasUtraResult(utraResult(10712, 1, 17, 12, -5));
    // The template argument picks the record type, because two element types share these fields.
    // It has to match what the add method takes: this one here, and `RuvErrcNbrGeranMeas` in the
    // LTE report.
    r.addMeasGsmResult(geranCell<GsmCellMeasResult>(62, 37, 40));
    r.addMeasGsmResult(geranCell<GsmCellMeasResult>(81, 12, 3));
    r.addMeasLteResult(lteResult(1300, 371, 3, 50, 20));
    r.addMeasLteResult(lteResult(6300, 12, 20, 44, -4));
    const Dictionary utra1{{"uarfcn", u32(10700)},
                           {"band", u32(1)},
                           {"psc", u32(301)},
                           {"ecno", u32(30)},
                           {"rscp", i32(30)}};
    const Dictionary utra2{{"uarfcn", u32(10712)},
                           {"band", u32(1)},
                           {"psc", u32(17)},
                           {"ecno", u32(12)},
                           {"rscp", i32(-5)}};
    const Dictionary gera1{{"arfcn", u32(62)}, {"bsic", u32(37)}, {"rxlev", u32(40)}};
    const Dictionary gera2{{"arfcn", u32(81)}, {"bsic", u32(12)}, {"rxlev", u32(3)}};
    const Dictionary lte1{{"earfcn", u32(1300)},
                          {"phy_cell_id", u32(371)},
                          {"eutra_band", u32(3)},
                          {"rsrp", i32(50)},
                          {"rsrq", i32(20)}};
    const Dictionary lte2{{"earfcn", u32(6300)},
                          {"phy_cell_id", u32(12)},
                          {"eutra_band", u32(20)},
                          {"rsrp", i32(44)},
                          {"rsrq", i32(-4)}};
    const Value date = txt("2023-11-14 22:13:35 UTC");
    expected[S::UMTSNbrMeas] = Dictionary{{"timestamp", date},
                                          {"meas_utra_result", list({utra1, utra2})},
                                          {"meas_gsm_result", list({gera1, gera2})},
                                          {"meas_lte_result", list({lte1, lte2})}};
    // The formulas match those of the GSM report but the key names differ. A negative raw value
    // goes through the same shift: -5 - 116 is -121. Ec/N0 of 12 gives 6 - 24.5 = -18.5.
    expected.umts.utraNbrMeas = {
        with(utra1, {{"rscp", i64(-86)}, {"ecno", f32(-9.5f)}, {"timestamp", date}}),
        with(utra2, {{"rscp", i64(-121)}, {"ecno", f32(-18.5f)}, {"timestamp", date}})};
    // The raw 3 gives 3 - 110 = -107, near the bottom of the scale. The GSM report's rows stay in
    // `expected.gsm`, so the hub must still hold those next to these.
    expected.umts.geraNbrMeas = {with(gera1, {{"rxlev", i64(-70)}, {"timestamp", date}}),
                                 with(gera2, {{"rxlev", i64(-107)}, {"timestamp", date}})};
    // The second cell has a negative raw RSRQ: -4 / 2 - 19.5 is -21.5. It is stored as a signed
    // number, unlike the unsigned RSRQ of the GSM report's LTE neighbours, and has to keep its
    // sign through the conversion.
    expected.umts.eUtraNbrMeas = {
        with(lte1, {{"rsrp", i64(-90)}, {"rsrq", f32(-9.5f)}, {"timestamp", date}}),
        with(lte2, {{"rsrp", i64(-96)}, {"rsrq", f32(-21.5f)}, {"timestamp", date}})};
    report(MV::K_UMTS_NCELL_MEAS, r);
  }
  {
    KCellularWcdmaRrcConnectionState r;
    r.setTimestamp(1700000016000);
    r.setState(7);
    r.setEstablishmentCause(0);
    r.setReleaseCause(4);
    // All three numbers become names. The establishment cause is 0, which has a name of its own,
    // so a zero must not be taken for a missing cause.
    expected[S::UMTSRRCState] = Dictionary{{"timestamp", txt("2023-11-14 22:13:36 UTC")},
                                           {"state", txt("KWCDMA_RRC_CONN_STATE_CELL_DCH")},
                                           {"establishment_cause", txt("KRRC_EST_ORIG_CONV_CALL")},
                                           {"release_cause", txt("KRRC_REL_NORMAL_EVENT")}};
    report(MV::K_UMTS_RRC_STATE, r);
  }
  {
    KCellularWcdmaRrcConfiguration r;
    r.setTimestamp(1700000017000);
    r.setDrxCycleLengthMs(640);
    r.setIsMimoConfigured(false);
    r.setIsDcConfigured(true);
    // The two flags have opposite values so that exchanging them would be seen, and the false one
    // must be present in the store rather than left out.
    expected[S::UMTSRRCConfig] = Dictionary{{"timestamp", txt("2023-11-14 22:13:37 UTC")},
                                            {"drx_cycle_length_ms", u32(640)},
                                            {"is_mimo_configured", boolean(false)},
                                            {"is_dc_configured", boolean(true)}};
    report(MV::K_UMTS_RRC_CONFIG, r);
  }
  {
    KCellularLteTxPower r;
    r.setTimestamp(1700000018000);
    r.addTxPowerInfo(txPower(8, 23, 1));
    r.addTxPowerInfo(txPower(-40, -3, 6));
    const Dictionary p1{
        {"pucch_tx_power", i32(8)}, {"pusch_tx_power", i32(23)}, {"subframe_index", u32(1)}};
    const Dictionary p2{
        {"pucch_tx_power", i32(-40)}, {"pusch_tx_power", i32(-3)}, {"subframe_index", u32(6)}};
    const Value date = txt("2023-11-14 22:13:38 UTC");
    expected[S::LTETxPower] = Dictionary{{"timestamp", date}, {"tx_power_info", list({p1, p2})}};
    // These rows belong to `lte` and leave the UMTS rows of five reports earlier in place. Again
    // only the date is added, and -40 passes through without any lower limit being applied.
    expected.lte.TxPower = {with(p1, {{"timestamp", date}}), with(p2, {{"timestamp", date}})};
    report(MV::K_LTE_TX_POWER, r);
  }
  {  // Component carriers: no post-processing, so the bandwidths are not halved.
    KCellularLteComponentCarrierInfo r;
    r.setTimestamp(1700000019000);
    r.setPccEarfcn(1300);
    r.setScc0Earfcn(6300);
    r.setScc1Earfcn(3050);
    r.setPccBandwidth(100);
    r.setScc0Bandwidth(50);
    r.setScc1Bandwidth(75);
    // The raw 100 stays an unsigned 100 here, where the LTE serving cell turns the same number
    // into a signed 50. The three carriers have different channels and bandwidths, so a mix-up
    // between them is visible.
    expected[S::LTECompCarr] = Dictionary{{"timestamp", txt("2023-11-14 22:13:39 UTC")},
                                          {"pcc_earfcn", u32(1300)},
                                          {"scc0_earfcn", u32(6300)},
                                          {"scc1_earfcn", u32(3050)},
                                          {"pcc_bandwidth", u32(100)},
                                          {"scc0_bandwidth", u32(50)},
                                          {"scc1_bandwidth", u32(75)}};
    report(MV::K_LTE_COMPCARR_INFO, r);
  }
  {  // LTE selection/reselection: the store keeps the number, the parameters get date text.
    KCellularLteSelReselCellInfo r;
    r.setTimestamp(1700000020000);
    r.addMultiBandInfo(1);
    r.addMultiBandInfo(3);
    r.addMultiBandInfo(7);
    r.setImsEmergencySupport(1);
    r.setAcBarringForEmergency(0);
    r.setMoSignallingAcBarringFactor(95);
    r.setMoSignallingAcBarringTime(4);
    r.setMoSignallingAcBarringForSpecialAc(0);
    r.setMoDataAcBarringFactor(80);
    r.setMoDataAcBarringTime(8);
    r.setMoDataAcBarringForSpecialAc(2);
    r.setQRxLevMin(-64);
    r.setQQualMin(-18);
    r.setQHyst(4);
    r.setSNonIntraSearchP(8);
    r.setSNonIntraSearchQ(4);
    r.setSIntraSearchP(31);
    r.setSIntraSearchQ(10);
    r.setThreshServingLowP(6);
    r.setThreshServingLowQ(2);
    r.setPriorityOperatingFreq(5);
    // The values are literals, so the lambda captures nothing. Both neighbours differ in every
    // field, including the frame type, whose 0 becomes "FDD" and whose 1 becomes "TDD" in the
    // store and in the rows alike.
    r.addNbrEutra(element<NbrEutra>([](auto& e) {
      e.setEarfcn(6300);
      e.setQRxlevMin(-62);
      e.setQQualMin(-20);
      e.setQOffset(-2);
      e.setPmax(23);
      e.setDlBw(50);
      e.setThresXHighP(10);
      e.setThresXLowP(4);
      e.setThresXHighQ(8);
      e.setThresXLowQ(2);
      e.setPriority(6);
      e.setFrameType(0);
      e.setBand(20);
    }));
    r.addNbrEutra(element<NbrEutra>([](auto& e) {
      e.setEarfcn(38000);
      e.setQRxlevMin(-60);
      e.setQQualMin(-18);
      e.setQOffset(3);
      e.setPmax(20);
      e.setDlBw(100);
      e.setThresXHighP(12);
      e.setThresXLowP(6);
      e.setThresXHighQ(9);
      e.setThresXLowQ(3);
      e.setPriority(7);
      e.setFrameType(1);
      e.setBand(38);
    }));
    const Dictionary nbr1{
        {"earfcn", u32(6300)},      {"Q_rxlev_min", i32(-62)}, {"Q_qual_min", i32(-20)},
        {"Q_offset", i32(-2)},      {"Pmax", i32(23)},         {"dl_bw", u32(50)},
        {"Thres_X_highP", u32(10)}, {"Thres_X_lowP", u32(4)},  {"Thres_X_highQ", u32(8)},
        {"Thres_X_lowQ", u32(2)},   {"priority", u32(6)},      {"frame_type", txt("FDD")},
        {"band", u32(20)}};
    const Dictionary nbr2{
        {"earfcn", u32(38000)},     {"Q_rxlev_min", i32(-60)}, {"Q_qual_min", i32(-18)},
        {"Q_offset", i32(3)},       {"Pmax", i32(20)},         {"dl_bw", u32(100)},
        {"Thres_X_highP", u32(12)}, {"Thres_X_lowP", u32(6)},  {"Thres_X_highQ", u32(9)},
        {"Thres_X_lowQ", u32(3)},   {"priority", u32(7)},      {"frame_type", txt("TDD")},
        {"band", u32(38)}};
    // The parameters are written once because the store and the aggregate share them unchanged;
    // what differs is added through `with`. The timestamp is left out on purpose, as each side
    // needs it in a different form. The band list is already text here, so it is text on both
    // sides.
    const Dictionary parameters{{"ims_emergency_support", u32(1)},
                                {"ac_barring_for_emergency", u32(0)},
                                {"mo_signalling_ac_barring_factor", u32(95)},
                                {"mo_signalling_ac_barring_time", u32(4)},
                                {"mo_signalling_ac_barring_for_special_ac", u32(0)},
                                {"mo_data_ac_barring_factor", u32(80)},
                                {"mo_data_ac_barring_time", u32(8)},
                                {"mo_data_ac_barring_for_special_ac", u32(2)},
                                {"QRxLevMin", i32(-64)},
                                {"QQualMin", i32(-18)},
                                {"Q_hyst", u32(4)},
                                {"S_non_intra_search_P", u32(8)},
                                {"S_non_intra_search_Q", u32(4)},
                                {"S_intra_search_P", u32(31)},
                                {"S_intra_search_Q", u32(10)},
                                {"Thresh_serving_lowP", u32(6)},
                                {"Thresh_serving_lowQ", u32(2)},
                                {"priority_operating_freq", u32(5)},
                                {"multi_band_info", txt("[1, 3, 7]")}};
    const Value date = txt("2023-11-14 22:13:40 UTC");
    // The store adds the number 1700000020000 and the neighbour list to the shared parameters.
    // Putting the date text here instead would be a mismatch, as this metric, like the RSRP one,
    // keeps the number in its store.
    expected[S::LTESelResel] =
        with(parameters, {{"timestamp", u64(1700000020000)}, {"nbr_eutra", list({nbr1, nbr2})}});
    // Here the same parameters get the date as text and no "nbr_eutra" entry, because the
    // neighbours go to `EutraNbrs` as separate rows. The two neighbour rows carry that same date.
    expected.lte.SelReselCellInfo = with(parameters, {{"timestamp", date}});
    expected.lte.EutraNbrs = {with(nbr1, {{"timestamp", date}}), with(nbr2, {{"timestamp", date}})};
    report(MV::K_LTE_SEL_RESEL_INFO, r);
  }
  {
    KCellularLteNbrEutraCellMeas r;
    r.setTimestamp(1700000021000);
    r.addMeasNbrEutra(eutraNbr(1300, 372, 3, 45, -3));
    // Both cells share channel and band and differ in cell identity and levels, so neighbours on
    // one channel must remain two rows and not be merged. The first RSRQ is negative and the
    // second positive.
    r.addMeasNbrEutra(eutraNbr(1300, 12, 3, 60, 25));
    const Dictionary m1{{"nbr_earfcn", u32(1300)},
                        {"nbr_phys_cell_id", u32(372)},
                        {"freq_band_ind", u32(3)},
                        {"nbr_rsrp", i32(45)},
                        {"nbr_rsrq", i32(-3)}};
    const Dictionary m2{{"nbr_earfcn", u32(1300)},
                        {"nbr_phys_cell_id", u32(12)},
                        {"freq_band_ind", u32(3)},
                        {"nbr_rsrp", i32(60)},
                        {"nbr_rsrq", i32(25)}};
    const Value date = txt("2023-11-14 22:13:41 UTC");
    expected[S::LTEIntraRatMeas] =
        Dictionary{{"timestamp", date}, {"meas_nbr_eutra", list({m1, m2})}};
    // RSRP is raw - 140, so 45 gives -95 and 60 gives -80. RSRQ is raw / 2 - 19.5: -3 gives -1.5 -
    // 19.5 = -21.0, where integer halving would give -20.5 from -1, and 25 gives 12.5 - 19.5 =
    // -7.0.
    expected.lte.EutraNbrsMeas = {
        with(m1, {{"nbr_rsrp", i64(-95)}, {"nbr_rsrq", f32(-21.0f)}, {"timestamp", date}}),
        with(m2, {{"nbr_rsrp", i64(-80)}, {"nbr_rsrq", f32(-7.0f)}, {"timestamp", date}})};
    report(MV::K_LTE_INTRARAT_MEAS, r);
  }
  {
    KCellularLteNbrInterRatCellMeas r;
    r.setTimestamp(1700000022000);
    // RSCP comes before Ec/N0 in this helper, the reverse of `utraResult`. Swapping -10 and 30
    // would still compile, since a negative literal converts silently to the unsigned parameter.
    r.addMeasNbrUtra(utraNbr(10700, 301, -10, 30));
    r.addMeasNbrUtra(utraNbr(2950, 44, 28, 9));
    r.addMeasNbrGeran(geranCell<RuvErrcNbrGeranMeas>(62, 37, 40));
    r.addMeasNbrGeran(geranCell<RuvErrcNbrGeranMeas>(70, 12, 0));
    const Dictionary utra1{
        {"uarfcn", u32(10700)}, {"psc", u32(301)}, {"rscp", i32(-10)}, {"ecno", u32(30)}};
    const Dictionary utra2{
        {"uarfcn", u32(2950)}, {"psc", u32(44)}, {"rscp", i32(28)}, {"ecno", u32(9)}};
    const Dictionary gera1{{"arfcn", u32(62)}, {"bsic", u32(37)}, {"rxlev", u32(40)}};
    const Dictionary gera2{{"arfcn", u32(70)}, {"bsic", u32(12)}, {"rxlev", u32(0)}};
    const Value date = txt("2023-11-14 22:13:42 UTC");
    expected[S::LTEInterRatMeas] = Dictionary{{"timestamp", date},
                                              {"meas_nbr_utra", list({utra1, utra2})},
                                              {"meas_nbr_geran", list({gera1, gera2})}};
    // RSCP again loses 116, so -10 gives -126 and 28 gives -88. The odd Ec/N0 of 9 gives 4.5 -
    // 24.5 = -20.0, a whole number that must nevertheless be a float.
    expected.lte.UtraNbrsMeas = {
        with(utra1, {{"rscp", i64(-126)}, {"ecno", f32(-9.5f)}, {"timestamp", date}}),
        with(utra2, {{"rscp", i64(-88)}, {"ecno", f32(-20.0f)}, {"timestamp", date}})};
    // A raw level of 0 is a valid reading and becomes 0 - 110 = -110. Treating zero as absent
    // would leave the row with an unconverted or missing level.
    expected.lte.GeraNbrsMeas = {with(gera1, {{"rxlev", i64(-70)}, {"timestamp", date}}),
                                 with(gera2, {{"rxlev", i64(-110)}, {"timestamp", date}})};
    report(MV::K_LTE_INTERRAT_MEAS, r);
  }
  {  // Carrier aggregation: levels divided by 100, toward zero for the integers.
    KCellularLteCarrierAggregationStatus r;
    r.setTimestamp(1700000023000);
    r.addSccList(element<SecondaryComponentCarrier>([](auto& e) {
      e.setIndex(1);
      e.setState(2);
      e.setPci(12);
      e.setDlEarfcn(6300);
      e.setDlRfBand(20);
      e.setDlBandwidth(50);
      e.setHasUplink(false);
      e.setUlEarfcn(24300);
      e.setUlRfBand(20);
      e.setUlBandwidth(50);
      // The last digits are chosen to expose the rounding: -9050 and -6599 are not multiples of
      // 100, so truncation and rounding down give different results in the row.
      e.setRsrp(-9050);
      e.setRsrq(-1050);
      e.setSnr(120);
      e.setRssi(-6599);
    }));
    r.addSccList(element<SecondaryComponentCarrier>([](auto& e) {
      e.setIndex(2);
      e.setState(1);
      e.setPci(400);
      e.setDlEarfcn(3050);
      e.setDlRfBand(7);
      e.setDlBandwidth(100);
      // This carrier reports an uplink but none of its three uplink details are set. The expected
      // element has no such keys either: an unset field is left out, not shown as zero. The flag
      // and the details are thus independent of each other.
      e.setHasUplink(true);
      e.setRsrp(-11099);
      e.setRsrq(-1234);
      e.setSnr(-35);
      e.setRssi(-7001);
    }));
    // The store keeps the levels undivided, -9050 and not -90. The carrier's state is the one
    // number turned into a name, and the name is also what the aggregate row carries.
    const Dictionary scc1{{"index", u32(1)},
                          {"state", txt("SCC_STATE_ACTIVATED")},
                          {"pci", u32(12)},
                          {"dl_earfcn", u32(6300)},
                          {"dl_rf_band", u32(20)},
                          {"dl_bandwidth", u32(50)},
                          {"has_uplink", boolean(false)},
                          {"ul_earfcn", u32(24300)},
                          {"ul_rf_band", u32(20)},
                          {"ul_bandwidth", u32(50)},
                          {"rsrp", i32(-9050)},
                          {"rsrq", i32(-1050)},
                          {"snr", i32(120)},
                          {"rssi", i32(-6599)}};
    const Dictionary scc2{{"index", u32(2)},
                          {"state", txt("SCC_STATE_CONFIGURED_DEACTIVATED")},
                          {"pci", u32(400)},
                          {"dl_earfcn", u32(3050)},
                          {"dl_rf_band", u32(7)},
                          {"dl_bandwidth", u32(100)},
                          {"has_uplink", boolean(true)},
                          {"rsrp", i32(-11099)},
                          {"rsrq", i32(-1234)},
                          {"snr", i32(-35)},
                          {"rssi", i32(-7001)}};
    const Value date = txt("2023-11-14 22:13:43 UTC");
    expected[S::LTECAStatus] = Dictionary{{"timestamp", date}, {"scc_list", list({scc1, scc2})}};
    // Division by 100 drops the fraction toward zero for RSRP and RSSI: -9050 gives -90, -6599
    // gives -65 rather than -66, and -11099 gives -110. RSRQ is divided as a float, so -1050 gives
    // -10.5 and -1234 gives the float nearest to -12.34. SNR is left alone and stays 120 and -35.
    expected.lte.CAStatusList = {
        with(scc1,
             {{"timestamp", date}, {"rsrp", i64(-90)}, {"rsrq", f32(-10.5f)}, {"rssi", i64(-65)}}),
        with(scc2, {{"timestamp", date},
                    {"rsrp", i64(-110)},
                    {"rsrq", f32(-12.34f)},
                    {"rssi", i64(-70)}})};
    report(MV::K_LTE_CA_STATUS, r);
  }
  {  // MM common information: its lists stay lists in the store.
    const auto home = bytes({0x62, 0xF2, 0x20});
    const auto equivalent = bytes({0x62, 0xF2, 0x10});
    const auto roaming = bytes({0x62, 0xF2, 0x30});
    const auto imsi = bytes({0x08, 0x29, 0x26, 0x02, 0x10, 0x32, 0x54, 0x76, 0x98});
    KCellularMmCommonInfo r;
    r.setTimestamp(1700000024000);
    r.setImsi(imsi);
    // The braced list holds copies of the two byte strings, and each lambda runs within its own
    // pass of the loop, so the reference to `plmn` is valid when it is read. The order of the list
    // is the order expected in the store.
    for (const auto& plmn : {home, equivalent}) {
      r.addEplmnList(element<Plmn>([&](auto& e) { e.setEncodedPlmn(plmn); }));
    }
    for (const std::uint32_t lac : {100u, 101u}) {
      r.addRoamingFlaiList(element<KCellularLocationAreaId>([&](auto& e) {
        e.setEncodedPlmn(roaming);
        e.setLac(lac);
      }));
    }
    // This list has a single entry and must still be a list of one element, not the bare element.
    // Its key is "tac", whereas the location areas above use "lac" for theirs.
    r.addRoamingFtaiList(element<KCellularTrackingAreaId>([&](auto& e) {
      e.setEncodedPlmn(roaming);
      e.setTac(7001);
    }));
    for (const std::uint32_t tac : {4099u, 4100u}) {
      r.addRegProvFtaiList(element<KCellularTrackingAreaId>([&](auto& e) {
        e.setEncodedPlmn(home);
        e.setTac(tac);
      }));
    }
    // Only the store changes. `entriesOf` also covers the MMCommonInfo and IMSI fields of LTE, and
    // since this block leaves both alone, the report must leave them as they were although it
    // carries an IMSI.
    expected[S::CellularMMCommonInfo] =
        Dictionary{{"timestamp", txt("2023-11-14 22:13:44 UTC")},
                   {"imsi", Value(imsi)},
                   {"eplmn_list", list({Dictionary{{"encoded_plmn", Value(home)}},
                                        Dictionary{{"encoded_plmn", Value(equivalent)}}})},
                   {"roaming_flai_list",
                    list({Dictionary{{"encoded_plmn", Value(roaming)}, {"lac", u32(100)}},
                          Dictionary{{"encoded_plmn", Value(roaming)}, {"lac", u32(101)}}})},
                   {"roaming_ftai_list",
                    list({Dictionary{{"encoded_plmn", Value(roaming)}, {"tac", u32(7001)}}})},
                   {"reg_prov_ftai_list",
                    list({Dictionary{{"encoded_plmn", Value(home)}, {"tac", u32(4099)}},
                          Dictionary{{"encoded_plmn", Value(home)}, {"tac", u32(4100)}}})}};
    report(MV::K_CELLULAR_MM_INFO, r);
  }
  {
    const auto plmn = bytes({0x62, 0xF2, 0x20});
    KCellularMmContext r;
    r.setTimestamp(1700000025000);
    r.setRegStatus(0);
    r.setUpdateStatus(1);
    r.setLai(element<KCellularLocationAreaId>([&](auto& e) {
      e.setEncodedPlmn(plmn);
      e.setLac(4660);
    }));
    // The number is above 2147483647, the largest signed 32-bit value, so it would turn negative
    // if it passed through a signed type. The expected kind is unsigned, and the same holds for
    // the packet identity in the next block.
    r.setTmsi(3735928559u);
    r.setT3212DurS(3600);
    r.setProcFailureCause(5);
    r.setRejectCause(22);
    r.setIsCombinedProc(true);
    // A single nested record becomes a dictionary inside the store's dictionary, not text and not
    // a list of one. Zero is again a named value, as registration status 0 gives the
    // normal-service text.
    expected[S::MMContext] =
        Dictionary{{"timestamp", txt("2023-11-14 22:13:45 UTC")},
                   {"reg_status", txt("KREG_STATUS_NORMAL_SERVICE")},
                   {"update_status", txt("STATUS_UPDATED")},
                   {"lai", Value(Dictionary{{"encoded_plmn", Value(plmn)}, {"lac", u32(4660)}})},
                   {"tmsi", u32(3735928559u)},
                   {"t3212_dur_s", u32(3600)},
                   {"proc_failure_cause", txt("KNAS_MM_PROC_FAILURE_CAUSE_T3210_EXPIRY")},
                   {"reject_cause", txt("KNAS_MM_REJ_CAUSE_CONGESTION")},
                   {"is_combined_proc", boolean(true)}};
    report(MV::K_CELLULAR_MM_CTXT, r);
  }
  {
    const auto plmn = bytes({0x62, 0xF2, 0x20});
    KCellularGmmContext r;
    r.setTimestamp(1700000026000);
    r.setRegStatus(2);
    r.setUpdateStatus(1);
    r.setRai(element<RoutingAreaId>([&](auto& e) {
      e.setEncodedPlmn(plmn);
      e.setLac(4660);
      e.setRac(5);
    }));
    r.setPTmsi(3221225473u);
    r.setT3312DurS(3240);
    r.setProcFailureCause(2);
    r.setRejectCause(1);  // a number the table does not name
    r.setRegProc(2);
    // Names depend on the record as well as on the number: update status 1 means updated in the
    // previous block but not updated here. A number without a name does not drop the field; it
    // becomes text that still shows the number.
    expected[S::GMMContext] = Dictionary{
        {"timestamp", txt("2023-11-14 22:13:46 UTC")},
        {"reg_status", txt("KREG_STATUS_LIMITED_SERVICE")},
        {"update_status", txt("GPRS_STATUS_NOT_UPDATED")},
        {"rai",
         Value(Dictionary{{"encoded_plmn", Value(plmn)}, {"lac", u32(4660)}, {"rac", u32(5)}})},
        {"p_tmsi", u32(3221225473u)},
        {"t3312_dur_s", u32(3240)},
        {"proc_failure_cause", txt("KNAS_MM_PROC_FAILURE_CAUSE_ACCESS_BARRED")},
        {"reject_cause", txt("(unknown: 1)")},
        {"reg_proc", txt("KNAS_MM_REG_PROC_ROUTING_AREA_UPDATE")}};
    report(MV::K_CELLULAR_GMM_CTXT, r);
  }
  {  // EMM context: GUTI and tracking areas become their text forms.
    KCellularEmmContext r;
    r.setTimestamp(1700000027000);
    r.setRegStatus(0);
    r.setUpdateStatus(0);
    r.setUeOpMode(2);
    r.addTaiList(element<KCellularTrackingAreaId>([](auto& e) {
      // The area codes are passed as temporaries, so these lambdas need no captures. The two areas
      // differ in one byte of the network code, which has to be visible in the text expected
      // below.
      e.setEncodedPlmn(bytes({0x62, 0xF2, 0x20}));
      e.setTac(4099);
    }));
    r.addTaiList(element<KCellularTrackingAreaId>([](auto& e) {
      e.setEncodedPlmn(bytes({0x62, 0xF2, 0x10}));
      e.setTac(4100);
    }));
    r.setGuti(element<Guti>([](auto& e) {
      e.setMmegi(32769);
      e.setMmec(1);
      e.setMTmsi(7);
    }));
    r.setRejectCause(12);
    r.setRegProc(4);
    r.setT3412DurS(3240);
    r.setIsImsVoiceSupported(true);
    r.setIsEmergBearerSupported(false);
    // The nested values are compared as plain text, so spacing, key order and the lower-case hex
    // in angle brackets all count. The numbers inside carry no kind tag, unlike those `describe`
    // writes. Raw string literals spare escaping the quotes, and their outer parentheses are not
    // part of the text.
    expected[S::LTEEMMContext] = Dictionary{
        {"timestamp", txt("2023-11-14 22:13:47 UTC")},
        {"reg_status", txt("KREG_STATUS_NORMAL_SERVICE")},
        {"update_status", txt("EPS_STATUS_UPDATED")},
        {"ue_op_mode", txt("EPS_UE_OP_MODE_CSPS_MODE_1")},
        {"tai_list",
         txt(R"([["encoded_plmn": <62f220>, "tac": 4099], ["encoded_plmn": <62f210>, "tac": 4100]])")},
        {"guti", txt(R"(["mmegi": 32769, "mmec": 1, "m_tmsi": 7])")},
        {"reject_cause", txt("EMM_CAUSE_TRACKING_AREA_NOT_ALLOWED")},
        {"reg_proc", txt("EMM_PROC_TAU")},
        {"t3412_dur_s", u32(3240)},
        {"is_ims_voice_supported", boolean(true)},
        {"is_emerg_bearer_supported", boolean(false)}};
    report(MV::K_LTE_EMM_CTXT, r);
  }
  {  // Active bearers: the rows carry the store's date text.
    const auto ipv4 = bytes({10, 45, 3, 7});
    const auto dns = bytes({8, 8, 8, 8});
    const auto dns6 = bytes({0x20, 0x01, 0x48, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x88});
    const auto ipv6 = bytes({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2A});
    KCellularActivatedBearerContexts r;
    r.setTimestamp(1700000028000);
    r.setBearerContextCount(2);
    r.addBearerContexts(element<BearerContext>([&](auto& e) {
      e.setCid(1);
      e.setNsapi(5);
      e.setApn(platform::Text("internet"));
      e.setPdpType(2);
      e.setPdpAddr(ipv4);
      e.setPrimaryDnsType(0);
      e.setPrimaryDnsAddr(dns);
      e.setSecondaryDnsType(1);
      e.setSecondaryDnsAddr(dns6);
      e.setIsAddrIratMobile(true);
    }));
    // This bearer sets no DNS fields, so its dictionary has no DNS keys, while the first bearer
    // has four. The expected element must leave them out rather than hold empty bytes or a type of
    // 0, since 0 already names IPv4.
    r.addBearerContexts(element<BearerContext>([&](auto& e) {
      e.setCid(2);
      e.setNsapi(6);
      e.setApn(platform::Text("ims"));
      e.setPdpType(1);
      e.setPdpAddr(ipv6);
      e.setIsAddrIratMobile(false);
    }));
    // The same naming serves the bearer's own type and both DNS types, and the first bearer uses
    // 2, 0 and 1 to cover the three names. Addresses stay bytes and are not formatted, whether
    // they have 4 or 16 bytes.
    const Dictionary internet{{"cid", u32(1)},
                              {"nsapi", u32(5)},
                              {"apn", txt("internet")},
                              {"pdp_type", txt("PDP_TYPE_IPv4v6")},
                              {"pdp_addr", Value(ipv4)},
                              {"primary_dns_type", txt("PDP_TYPE_IPv4")},
                              {"primary_dns_addr", Value(dns)},
                              {"secondary_dns_type", txt("PDP_TYPE_IPv6")},
                              {"secondary_dns_addr", Value(dns6)},
                              {"is_addr_irat_mobile", boolean(true)}};
    const Dictionary ims{{"cid", u32(2)},           {"nsapi", u32(6)},
                         {"apn", txt("ims")},       {"pdp_type", txt("PDP_TYPE_IPv6")},
                         {"pdp_addr", Value(ipv6)}, {"is_addr_irat_mobile", boolean(false)}};
    const Value date = txt("2023-11-14 22:13:48 UTC");
    // The count is a field of the record and is passed through as sent; it is set by hand to agree
    // with the two bearers added above. It stays in the store and is not copied into the rows.
    expected[S::CellularActiveBearer] = Dictionary{{"timestamp", date},
                                                   {"bearer_context_count", u32(2)},
                                                   {"bearer_contexts", list({internet, ims})}};
    // These rows go to `common` next to the SIM files of the first report, which must still be
    // there at the end of the sequence. Unlike those, they do carry the date, so the two fields of
    // `common` follow different rules.
    expected.common.activeBearer = {with(internet, {{"timestamp", date}}),
                                    with(ims, {{"timestamp", date}})};
    report(MV::K_CELLULAR_ACTIVE_BEARER, r);
  }
}

}  // namespace scenario
