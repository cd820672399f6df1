// The LTE reports: the serving cell and the connection to it, its measurements, the neighbours
// it measures, reselection parameters, secondary carriers and transmit power.
#include <algorithm>
#include <vector>

#include "simulator/report_building.h"

namespace simulator {
namespace {

constexpr Technology kLte = Technology::Lte;

// Reads the serving cell as an LTE cell, so it may run only while LTE serves, as its table row
// says. That goes for the builders below that use the serving cell too.
platform::Bytes lteScellInfo(const ReportContext& c) {
  const Cell& s = c.drive.servingCell();
  const Carrier& carrier = c.drive.carrierOf(kLte, s);
  KCellularLteScellInfo r;
  r.setTimestamp(c.timeMs);
  r.setPhyCellId(s.code);
  r.setDlFreq(carrier.channel);
  r.setUlFreq(uplinkChannel(carrier));
  // In half resource blocks, which the viewer halves for display.
  r.setDlBw(2 * carrier.resourceBlocks);
  // The uplink is as wide as the downlink: 50 resource blocks go out as 100 in both fields.
  r.setUlBw(2 * carrier.resourceBlocks);
  r.setCellId(s.cellID);
  r.setFreqBandInd(carrier.band);
  r.setTrackingAreaCode(s.area);
  r.setNumMncDigits(kMncDigits);
  r.setSelPlmnMcc(kMcc);
  r.setSelPlmnMnc(kMnc);
  // Subframe assignments exist only where uplink and downlink share a channel; an FDD cell leaves
  // both fields unset.
  if (carrier.tdd) {
    r.setTddSfAssignment(2);
    r.setTddSsfPatterns(7);
  }
  return encoded(r);
}

// Sent whatever serves: while another technology does, LTE's RRC reports that it has none.
platform::Bytes lteRrcState(const ReportContext& c) {
  // Uses LTE's own connection record and not the serving cell, which may belong to UMTS or GSM
  // when this is sent.
  const Connection& rrc = c.drive.rrcOf(kLte);
  KCellularLteRrcState r;
  r.setTimestamp(c.timeMs);
  r.setState(rrc.state);
  r.setPrevState(rrc.previous);
  r.setPrevStateDurMs(rrc.previousDurationMs);
  r.setCause(rrc.cause);
  return encoded(r);
}

platform::Bytes lteCdrxConfig(const ReportContext& c) {
  const bool connected = c.drive.lteConnected();
  KCellularLteCdrxConfig r;
  r.setTimestamp(c.timeMs);
  // This status, the one below and the RRC state show whether the cycle applies; the timers are
  // the same in idle and connected mode.
  r.setCellStatus(connected ? 1 : 0);
  r.setOnDurationMs(10);
  r.setDrxInactivityMs(100);
  r.setDrxRetxTimerMs(8);
  r.setLongDrxCycleMs(320);
  r.setShortDrxCycleMs(40);
  r.setDrxShortCycleNum(2);
  r.setRrcState(c.drive.rrcOf(kLte).state);
  r.setCdrxConfigStatus(connected ? 1 : 0);
  // The limit is -100 dBm: -999 gives mode 4, -1000 gives mode 3. The cell's own level is
  // compared, so measurement noise cannot flip the mode between two reports.
  r.setTransmissionMode(c.drive.servingCell().level > -1000 ? 4 : 3);
  return encoded(r);
}

// The hub does not handle radio link failures: a report with its time only.
platform::Bytes lteRadioLinkFailure(const ReportContext& c) {
  WireWriter writer;
  // Written by hand as field 1, with no record class behind it. The field number is the second
  // argument.
  writer.writeUInt64(c.timeMs, 1);
  return writer.bytes();
}

std::shared_ptr<RsrpRsrqSinr> rsrpRsrqSinr(const Cell& s, Random& noise) {
  auto e = std::make_shared<RsrpRsrqSinr>();
  // One reading per antenna, each with its own noise. The signal-to-noise ratios below are derived
  // from the matching level, so a weaker antenna also tends to show a lower ratio.
  const Reading first = readingOf(kLte, s, noise), second = readingOf(kLte, s, noise);
  e->setPhyCellId(s.code);
  // The bounds are whole dBm, so the conversion from tenths comes first.
  e->setRsrp0(std::clamp(dB(first.level), -140, -44));
  e->setRsrp1(std::clamp(dB(second.level), -140, -44));
  e->setRsrq0(dB(first.quality));
  e->setRsrq1(dB(second.quality));
  e->setSinr0(reported(kSinrScale, sinrOf(first.level, noise)));
  e->setSinr1(reported(kSinrScale, sinrOf(second.level, noise)));
  return e;
}

platform::Bytes lteRsrpRsrqSinr(const ReportContext& c) {
  // Five samples of 200 ms make the 1000 ms duration, which is also the one second set as a
  // literal below; change them together.
  constexpr std::uint32_t kSamples = 5, kSamplePeriodMs = 200;
  const Cell& s = c.drive.servingCell();
  KCellularLteRsrpRsrqSinr r;
  r.setTimestamp(c.timeMs);
  // Idle reports go without a call ID.
  if (c.drive.lteConnected()) r.setCallId(platform::Text("1"));
  r.setLastXSeconds(1);
  r.setLastYSamples(kSamples);
  r.setSamplePeriodMs(kSamplePeriodMs);
  r.setDurationMs(kSamples * kSamplePeriodMs);
  r.setNumSamples(kSamples);
  // Drawn before the number of instances and the instances themselves, all from the same noise
  // sequence; another order would change the values of a repeated run.
  r.setAvgValues(rsrpRsrqSinr(s, c.noise));
  const std::uint32_t instances = 1 + c.noise.below(3);
  for (std::uint32_t i = 0; i < instances; ++i) r.addInstValues(rsrpRsrqSinr(s, c.noise));
  return encoded(r);
}

platform::Bytes lteComponentCarriers(const ReportContext& c) {
  const Drive& d = c.drive;
  const Carrier& primary = d.carrierOf(kLte, d.servingCell());
  KCellularLteComponentCarrierInfo r;
  r.setTimestamp(c.timeMs);
  r.setPccEarfcn(primary.channel);
  r.setPccBandwidth(primary.resourceBlocks);
  // Goes from a position in the drive's secondary list to its cell and on to that cell's carrier.
  // The position is not checked, so the size has to be tested before each call.
  const auto carrier = [&](std::size_t i) -> const Carrier& {
    return d.carrierOf(kLte, d.cellOf(kLte, d.secondaryCarriers[i].cell));
  };
  // Without secondary carriers the report holds the primary alone. At most two are described here,
  // while lteCaStatus lists every one.
  if (!d.secondaryCarriers.empty()) {
    r.setScc0Earfcn(carrier(0).channel);
    r.setScc0Bandwidth(carrier(0).resourceBlocks);
  }
  if (d.secondaryCarriers.size() > 1) {
    r.setScc1Earfcn(carrier(1).channel);
    r.setScc1Bandwidth(carrier(1).resourceBlocks);
  }
  return encoded(r);
}

platform::Bytes lteSelReselInfo(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularLteSelReselCellInfo r;
  r.setTimestamp(c.timeMs);
  std::vector<std::uint32_t> bands;
  for (const Carrier& carrier : kLteRules.carriers) {
    // Several carriers may share a band, and each band is reported once, in order of first
    // appearance: 3, 20, 3 gives 3, 20.
    if (std::find(bands.begin(), bands.end(), carrier.band) == bands.end()) {
      bands.push_back(carrier.band);
      r.addMultiBandInfo(carrier.band);
    }
  }
  r.setImsEmergencySupport(1);
  r.setAcBarringForEmergency(0);
  r.setMoSignallingAcBarringFactor(0);
  r.setMoSignallingAcBarringTime(0);
  r.setMoSignallingAcBarringForSpecialAc(0);
  r.setMoDataAcBarringFactor(0);
  r.setMoDataAcBarringTime(0);
  r.setMoDataAcBarringForSpecialAc(0);
  // The thresholds the drive reselects by: below -128 + 6 dBm the phone looks for UMTS or GSM.
  r.setQRxLevMin(-128);
  r.setQQualMin(-18);
  r.setQHyst(4);
  // The search and serving thresholds for power count in dB above QRxLevMin: 10 stands for -118
  // dBm, and 62 for -66 dBm. Changing the minimum moves them all.
  r.setSNonIntraSearchP(10);
  r.setSNonIntraSearchQ(8);
  r.setSIntraSearchP(62);
  r.setSIntraSearchQ(10);
  r.setThreshServingLowP(6);
  r.setThreshServingLowQ(4);
  const Carrier& serving = d.carrierOf(kLte, d.servingCell());
  r.setPriorityOperatingFreq(serving.priority);
  for (const Carrier& carrier : kLteRules.carriers) {
    // Compares addresses, not contents, so `serving` must stay a reference into this same list.
    // With a copy the test would never match and the serving carrier would appear among its own
    // neighbours.
    if (&carrier == &serving) continue;
    auto e = std::make_shared<NbrEutra>();
    e->setEarfcn(carrier.channel);
    e->setQRxlevMin(-128);
    e->setQQualMin(-18);
    e->setQOffset(0);
    e->setPmax(23);
    e->setDlBw(carrier.resourceBlocks);
    // Counted from the neighbour's own minimum above: 12 stands for -116 dBm, and 8 for -120 dBm.
    e->setThresXHighP(12);
    e->setThresXLowP(8);
    e->setThresXHighQ(10);
    e->setThresXLowQ(6);
    e->setPriority(carrier.priority);
    e->setFrameType(carrier.tdd ? 1 : 0);
    e->setBand(carrier.band);
    r.addNbrEutra(std::move(e));
  }
  return encoded(r);
}

platform::Bytes lteIntraRatMeas(const ReportContext& c) {
  KCellularLteNbrEutraCellMeas r;
  r.setTimestamp(c.timeMs);
  // The element type is deduced from the member function passed, so the lambda's first parameter
  // has to be that same type.
  addNeighbours(c, r, &KCellularLteNbrEutraCellMeas::addMeasNbrEutra, kLte,
                [](RuvErrcNbrEutraMeas& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setNbrEarfcn(carrier.channel);
                  e.setNbrPhysCellId(n.code);
                  e.setFreqBandInd(carrier.band);
                  e.setNbrRsrp(reported(kRsrpScale, m.level));
                  e.setNbrRsrq(reported(kRsrqScale, m.quality));
                });
  return encoded(r);
}

// The UMTS and GSM lists are left out independently of each other, so one may be present without
// the other.
platform::Bytes lteInterRatMeas(const ReportContext& c) {
  KCellularLteNbrInterRatCellMeas r;
  r.setTimestamp(c.timeMs);
  addNeighbours(c, r, &KCellularLteNbrInterRatCellMeas::addMeasNbrUtra, Technology::Umts,
                [](RuvErrcNbrUtraMeas& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setUarfcn(carrier.channel);
                  e.setPsc(n.code);
                  e.setRscp(reported(kRscpScale, m.level));
                  e.setEcno(reportedU(kEcnoScale, m.quality));
                });
  addNeighbours(c, r, &KCellularLteNbrInterRatCellMeas::addMeasNbrGeran, Technology::Gsm,
                [](RuvErrcNbrGeranMeas& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setArfcn(carrier.channel);
                  e.setBsic(n.code);
                  e.setRxlev(reportedU(kRxlevScale, m.level));
                });
  return encoded(r);
}

platform::Bytes lteCaStatus(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularLteCarrierAggregationStatus r;
  r.setTimestamp(c.timeMs);
  // Counts from 1 for the first secondary carrier; the uplink test below depends on that start.
  std::uint32_t index = 1;
  for (const SecondaryCarrier& s : d.secondaryCarriers) {
    const Cell& cell = d.cellOf(kLte, s.cell);
    const Carrier& carrier = d.carrierOf(kLte, cell);
    const Reading m = readingOf(kLte, cell, c.noise);
    auto e = std::make_shared<SecondaryComponentCarrier>();
    e->setIndex(index);
    // 2 for a carrier in use, 1 for one that is configured but not activated.
    e->setState(s.activated ? 2 : 1);
    e->setPci(cell.code);
    e->setDlEarfcn(carrier.channel);
    e->setDlRfBand(carrier.band);
    e->setDlBandwidth(carrier.resourceBlocks);
    // Only the first secondary carrier can have an uplink, and only once activated. For the others
    // the three uplink fields stay unset.
    const bool uplink = index == 1 && s.activated;
    e->setHasUplink(uplink);
    if (uplink) {
      e->setUlEarfcn(uplinkChannel(carrier));
      e->setUlRfBand(carrier.band);
      e->setUlBandwidth(carrier.resourceBlocks);
    }
    // Levels in hundredths of a dB(m), which the viewer divides by 100; the signal-to-noise
    // ratio in whole dB, which it shows as it comes.
    e->setRsrp(m.level * 10 + c.noise.between(-9, 9));
    // -105 tenths become -1050 hundredths. The added noise stays under a tenth of a dB, so it
    // fills the last digit without shifting the reading by a whole tenth.
    e->setRsrq(m.quality * 10 + c.noise.between(-9, 9));
    e->setSnr(dB(sinrOf(m.level, c.noise)));
    // Derived from the same reading as the RSRP, so the two fit together: -950 over 50 resource
    // blocks gives -950 + 278 - 20 = -692, sent as about -6920.
    e->setRssi(lteRssiOf(m.level, carrier) * 10 + c.noise.between(-9, 9));
    r.addSccList(std::move(e));
    ++index;
  }
  return encoded(r);
}

// The lambdas wrap the shared templates, whose parameters differ from what a table entry takes.
// They must not capture anything, or they would no longer convert to plain function pointers.
constexpr ReportKind kLteReports[] = {
    {0x3C40C2, SentWhile::LteServes, lteScellInfo},
    {0x3C4E04, SentWhile::Always, lteRrcState},
    {0x3C4E18, SentWhile::LteServes, lteCdrxConfig},
    {0x3C4E25, SentWhile::LteServes, lteRadioLinkFailure},  // not handled by the hub
    {0x3C4F6A, SentWhile::LteServes, lteRsrpRsrqSinr},
    {0x3CD301, SentWhile::LteServes,  // not handled by the hub, sent all the same
     [](const ReportContext& c) {
       // The setter passed here also selects the record type that servingMeasurement builds.
       return servingMeasurement(c, &KCellularLteServingCellMeasurement::setIsConnectedMode,
                                 kRsrpScale, kRsrqScale);
     }},
    {0x3CD302, SentWhile::LteServes,
     [](const ReportContext& c) {
       // The record type is named outright because no argument reveals it. An idle phone sends
       // this report with the time and no samples.
       return txPower<KCellularLteTxPower>(c, c.drive.lteConnected());
     }},
    {0x3CD30B, SentWhile::LteServes, lteComponentCarriers},
    {0x3CD30E, SentWhile::LteServes, lteSelReselInfo},
    {0x3CD30F, SentWhile::LteServes, lteIntraRatMeas},
    {0x3CD310, SentWhile::LteServes, lteInterRatMeas},
    {0x3CD313, SentWhile::LteServes, lteCaStatus},
};

}  // namespace

// The table is a compile-time constant, so this may be called at any moment, even while other
// statics are being set up.
std::span<const ReportKind> lteReports() { return kLteReports; }

}  // namespace simulator
