// The UMTS reports: the serving cell, its measurements and transmit power, reselection
// parameters, the neighbours it measures, and the RRC connection and its configuration.
#include "simulator/report_building.h"

namespace simulator {
namespace {

constexpr Technology kUmts = Technology::Umts;

// Reads the cell and its carrier from the drive's serving cell and looks the carrier up as a UMTS
// one, so it is correct only while UMTS serves. The table below runs it under that condition.
platform::Bytes umtsScellInfo(const ReportContext& c) {
  const Cell& s = c.drive.servingCell();
  const Carrier& carrier = c.drive.carrierOf(kUmts, s);
  KCellularWcdmaCellInfo r;
  r.setTimestamp(c.timeMs);
  r.setMcc(kMcc);
  r.setMnc(kMnc);
  r.setLac(s.area);
  r.setCellId(s.cellID);
  // Only band 8 gives 87. Every other band is reported as 80, so a carrier in a third band needs a
  // case of its own here.
  r.setWcdmaBand(carrier.band == 8 ? 87 : 80);  // band VIII or band I
  r.setHspa(3);
  r.setDlUarfcn(carrier.channel);
  r.setPsc(s.code);
  // The MNC travels as a number, which loses leading zeros; the digit count restores them, so 1
  // with two digits reads as 01.
  r.setNumMncDigits(kMncDigits);
  return encoded(r);
}

platform::Bytes umtsSelReselInfo(const ReportContext& c) {
  const Drive& d = c.drive;
  const Reading serving = readingOf(kUmts, d.servingCell(), c.noise);
  KCellularWcdmaSelReselCellInfo r;
  r.setTimestamp(c.timeMs);
  r.setHsdpaCapable(1);
  r.setEdchCapable(1);
  r.setDuplexMode(0);  // FDD
  for (std::uint32_t band : {1u, 8u}) r.addMultiBandInfo(band);
  r.setImsEmergencySupport(0);
  r.setCellBarred(0);
  r.setFachMeasOccInfoPresent(1);
  // A level of -95 dBm gives 20. One weaker than -115 dBm gives a negative value, which is not
  // clamped here.
  r.setSRxlev(dB(serving.level) + 115);  // above a minimum of -115 dBm
  // A quality of -10 dB gives 8.
  r.setSQual(dB(serving.quality) + 18);  // above a minimum of -18 dB
  r.setSIntrasearch(12);
  r.setSIntersearch(8);
  r.setSSearchRat(4);
  r.setSCellPrio(d.carrierOf(kUmts, d.servingCell()).priority);
  // One helper fills all three priority lists. The member pointers choose the list to append to
  // and the setter for the channel number, which has a different name in each technology.
  addPriorities(r, &KCellularWcdmaSelReselCellInfo::addEutraPrioInfo, &EutraFreqInfo::setEarfcn,
                Technology::Lte);
  addPriorities(r, &KCellularWcdmaSelReselCellInfo::addUtraPrioInfo, &UtraFreqInfo::setUarfcn,
                kUmts);
  addPriorities(r, &KCellularWcdmaSelReselCellInfo::addGsmPrioInfo, &GsmFreqInfo::setArfcn,
                Technology::Gsm);
  return encoded(r);
}

// Builds one list for each technology. The helper supplies the cell, its carrier and the reading,
// and each lambda only maps them to the field names of that list's element. GSM elements carry a
// level but no quality.
platform::Bytes umtsNcellMeas(const ReportContext& c) {
  KCellularWcdmaNbrCellMeas r;
  r.setTimestamp(c.timeMs);
  addNeighbours(c, r, &KCellularWcdmaNbrCellMeas::addMeasUtraResult, kUmts,
                [](UtraCellMeasResult& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setUarfcn(carrier.channel);
                  e.setBand(carrier.band);
                  e.setPsc(n.code);
                  e.setEcno(reportedU(kEcnoScale, m.quality));
                  e.setRscp(reported(kRscpScale, m.level));
                });
  addNeighbours(c, r, &KCellularWcdmaNbrCellMeas::addMeasGsmResult, Technology::Gsm,
                [](GsmCellMeasResult& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setArfcn(carrier.channel);
                  e.setBsic(n.code);
                  e.setRxlev(reportedU(kRxlevScale, m.level));
                });
  addNeighbours(c, r, &KCellularWcdmaNbrCellMeas::addMeasLteResult, Technology::Lte,
                [](LteCellMeasResult& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setEarfcn(carrier.channel);
                  e.setPhyCellId(n.code);
                  e.setEutraBand(carrier.band);
                  e.setRsrp(reported(kRsrpScale, m.level));
                  e.setRsrq(reported(kRsrqScale, m.quality));
                });
  return encoded(r);
}

// Sent whatever serves: while another technology does, the UMTS RRC is inactive.
platform::Bytes umtsRrcState(const ReportContext& c) {
  // This is the UMTS connection by name, not the serving technology's, which is why the report can
  // be built whatever serves.
  const Connection& rrc = c.drive.rrcOf(kUmts);
  KCellularWcdmaRrcConnectionState r;
  r.setTimestamp(c.timeMs);
  r.setState(rrc.state);
  // The two causes exclude each other: an establishment cause goes with the active states, a
  // release cause with idle. A negative releaseCause means there is none to report, and in the
  // inactive state neither field is set.
  if (rrc.state != umts_rrc::kIdle && rrc.state != umts_rrc::kInactive) {
    r.setEstablishmentCause(rrc.cause);
  } else if (rrc.state == umts_rrc::kIdle && rrc.releaseCause >= 0) {
    r.setReleaseCause(rrc.releaseCause);
  }
  return encoded(r);
}

platform::Bytes umtsRrcConfig(const ReportContext& c) {
  const Drive& d = c.drive;
  const bool dedicated = d.umtsDedicated();
  // Two carriers at once where the serving cell's site has a second one in band I.
  bool dualCarrier = false;
  for (std::uint32_t i : d.network.cosited(kUmts, d.servingCell())) {
    dualCarrier = dualCarrier || (d.carrierOf(kUmts, d.cellOf(kUmts, i)).band == 1 &&
                                  d.carrierOf(kUmts, d.servingCell()).band == 1);
  }
  KCellularWcdmaRrcConfiguration r;
  r.setTimestamp(c.timeMs);
  // The connected test comes first: 80 ms when connected, otherwise 1280 ms in idle and 640 ms in
  // any other state.
  r.setDrxCycleLengthMs(d.connected() ? 80 : d.rrcOf(kUmts).state == umts_rrc::kIdle ? 1280 : 640);
  // Uses the cell's level directly, without the noise that the selection report passes to its
  // reading. The comparison is strict, so a level of exactly -850 gives false.
  r.setIsMimoConfigured(dedicated && d.servingCell().level > -850);
  r.setIsDcConfigured(dedicated && dualCarrier);
  return encoded(r);
}

// Each row joins a metric ID, the condition for sending it and the function that builds its
// payload. The lambdas fit shared helpers to the one-argument form by fixing their setter, scales
// or connected flag.
constexpr ReportKind kUmtsReports[] = {
    {0x3C300C, SentWhile::UmtsServes, umtsScellInfo},
    {0x3CD102, SentWhile::UmtsServes,
     [](const ReportContext& c) {
       return servingMeasurement(c, &KCellularWcdmaScellMeasurement::setConnectedMode, kRscpScale,
                                 kEcnoScale);
     }},
    {0x3CD103, SentWhile::UmtsServes,
     [](const ReportContext& c) {
       return txPower<KCellularWcdmaTxPower>(c, c.drive.umtsDedicated());
     }},
    {0x3CD104, SentWhile::UmtsServes, umtsSelReselInfo},
    {0x3CD105, SentWhile::UmtsServes, umtsNcellMeas},
    {0x3CD112, SentWhile::Always, umtsRrcState},
    {0x3CD113, SentWhile::UmtsServes, umtsRrcConfig},
};

}  // namespace

// The span refers to a constant array of static duration, so callers may keep it.
std::span<const ReportKind> umtsReports() { return kUmtsReports; }

}  // namespace simulator
