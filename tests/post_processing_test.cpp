// The decoder's post-processing of every metric kind that has one, end to end: each event goes
// from the baseband service through the wrapper's queue and the main queue to the hub, with
// payloads encoded by the records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "metric_events.h"
#include "metrics/metric_decoder.h"
#include "metrics/metric_validator.h"
#include "platform/services/bexa_client.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"
#include "platform/services/log.h"
#include "records/records.h"

using metrics::aggregateField;
using metrics::RowListField;
using platform::Dictionary;
using platform::List;
using platform::Value;

namespace {

// The expected texts hold only because SetUp switches the process to UTC before any timestamp is
// converted.
constexpr const char* kDate1 = "1970-01-01 00:00:01 UTC";  // 1000 ms
constexpr const char* kDate2 = "1970-01-01 00:00:02 UTC";  // 2000 ms

// The hub is one shared object for the whole process, so whatever a test leaves in it is visible
// to the next one until SetUp clears it.
std::shared_ptr<MetricValidator> hub() { return MetricValidator::sharedInstance(); }

// Lets a record be built and filled within one expression, such as a table entry. The fill
// function gets the record by reference before anyone else holds the pointer.
template <typename Record, typename Fill>
std::shared_ptr<Record> make(Fill fill) {
  auto record = std::make_shared<Record>();
  fill(*record);
  return record;
}

std::vector<std::string> linesOf(const std::string& text) {
  // A closing newline adds no empty last line, and empty text gives no lines at all, so expected
  // vectors list just the printed lines.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sends one metric event through the baseband service, lets it pass the wrapper's queue and the
// main queue, and answers the lines the hub printed for it.
std::vector<std::string> deliver(std::int64_t id, const WireCodable& record) {
  testing::internal::CaptureStdout();
  // The result is kept and checked only after the capture has ended, so a failure message is not
  // swallowed by the captured output.
  const bool passed =
      sendThroughService(ipcMetricEvent(id, platform::IpcValue::data(encode(record))));
  const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
  EXPECT_TRUE(passed);
  // The emptiness test comes first because back() on an empty vector is undefined. These are
  // non-fatal checks since the fatal kind cannot be used in a function that returns a value;
  // callers therefore still get the lines after a failure.
  EXPECT_FALSE(lines.empty() || lines.back() != "Received Valid Metric")
      << ::testing::PrintToString(lines);
  return lines;
}

// Upper-case digits without prefix or padding: 0x3CD302 gives "Metric ID in Hex = 3CD302". The
// cast matches the argument type that %llX requires.
std::string idLine(std::int64_t id) {
  return "Metric ID in Hex = " + platform::formatf("%llX", static_cast<unsigned long long>(id));
}

// The dictionary form of a record whose store converts its timestamp (1000 ms).
Dictionary withDate(const WireCodable& record, const char* date = kDate1) {
  Dictionary d = record.dictionaryRepresentation();
  d.set("timestamp", Value::text(date));
  return d;
}

// A row: an element's dictionary form with the entries that the post-processing sets.
Row rowOf(const WireCodable& element,
          std::initializer_list<std::pair<std::string_view, Value>> set) {
  // Starts from the raw entries, then overwrites the converted ones and adds new ones. A GSM
  // neighbour with rxlev 40, for instance, ends up with its arfcn unchanged, rxlev -70 and a
  // timestamp that the element itself does not have.
  Row row = element.dictionaryRepresentation();
  for (const auto& [key, value] : set) row.set(key, value);
  return row;
}

// Keys come out in iteration order, which lets a test pin the order of entries as well as their
// values.
std::vector<std::string> keysOf(const Dictionary& d) {
  std::vector<std::string> keys;
  for (const auto& e : d) keys.emplace_back(e.key.view());
  return keys;
}

// Answers a reference into the hub, so its contents change with later deliveries. A test that
// compares before and after has to copy the rows first.
const RowList& rowsOf(RowListField field) { return field(*hub()); }

// Every test starts from a fresh hub state: default aggregates and no stores.
class PostProcessing : public ::testing::Test {
 protected:
  // The time zone is set before any delivery because timestamps are turned into date text on the
  // way to the hub. The aggregates go back to their defaults and each store is emptied, walking
  // the enumeration by index up to kMetricStoreCount.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    MetricValidator& h = *hub();
    h.setMyLTE(LTE{});
    h.setMyUMTS(UMTS{});
    h.setMyGSM(GSM{});
    h.setMyCommon(Common{});
    for (std::size_t i = 0; i < kMetricStoreCount; ++i)
      h.store(static_cast<MetricStore>(i)).reset();
  }
};

// Elements shared by several reports.
auto txPower(std::int32_t pucch, std::uint32_t subframe) {
  // The two powers always differ by 3, so a mix-up of the two fields would show: -3 goes with 0,
  // and 5 goes with 8. Neither is a converted level, so rows carry them as they are.
  return make<TxPowerInfo>([&](TxPowerInfo& e) {
    e.setPucchTxPower(pucch);
    e.setPuschTxPower(pucch + 3);
    e.setSubframeIndex(subframe);
  });
}
auto gsmNeighbour() {
  // The raw level 40 is expected as -70 in the rows, while the store keeps 40.
  return make<GsmNcellMeas>([](GsmNcellMeas& e) {
    e.setArfcn(10);
    e.setRxlev(40);
  });
}
auto umtsNeighbour() {
  // Both levels are 30 on purpose: the rows expect -86 for cpich_rscp and -9.5 for cpich_ecn0, so
  // applying one field's conversion to the other cannot go unnoticed.
  return make<UmtsNcellMeas>([](UmtsNcellMeas& e) {
    e.setCpichSc(300);
    e.setCpichRscp(30);
    e.setCpichEcn0(30);
  });
}
auto lteNeighbour() {
  // Expected in the rows as rsrp -90 and rsrq -9.5, with the cell ID untouched.
  return make<LteNcellMeas>([](LteNcellMeas& e) {
    e.setPhysicalCellId(7);
    e.setRsrp(50);
    e.setRsrq(20);
  });
}
auto utraResult() {
  // Same raw levels as umtsNeighbour(), but under the keys rscp and ecno, so the conversion has to
  // be applied under this element's own names too.
  return make<UtraCellMeasResult>([](UtraCellMeasResult& e) {
    e.setUarfcn(10700);
    e.setEcno(30);
    e.setRscp(30);
  });
}
auto gsmResult() {
  return make<GsmCellMeasResult>([](GsmCellMeasResult& e) {
    e.setArfcn(20);
    e.setRxlev(40);
  });
}
auto lteResult() {
  return make<LteCellMeasResult>([](LteCellMeasResult& e) {
    e.setEarfcn(1850);
    e.setRsrp(50);
    e.setRsrq(20);
  });
}
auto lteUtra() {
  // A separate record type from utraResult() with the same levels, because the LTE inter-RAT
  // report carries its own element types; the expected converted values are the same.
  return make<RuvErrcNbrUtraMeas>([](RuvErrcNbrUtraMeas& e) {
    e.setUarfcn(10700);
    e.setRscp(30);
    e.setEcno(30);
  });
}
auto lteGeran() {
  return make<RuvErrcNbrGeranMeas>([](RuvErrcNbrGeranMeas& e) {
    e.setArfcn(20);
    e.setRxlev(40);
  });
}
auto eutraPriority() {
  // Holds no signal level, so its row differs from the element only by the timestamp.
  return make<EutraFreqInfo>([](EutraFreqInfo& e) {
    e.setEarfcn(1850);
    e.setPrio(3);
  });
}

// With all set to false, only the GSM list is filled and the other two are left out of the record.
// The timestamp parameter lets a test tell rows of an earlier report from those of a later one.
std::shared_ptr<KCellularGsmGrrEventMeasCr> gsmReport(std::uint64_t timestamp, bool all) {
  return make<KCellularGsmGrrEventMeasCr>([&](KCellularGsmGrrEventMeasCr& r) {
    r.setTimestamp(timestamp);
    r.addGsmNcellMeas(gsmNeighbour());
    if (!all) return;
    r.addUmtsNcellMeas(umtsNeighbour());
    r.addLteNcellMeas(lteNeighbour());
  });
}
std::shared_ptr<KCellularWcdmaNbrCellMeas> umtsReport(std::uint64_t timestamp, bool all) {
  return make<KCellularWcdmaNbrCellMeas>([&](KCellularWcdmaNbrCellMeas& r) {
    r.setTimestamp(timestamp);
    r.addMeasUtraResult(utraResult());
    if (!all) return;
    r.addMeasGsmResult(gsmResult());
    r.addMeasLteResult(lteResult());
  });
}
// The short form drops the GERAN list and keeps the UTRA one.
std::shared_ptr<KCellularLteNbrInterRatCellMeas> interRatReport(std::uint64_t timestamp, bool all) {
  return make<KCellularLteNbrInterRatCellMeas>([&](KCellularLteNbrInterRatCellMeas& r) {
    r.setTimestamp(timestamp);
    r.addMeasNbrUtra(lteUtra());
    if (all) r.addMeasNbrGeran(lteGeran());
  });
}
// The short form carries only the EUTRA priorities, so the UTRA and GSM lists are the ones whose
// earlier rows must survive.
std::shared_ptr<KCellularWcdmaSelReselCellInfo> umtsSelResel(std::uint64_t timestamp, bool all) {
  return make<KCellularWcdmaSelReselCellInfo>([&](KCellularWcdmaSelReselCellInfo& r) {
    r.setTimestamp(timestamp);
    r.addEutraPrioInfo(eutraPriority());
    if (!all) return;
    r.addUtraPrioInfo(make<UtraFreqInfo>([](UtraFreqInfo& e) {
      e.setUarfcn(10700);
      e.setPrio(2);
    }));
    r.addGsmPrioInfo(make<GsmFreqInfo>([](GsmFreqInfo& e) {
      e.setArfcn(20);
      e.setPrio(1);
    }));
  });
}
// The short form has no neighbour list at all but still sets a parameter, so the parameters can be
// seen to follow a record that rebuilds no rows.
std::shared_ptr<KCellularLteSelReselCellInfo> lteSelResel(std::uint64_t timestamp, bool all) {
  return make<KCellularLteSelReselCellInfo>([&](KCellularLteSelReselCellInfo& r) {
    r.setTimestamp(timestamp);
    r.setQRxLevMin(-64);
    if (all) {
      r.addNbrEutra(make<NbrEutra>([](NbrEutra& e) {
        e.setEarfcn(1850);
        e.setDlBw(50);
      }));
    }
  });
}

}  // namespace

TEST_F(PostProcessing, ListsBecomeConvertedRowsWhileTheStoreKeepsTheRecord) {
  // The values are picked to expose rounding: -6599 divided toward zero is -65, where rounding
  // down would give -66, and -9050 gives -90. The rsrq keeps its fraction, -1050 becoming -10.5.
  const auto carrier = make<SecondaryComponentCarrier>([](SecondaryComponentCarrier& e) {
    e.setIndex(1);
    e.setState(2);
    e.setRsrp(-9050);
    e.setRsrq(-1050);
    e.setSnr(120);
    e.setRssi(-6599);
  });
  const auto intraRat = make<RuvErrcNbrEutraMeas>([](RuvErrcNbrEutraMeas& e) {
    e.setNbrEarfcn(1850);
    e.setNbrPhysCellId(7);
    e.setNbrRsrp(50);
    e.setNbrRsrq(20);
  });
  // One file has content and the other has none, so the second row must simply lack that entry.
  const auto file1 = make<ElementaryFile>([](ElementaryFile& e) {
    e.setEfId(0x6F07);
    e.setContent(platform::bytesOf({0x08, 0x29}));
  });
  const auto file2 = make<ElementaryFile>([](ElementaryFile& e) { e.setEfId(0x2FE2); });
  const auto bearer1 = make<BearerContext>([](BearerContext& e) {
    e.setCid(1);
    e.setApn(platform::Text("ims"));
  });
  const auto bearer2 = make<BearerContext>([](BearerContext& e) { e.setCid(2); });
  const auto date = Value::text(kDate1);

  // The id selects the post-processing, store names the place of the decoded record and target the
  // row list to compare. A report with several lists appears once per list, since a case checks a
  // single target.
  struct Case {
    const char* name;
    std::int64_t id;
    std::shared_ptr<const WireCodable> record;
    MetricStore store;
    RowListField target;
    RowList rows;
  };
  const Case cases[] = {
      {"LTE transmit power",
       0x3CD302,
       make<KCellularLteTxPower>([&](KCellularLteTxPower& r) {
         r.setTimestamp(1000);
         // Two elements with different values, so the comparison also fixes that rows follow the
         // order of the report's list.
         r.addTxPowerInfo(txPower(-3, 2));
         r.addTxPowerInfo(txPower(5, 3));
       }),
       MetricStore::LTETxPower,
       &aggregateField<&LTE::TxPower>,
       {rowOf(*txPower(-3, 2), {{"timestamp", date}}),
        rowOf(*txPower(5, 3), {{"timestamp", date}})}},
      {"LTE intra-RAT neighbours",
       0x3CD30F,
       make<KCellularLteNbrEutraCellMeas>([&](KCellularLteNbrEutraCellMeas& r) {
         r.setTimestamp(1000);
         r.addMeasNbrEutra(intraRat);
       }),
       MetricStore::LTEIntraRatMeas,
       &aggregateField<&LTE::EutraNbrsMeas>,
       {rowOf(
           *intraRat,
           {{"nbr_rsrp", Value::i64(-90)}, {"nbr_rsrq", Value::f32(-9.5f)}, {"timestamp", date}})}},
      {"LTE UTRA neighbours",
       0x3CD310,
       interRatReport(1000, true),
       MetricStore::LTEInterRatMeas,
       &aggregateField<&LTE::UtraNbrsMeas>,
       {rowOf(*lteUtra(),
              {{"rscp", Value::i64(-86)}, {"ecno", Value::f32(-9.5f)}, {"timestamp", date}})}},
      {"LTE GERAN neighbours",
       0x3CD310,
       interRatReport(1000, true),
       MetricStore::LTEInterRatMeas,
       &aggregateField<&LTE::GeraNbrsMeas>,
       {rowOf(*lteGeran(), {{"rxlev", Value::i64(-70)}, {"timestamp", date}})}},
      // Levels in hundredths, divided toward zero; the SNR stays raw.
      {"carrier aggregation",
       0x3CD313,
       make<KCellularLteCarrierAggregationStatus>([&](KCellularLteCarrierAggregationStatus& r) {
         r.setTimestamp(1000);
         r.addSccList(carrier);
       }),
       MetricStore::LTECAStatus,
       &aggregateField<&LTE::CAStatusList>,
       {rowOf(*carrier, {{"rsrp", Value::i64(-90)},
                         {"rsrq", Value::f32(-10.5f)},
                         {"rssi", Value::i64(-65)},
                         {"snr", Value::i32(120)},
                         {"timestamp", date}})}},
      {"SIM files, without timestamps",
       0x3C0013,
       make<KCellularSimCardFiles>([&](KCellularSimCardFiles& r) {
         // The report itself has a timestamp, and its store gets the date text, yet the expected
         // rows are the plain elements.
         r.setTimestamp(1000);
         r.addEfList(file1);
         r.addEfList(file2);
       }),
       MetricStore::SIMFileInfo,
       &aggregateField<&Common::simContents>,
       {file1->dictionaryRepresentation(), file2->dictionaryRepresentation()}},
      {"GSM report, GSM neighbours",
       0x3CD009,
       gsmReport(1000, true),
       MetricStore::GSMNbrMeas,
       &aggregateField<&GSM::geraNbrMeas>,
       {rowOf(*gsmNeighbour(), {{"rxlev", Value::i64(-70)}, {"timestamp", date}})}},
      {"GSM report, UMTS neighbours",
       0x3CD009,
       gsmReport(1000, true),
       MetricStore::GSMNbrMeas,
       &aggregateField<&GSM::utraNbrMeas>,
       {rowOf(*umtsNeighbour(), {{"cpich_rscp", Value::i64(-86)},
                                 {"cpich_ecn0", Value::f32(-9.5f)},
                                 {"timestamp", date}})}},
      {"GSM report, LTE neighbours",
       0x3CD009,
       gsmReport(1000, true),
       MetricStore::GSMNbrMeas,
       &aggregateField<&GSM::eUtraNbrMeas>,
       {rowOf(*lteNeighbour(),
              {{"rsrp", Value::i64(-90)}, {"rsrq", Value::f32(-9.5f)}, {"timestamp", date}})}},
      {"UMTS transmit power",
       0x3CD103,
       make<KCellularWcdmaTxPower>(
           [&](KCellularWcdmaTxPower& r) {
             r.setTimestamp(1000);
             r.addTxPowerInfo(txPower(12, 0));
           }),
       MetricStore::UMTSTxPower,
       &aggregateField<&UMTS::TxPower>,
       {rowOf(*txPower(12, 0), {{"timestamp", date}})}},
      {"UMTS report, UTRA results",
       0x3CD105,
       umtsReport(1000, true),
       MetricStore::UMTSNbrMeas,
       &aggregateField<&UMTS::utraNbrMeas>,
       {rowOf(*utraResult(),
              {{"rscp", Value::i64(-86)}, {"ecno", Value::f32(-9.5f)}, {"timestamp", date}})}},
      {"UMTS report, GSM results",
       0x3CD105,
       umtsReport(1000, true),
       MetricStore::UMTSNbrMeas,
       &aggregateField<&UMTS::geraNbrMeas>,
       {rowOf(*gsmResult(), {{"rxlev", Value::i64(-70)}, {"timestamp", date}})}},
      {"UMTS report, LTE results",
       0x3CD105,
       umtsReport(1000, true),
       MetricStore::UMTSNbrMeas,
       &aggregateField<&UMTS::eUtraNbrMeas>,
       {rowOf(*lteResult(),
              {{"rsrp", Value::i64(-90)}, {"rsrq", Value::f32(-9.5f)}, {"timestamp", date}})}},
      // The count stays in the store; it is not checked against the rows.
      {"active bearers",
       0x3CD50D,
       make<KCellularActivatedBearerContexts>([&](KCellularActivatedBearerContexts& r) {
         r.setTimestamp(1000);
         // Set to 5 with only two bearers added, so a row count taken from this field instead of
         // the list would fail.
         r.setBearerContextCount(5);
         r.addBearerContexts(bearer1);
         r.addBearerContexts(bearer2);
       }),
       MetricStore::CellularActiveBearer,
       &aggregateField<&Common::activeBearer>,
       {rowOf(*bearer1, {{"timestamp", date}}), rowOf(*bearer2, {{"timestamp", date}})}},
  };
  // The hub is not reset between cases, and the same report is delivered again for each of its
  // lists. The rows must still match exactly, which shows that a delivery replaces a list rather
  // than appending to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deliver(c.id, *c.record);
    EXPECT_EQ(rowsOf(c.target), c.rows);
    // Only the timestamp differs from what was sent. A conversion applied to the record instead of
    // to the rows would be caught here.
    EXPECT_EQ(hub()->store(c.store), withDate(*c.record));  // raw levels
  }
}

// Halving is integer division: 100 becomes 50, 15 becomes 7 and 1 becomes 0. Unlike the neighbour
// levels, the halved value goes into the store as well, and it is expected as a signed 32-bit
// value. A bandwidth that the record lacks stays out of both the label and the store instead of
// turning into 0.
TEST_F(PostProcessing, ServingCellBandwidthsAreHalvedBeforeTheLabelLine) {
  struct Case {
    std::optional<std::uint32_t> dl, ul;
    const char* label;
    Dictionary stored;
  };
  const Case cases[] = {
      {100,
       15,
       R"(Current Serving Cell Info is ["timestamp": "1970-01-01 00:00:01 UTC", "phy_cell_id": 3, "dl_bw": 50, "ul_bw": 7])",
       {{"timestamp", Value::text(kDate1)},
        {"phy_cell_id", Value::u32(3)},
        {"dl_bw", Value::i32(50)},
        {"ul_bw", Value::i32(7)}}},
      {std::nullopt,
       1,
       R"(Current Serving Cell Info is ["timestamp": "1970-01-01 00:00:01 UTC", "phy_cell_id": 3, "ul_bw": 0])",
       {{"timestamp", Value::text(kDate1)},
        {"phy_cell_id", Value::u32(3)},
        {"ul_bw", Value::i32(0)}}},
  };
  for (const Case& c : cases) {
    // A fresh record per case. The second one has no downlink bandwidth, so the 50 stored by the
    // first must be gone afterwards.
    KCellularLteScellInfo cell;
    cell.setTimestamp(1000);
    cell.setPhyCellId(3);
    if (c.dl) cell.setDlBw(*c.dl);
    if (c.ul) cell.setUlBw(*c.ul);
    EXPECT_EQ(deliver(0x3C40C2, cell),
              (std::vector<std::string>{idLine(0x3C40C2), c.label, "Received Valid Metric"}));
    // The label line and the store have to agree, because the halving and the date conversion both
    // come before the line is printed.
    EXPECT_EQ(hub()->myLTESCellInfoDict(), c.stored);
  }
}

TEST_F(PostProcessing, SinrRowsGetDateTextWhileTheStoreKeepsTheNumber) {
  // The second SINR is optional so that a row can be checked for not gaining an entry that its
  // sample lacks.
  const auto sample = [](std::uint32_t cell, std::int32_t rsrp, std::int32_t sinr0,
                         std::optional<std::int32_t> sinr1) {
    return make<RsrpRsrqSinr>([=](RsrpRsrqSinr& e) {
      e.setPhyCellId(cell);
      e.setRsrp0(rsrp);
      e.setSinr0(sinr0);
      if (sinr1) e.setSinr1(*sinr1);
    });
  };
  // Runs once with a timestamp and once without. In the second pass the rows must have no
  // timestamp entry at all, neither an empty text nor the date left from the first pass.
  for (const std::optional<std::uint64_t> timestamp :
       {std::optional<std::uint64_t>(1000), std::optional<std::uint64_t>()}) {
    SCOPED_TRACE(timestamp ? "with timestamp" : "without timestamp");
    KCellularLteRsrpRsrqSinr report;
    if (timestamp) report.setTimestamp(*timestamp);
    report.setNumSamples(2);
    // The averages are sent along but turn up in no row; only the two instantaneous samples do.
    report.setAvgValues(sample(1, -95, 20, 20));
    report.addInstValues(sample(1, -100, 25, -4));
    report.addInstValues(sample(2, -110, 7, std::nullopt));
    const std::vector<std::string> lines = deliver(0x3C4F6A, report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "Received RSRP RSRQ SINR is : " + report.dictionaryRepresentation().textForm());

    // SINR values are halved into floats: 25 becomes 12.5, -4 becomes -2 and 7 becomes 3.5, while
    // rsrp0 keeps its value. Halves are exact in binary floating point, so comparing for equality
    // is fine.
    RowList rows{rowOf(*sample(1, -100, 25, -4),
                       {{"sinr0", Value::f32(12.5f)}, {"sinr1", Value::f32(-2.0f)}}),
                 rowOf(*sample(2, -110, 7, std::nullopt), {{"sinr0", Value::f32(3.5f)}})};
    if (timestamp) {
      for (Row& row : rows) row.set("timestamp", Value::text(kDate1));
    }
    EXPECT_EQ(hub()->myLTE().RsrpRsrqSinr, rows);
    // Compared with the plain dictionary form and not with withDate(), since this store keeps the
    // timestamp as a number.
    EXPECT_EQ(hub()->myLTERsrpRsrqSinrDict(), report.dictionaryRepresentation());
  }
}

// The mode belongs to the report, not to its receivers, so the post-processing has to copy it into
// every row. An absent mode must leave the key out, which is different from writing false.
TEST_F(PostProcessing, UmtsReceiverRowsCarryTheReportsConnectedMode) {
  const auto receiver = [](std::int32_t rssi) {
    return make<RxInfo>([=](RxInfo& e) {
      e.setRssi(rssi);
      e.setRsrpRange(4);
    });
  };
  // True, false and absent in turn; testing the value where its presence is meant would make the
  // last two look alike.
  for (const std::optional<bool> connected :
       {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    SCOPED_TRACE(connected ? (*connected ? "true" : "false") : "absent");
    KCellularWcdmaScellMeasurement report;
    report.setTimestamp(1000);
    if (connected) report.setConnectedMode(*connected);
    report.addRxInfo(receiver(-70));
    report.addRxInfo(receiver(-80));
    deliver(0x3CD102, report);

    const RowList& rows = hub()->myUMTS().rXInfo;
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      // The expected row is built from the same receiver that was sent. rssi stays at -70 or -80,
      // because these values are not converted.
      Row expected = rowOf(*receiver(j == 0 ? -70 : -80), {{"timestamp", Value::text(kDate1)}});
      if (connected) expected.set("connected_mode", Value::boolean(*connected));
      EXPECT_EQ(rows[j], expected);
    }
    EXPECT_EQ(hub()->myUMTSCellMeasDict(), withDate(report));
  }
}

TEST_F(PostProcessing, SelectionReselectionPrintsBandTextThenRefreshesParametersAndRows) {
  // The neighbour's row is expected to equal this element plus a timestamp, with q_rxlev and
  // bandwidth values unchanged.
  const auto lteNbr = make<NbrEutra>([](NbrEutra& e) {
    e.setEarfcn(1850);
    e.setQRxlevMin(-60);
    e.setDlBw(50);  // not halved: only the serving cell's are
    e.setFrameType(1);
  });
  // Builds the LTE record with an optional timestamp and any number of bands. With no bands, the
  // list is never touched, and the band text is still expected to be "[]".
  const auto lteRecord = [&](std::optional<std::uint64_t> timestamp,
                             std::vector<std::uint32_t> bands) {
    return make<KCellularLteSelReselCellInfo>([&](KCellularLteSelReselCellInfo& r) {
      if (timestamp) r.setTimestamp(*timestamp);
      for (std::uint32_t band : bands) r.addMultiBandInfo(band);
      r.setQRxLevMin(-64);
      r.setPriorityOperatingFreq(5);
      r.addNbrEutra(lteNbr);
    });
  };
  const auto utra = make<UtraFreqInfo>([](UtraFreqInfo& e) {
    e.setUarfcn(10700);
    e.setPrio(2);
  });
  const auto gsm = make<GsmFreqInfo>([](GsmFreqInfo& e) {
    e.setArfcn(20);
    e.setPrio(1);
  });
  // The duplex mode 1 set here is expected as the text "TDD" in the refreshed parameters, while
  // the store keeps the number.
  const auto umtsRecord = [&](std::optional<std::uint64_t> timestamp,
                              std::vector<std::uint32_t> bands) {
    return make<KCellularWcdmaSelReselCellInfo>([&](KCellularWcdmaSelReselCellInfo& r) {
      if (timestamp) r.setTimestamp(*timestamp);
      r.setHsdpaCapable(1);
      r.setDuplexMode(1);
      for (std::uint32_t band : bands) r.addMultiBandInfo(band);
      r.setSRxlev(-5);
      r.addEutraPrioInfo(eutraPriority());
      r.addUtraPrioInfo(utra);
      r.addGsmPrioInfo(gsm);
    });
  };
  // The template with the values the record sets; every other key reads "".
  const auto parameters = [](Dictionary base,
                             std::initializer_list<std::pair<std::string_view, Value>> set) {
    for (const auto& [key, value] : set) base.set(key, value);
    return base;
  };

  // The flag labelBeforeTimestampStep tells the two kinds apart: for LTE the label line shows the
  // timestamp as sent, for UMTS it shows the date text. expectedParameters is the complete
  // dictionary, including the keys that read "".
  struct Case {
    const char* name;
    std::int64_t id;
    std::shared_ptr<const WireCodable> record;
    bool labelBeforeTimestampStep;
    const char* bandText;
    MetricStore store;
    metrics::ParameterField parameters;
    Dictionary expectedParameters;
    std::vector<std::pair<RowListField, std::shared_ptr<const WireCodable>>> rows;
  };
  const Value none = Value::text("");
  // Both kinds run with and without a timestamp. The LTE case that has one comes first, so the
  // next case also shows that its date does not linger in the parameters.
  const Case cases[] = {
      {"LTE, no bands",
       0x3CD30E,
       lteRecord(1000, {}),
       true,
       "[]",
       MetricStore::LTESelResel,
       &aggregateField<&LTE::SelReselCellInfo>,
       parameters(lteSelReselTemplate(), {{"timestamp", Value::text(kDate1)},
                                          {"multi_band_info", Value::text("[]")},
                                          {"QRxLevMin", Value::i32(-64)},
                                          {"priority_operating_freq", Value::u32(5)}}),
       {{&aggregateField<&LTE::EutraNbrs>, lteNbr}}},
      {"LTE, no timestamp",
       0x3CD30E,
       lteRecord(std::nullopt, {1, 3}),
       true,
       "[1, 3]",
       MetricStore::LTESelResel,
       &aggregateField<&LTE::SelReselCellInfo>,
       parameters(lteSelReselTemplate(), {{"multi_band_info", Value::text("[1, 3]")},
                                          {"QRxLevMin", Value::i32(-64)},
                                          {"priority_operating_freq", Value::u32(5)}}),
       {{&aggregateField<&LTE::EutraNbrs>, lteNbr}}},
      {"UMTS, no timestamp",
       0x3CD104,
       umtsRecord(std::nullopt, {1, 8}),
       false,
       "[1, 8]",
       MetricStore::UMTSSelResel,
       &aggregateField<&UMTS::SelReselCellInfo>,
       parameters(umtsSelReselTemplate(), {{"hsdpa_capable", Value::u32(1)},
                                           {"duplex_mode", Value::text("TDD")},
                                           {"multi_band_info", Value::text("[1, 8]")},
                                           {"s_rxlev", Value::i32(-5)}}),
       {{&aggregateField<&UMTS::eUtraNbrs>, eutraPriority()},
        {&aggregateField<&UMTS::utraNbrs>, utra},
        {&aggregateField<&UMTS::geraNbrs>, gsm}}},
      {"UMTS, no bands",
       0x3CD104,
       umtsRecord(1000, {}),
       false,
       "[]",
       MetricStore::UMTSSelResel,
       &aggregateField<&UMTS::SelReselCellInfo>,
       parameters(umtsSelReselTemplate(), {{"timestamp", Value::text(kDate1)},
                                           {"hsdpa_capable", Value::u32(1)},
                                           {"duplex_mode", Value::text("TDD")},
                                           {"multi_band_info", Value::text("[]")},
                                           {"s_rxlev", Value::i32(-5)}}),
       {{&aggregateField<&UMTS::eUtraNbrs>, eutraPriority()},
        {&aggregateField<&UMTS::utraNbrs>, utra},
        {&aggregateField<&UMTS::geraNbrs>, gsm}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dictionary decoded = c.record->dictionaryRepresentation();
    // The label line still shows the bands as a list.
    const Dictionary labelled = decoded.contains("timestamp") && !c.labelBeforeTimestampStep
                                    ? withDate(*c.record)
                                    : decoded;
    // Built from the record's own text form, so a change in key order shows up in the label line.
    const std::string label =
        c.id == 0x3CD30E ? "Received LTE Cell Resel Info is " : "Received UMTS Cell Resel Info is ";
    EXPECT_EQ(deliver(c.id, *c.record),
              (std::vector<std::string>{idLine(c.id), label + labelled.textForm(), c.bandText,
                                        "Received Valid Metric"}));

    // The store is the labelled form with the bands replaced by text. For LTE with a timestamp
    // this means that the store still holds the number 1000 while the parameters hold the date;
    // for UMTS both hold the date.
    Dictionary stored = labelled;
    stored.set("multi_band_info", Value::text(c.bandText));
    EXPECT_EQ(hub()->store(c.store), stored);

    const Dictionary& refreshed = c.parameters(*hub());
    EXPECT_EQ(refreshed, c.expectedParameters);
    // Checks the keys by themselves, in order: the refresh must keep the template's layout and add
    // no key that the record happens to carry.
    EXPECT_EQ(keysOf(refreshed), keysOf(c.expectedParameters));
    // Every row takes the refreshed parameters' time: date text, or "" without a timestamp.
    const Value rowTime = *c.expectedParameters.find("timestamp");
    // The lookup above can be dereferenced because the expected parameters start from a template
    // that has a timestamp key, even when the record has none.
    for (const auto& [target, element] : c.rows) {
      EXPECT_EQ(rowsOf(target), (RowList{rowOf(*element, {{"timestamp", rowTime}})}));
    }
  }
  // A parameter that the latest record lacks reads "" again.
  KCellularLteSelReselCellInfo bare;
  // An empty record after cases that set values: QRxLevMin was -64 after the LTE cases and must
  // not survive the refresh.
  deliver(0x3CD30E, bare);
  EXPECT_EQ(*hub()->myLTE().SelReselCellInfo.find("QRxLevMin"), none);
}

// A list that a report does not carry is left as it was, date included, instead of being cleared
// or stamped anew. Each case delivers the partial report to untouched lists, then the full one,
// then the partial one again.
TEST_F(PostProcessing, AReportWithoutAListKeepsItsEarlierRows) {
  struct Case {
    const char* name;
    std::int64_t id;
    std::shared_ptr<const WireCodable> full;     // every list, at 1000 ms
    std::shared_ptr<const WireCodable> partial;  // some lists, at 2000 ms
    std::vector<RowListField> rebuilt;           // the lists that the partial report carries
    std::vector<RowListField> kept;
  };
  // The kept lists of one case are not filled by any case before it, which the placeholder check
  // in the loop needs because the hub is not reset in between. A new case has to respect this too.
  const Case cases[] = {
      {"GSM neighbours only",
       0x3CD009,
       gsmReport(1000, true),
       gsmReport(2000, false),
       {&aggregateField<&GSM::geraNbrMeas>},
       {&aggregateField<&GSM::utraNbrMeas>, &aggregateField<&GSM::eUtraNbrMeas>}},
      {"UMTS neighbours, UTRA only",
       0x3CD105,
       umtsReport(1000, true),
       umtsReport(2000, false),
       {&aggregateField<&UMTS::utraNbrMeas>},
       {&aggregateField<&UMTS::geraNbrMeas>, &aggregateField<&UMTS::eUtraNbrMeas>}},
      {"LTE inter-RAT, UTRA only",
       0x3CD310,
       interRatReport(1000, true),
       interRatReport(2000, false),
       {&aggregateField<&LTE::UtraNbrsMeas>},
       {&aggregateField<&LTE::GeraNbrsMeas>}},
      {"UMTS priorities, EUTRA only",
       0x3CD104,
       umtsSelResel(1000, true),
       umtsSelResel(2000, false),
       {&aggregateField<&UMTS::eUtraNbrs>},
       {&aggregateField<&UMTS::utraNbrs>, &aggregateField<&UMTS::geraNbrs>}},
      {"LTE sel/resel without neighbours",
       0x3CD30E,
       lteSelResel(1000, true),
       lteSelResel(2000, false),
       {},
       {&aggregateField<&LTE::EutraNbrs>}},
  };
  // An empty list answers false, so rows that were wrongly cleared cannot pass merely because
  // there was nothing to compare. The null test has to come before the dereference.
  const auto stampedWith = [](const RowList& rows, const char* date) {
    for (const Row& row : rows) {
      if (row.find("timestamp") == nullptr || *row.find("timestamp") != Value::text(date)) {
        return false;
      }
    }
    return !rows.empty();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deliver(c.id, *c.partial);
    // Before any full report the lists still hold their default placeholder rows, so a partial
    // report must not replace even those with an empty list.
    for (RowListField field : c.kept) EXPECT_EQ(rowsOf(field), placeholderRows());
    deliver(c.id, *c.full);
    std::vector<RowList> earlier;
    for (RowListField field : c.kept) {
      EXPECT_TRUE(stampedWith(rowsOf(field), kDate1));
      // Stores a copy, because rowsOf() answers a reference that would show the state after the
      // next delivery and make the comparison below meaningless.
      earlier.push_back(rowsOf(field));
    }
    // The same partial report as at the start, now stamped 2000 ms against the 1000 ms of the full
    // one, so the date alone shows which lists were rebuilt.
    deliver(c.id, *c.partial);
    for (RowListField field : c.rebuilt) EXPECT_TRUE(stampedWith(rowsOf(field), kDate2));
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(rowsOf(c.kept[i]), earlier[i]);
  }
  // The parameters follow every record, whatever lists it carries.
  EXPECT_EQ(*hub()->myLTE().SelReselCellInfo.find("timestamp"), Value::text(kDate2));
}

TEST_F(PostProcessing, BearerLabelLineShowsMillisecondsBeforeTheStoreGetsDateText) {
  KCellularActivatedBearerContexts report;
  report.setTimestamp(1000);
  report.setBearerContextCount(1);
  report.addBearerContexts(make<BearerContext>([](BearerContext& e) { e.setCid(3); }));
  // The line shows the timestamp as 1000 and the bearer without one: it is printed before the date
  // conversion and before the rows are built.
  EXPECT_EQ(
      deliver(0x3CD50D, report),
      (std::vector<std::string>{
          idLine(0x3CD50D),
          R"(Received Bearer Context Info is ["timestamp": 1000, "bearer_context_count": 1, "bearer_contexts": [["cid": 3]]])",
          "Received Valid Metric"}));
  EXPECT_EQ(*hub()->myCellularActiveBearerDict()->find("timestamp"), Value::text(kDate1));
  // The row gets its date text after the element's own entries.
  EXPECT_EQ(hub()->myCommon().activeBearer,
            (RowList{Row{{"cid", Value::u32(3)}, {"timestamp", Value::text(kDate1)}}}));
}

// Nested values are flattened into their text form in the store, the tracking areas as one text
// for the whole list. The label line comes after that step and after the date conversion, unlike
// the bearer line, so it shows the final contents.
TEST_F(PostProcessing, EmmContextShowsGutiAndTrackingAreasAsText) {
  KCellularEmmContext context;
  context.setTimestamp(1000);
  context.setT3412DurS(54);
  context.addTaiList(make<KCellularTrackingAreaId>([](KCellularTrackingAreaId& e) {
    // Bytes print as lower-case hex in angle brackets, here <13f021>.
    e.setEncodedPlmn(platform::bytesOf({0x13, 0xF0, 0x21}));
    e.setTac(5);
  }));
  // Has no PLMN, so its text must be just ["tac": 6], without an empty entry.
  context.addTaiList(
      make<KCellularTrackingAreaId>([](KCellularTrackingAreaId& e) { e.setTac(6); }));
  context.setGuti(make<Guti>([](Guti& g) {
    g.setMmegi(32769);
    g.setMmec(1);
    g.setMTmsi(7);
  }));
  const std::vector<std::string> lines = deliver(0x3CD50C, context);
  const MetricStoreValue& store = hub()->myLTEEMMContextDict();
  // Fatal, because the store is dereferenced below and an empty one must stop the test here.
  ASSERT_TRUE(store.has_value());
  // Setting a key that already exists replaces its value, so the two nested entries become text
  // while the remaining ones stay as decoded.
  Dictionary expected = withDate(context);
  expected.set("tai_list", Value::text(R"([["encoded_plmn": <13f021>, "tac": 5], ["tac": 6]])"));
  expected.set("guti", Value::text(R"(["mmegi": 32769, "mmec": 1, "m_tmsi": 7])"));
  EXPECT_EQ(*store, expected);
  // Printed at the end, so the line shows both texts.
  EXPECT_EQ(lines, (std::vector<std::string>{idLine(0x3CD50C),
                                             "Received EMM Context is " + expected.textForm(),
                                             "Received Valid Metric"}));

  // Without tracking areas and GUTI the store must not gain empty texts for them, nor keep those
  // of the previous context.
  KCellularEmmContext bare;
  bare.setTimestamp(1000);
  bare.setT3412DurS(54);
  deliver(0x3CD50C, bare);
  EXPECT_EQ(hub()->myLTEEMMContextDict(), withDate(bare));
}

// These metrics have a store but feed no aggregate. Their records still get the timestamp
// conversion, so that step does not depend on a metric having post-processing of its own.
TEST_F(PostProcessing, IdsWithoutPostProcessingChangeOnlyTheirStore) {
  KCellularGsmCsRfMeasurement rf;
  rf.setTimestamp(1000);
  const std::int32_t powers[] = {20, 22};
  rf.setCsTxPwrs(powers, 2);
  KCellularMmCommonInfo common;
  common.setTimestamp(1000);
  common.addEplmnList(std::make_shared<Plmn>());
  KCellularWcdmaRrcConnectionState rrc;
  rrc.setTimestamp(1000);
  rrc.setState(7);
  // Holds plain pointers to the records above, which live until the end of the test.
  const std::pair<std::int64_t, const WireCodable*> events[] = {
      {0x3CD003, &rf}, {0x3CD509, &common}, {0x3CD112, &rrc}};
  for (const auto& [id, record] : events) {
    deliver(id, *record);
    // The store is looked up through the decoder's own route for the id, so the expectation
    // follows the routing table and does not repeat it here.
    EXPECT_EQ(hub()->store(metrics::routeFor(id)->store), withDate(*record));
  }
  // SetUp put these same defaults in place, so equality after all three deliveries means that none
  // of them touched an aggregate.
  EXPECT_EQ(hub()->myLTE(), LTE{});
  EXPECT_EQ(hub()->myUMTS(), UMTS{});
  EXPECT_EQ(hub()->myGSM(), GSM{});
  EXPECT_EQ(hub()->myCommon(), Common{});
}
