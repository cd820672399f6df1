// The GSM reports: the serving cell and its configuration, its measurement in idle and in
// dedicated mode, and the neighbours it measures.
#include <algorithm>

#include "simulator/report_building.h"

namespace simulator {
namespace {

constexpr Technology kGsm = Technology::Gsm;

// Reads the serving cell as a GSM cell, which holds because the table sends this only while GSM
// serves. The other builders here that use the serving cell depend on the same condition.
platform::Bytes gsmScellInfo(const ReportContext& c) {
  const Cell& s = c.drive.servingCell();
  KCellularGsmScellInfo r;
  r.setTimestamp(c.timeMs);
  r.setMcc(kMcc);
  r.setMnc(kMnc);
  r.setLac(s.area);
  r.setCellId(s.cellID);
  r.setGsmBand(static_cast<std::int32_t>(c.drive.carrierOf(kGsm, s).band));
  r.setArfcn(c.drive.carrierOf(kGsm, s).channel);
  r.setBsic(s.code);
  r.setState(c.drive.rrcOf(kGsm).state);  // dedicated or not
  r.setNumMncDigits(kMncDigits);
  return encoded(r);
}

// The channel, area, cell, code and band follow the serving cell. The remaining settings are
// constants, so a change of cell leaves them as they are.
platform::Bytes gsmIdleConfig(const ReportContext& c) {
  const Cell& s = c.drive.servingCell();
  KCellularGsmIdleConfig r;
  r.setTimestamp(c.timeMs);
  r.setArfcnBcch(c.drive.carrierOf(kGsm, s).channel);
  r.setMcc(kMcc);
  r.setMnc(kMnc);
  r.setLac(s.area);
  r.setCi(s.cellID);
  r.setBsic(s.code);
  r.setDtxFromBs(1);
  r.setRadioLinkTimeout(32);
  r.setMultibRep(0);
  r.setGsmBand(c.drive.carrierOf(kGsm, s).band);
  r.setAccessTech(0);
  r.setTypeOfCurChan(0);
  r.setMsTxpwr(5);
  r.setRxAccMin(8);
  r.setCbq(0);
  r.setCba(0);
  r.setC2Valid(1);
  r.setCrOffset(4);
  r.setTmpOffset(2);
  r.setPenaltyT(1);
  // T3212 is broadcast in tenths of an hour: 10 is one hour, the 3600 seconds that mmContext
  // reports.
  r.setT3212(10);
  r.setAcc(0);
  r.setBsPaMfrms(4);
  r.setCsPagemode(0);
  r.setMaxRetransCs(4);
  r.setEmergCallAllowed(1);
  r.setAttachAllowed(1);
  r.setHalfRateSupported(1);
  r.setSi78Broadcast(0);
  r.setCbchSupported(0);
  r.setReestAllowed(1);
  r.setEcsc(1);
  r.setSi2TerNeeded(1);
  return encoded(r);
}

platform::Bytes gsmIdleScellMeas(const ReportContext& c) {
  const Cell& s = c.drive.servingCell();
  KCellularGsmIdleScellMeasurement r;
  r.setTimestamp(c.timeMs);
  r.setScellArfcn(c.drive.carrierOf(kGsm, s).channel);
  r.setSimplifiedL1State(0);
  r.setCurrentAntenna(0);
  // Converted first, then clamped, since these bounds are whole dBm. readingOf may go 10 dB under
  // the technology's lowest level, so a reading of -1130 would end as -110 here.
  r.setIdleRxlevDBm(std::clamp(dB(readingOf(kGsm, s, c.noise).level), -110, -47));
  return encoded(r);
}

platform::Bytes gsmCsRfMeas(const ReportContext& c) {
  const Cell& s = c.drive.servingCell();
  // One reading feeds both the level and the quality class below, so the two agree: -920 gives
  // class 3. A second call would draw new noise.
  const std::int32_t rxlev = readingOf(kGsm, s, c.noise).level;
  KCellularGsmCsRfMeasurement r;
  r.setTimestamp(c.timeMs);
  r.setScellArfcn(c.drive.carrierOf(kGsm, s).channel);
  r.setSimplifiedL1State(1);  // dedicated
  r.setCurrentAntenna(0);
  // Starts from the cell's own level, not the noisy reading. The 10 dB lift the ceiling of
  // txPowerOf from 23 to 33 dBm: a level of -900 gives 9 + 10 = 19 before noise. Each of the four
  // samples draws its own noise.
  for (int i = 0; i < 4; ++i) r.addCsTxPwr(std::clamp(txPowerOf(s.level, c.noise) + 10, 5, 33));
  r.setCsRxlevSub(reportedU(kRxlevScale, rxlev));
  r.setCsRxqualSub(rxqualOf(rxlev));
  r.setScellBand(c.drive.carrierOf(kGsm, s).band);
  return encoded(r);
}

// Each of the three lists decides for itself whether it is left out, so a report may carry any mix
// of them, or the time alone. All draw from one noise sequence, so swapping the calls changes
// which values each list gets.
platform::Bytes gsmNcellMeas(const ReportContext& c) {
  KCellularGsmGrrEventMeasCr r;
  r.setTimestamp(c.timeMs);
  addNeighbours(c, r, &KCellularGsmGrrEventMeasCr::addGsmNcellMeas, kGsm,
                [](GsmNcellMeas& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setMcc(kMcc);
                  e.setMnc(kMnc);
                  e.setLac(n.area);
                  e.setCi(n.cellID);
                  e.setBsic(n.code);
                  e.setArfcn(carrier.channel);
                  e.setRxlev(reportedU(kRxlevScale, m.level));
                });
  addNeighbours(c, r, &KCellularGsmGrrEventMeasCr::addUmtsNcellMeas, Technology::Umts,
                [](UmtsNcellMeas& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setCellType(0);
                  e.setCpichSc(n.code);
                  e.setDlUarfcn(carrier.channel);
                  e.setCpichRscp(reportedU(kRscpScale, m.level));
                  // For UMTS the reading's quality is Ec/No, so it takes that scale; the LTE list
                  // below takes the RSRQ scale for the same field.
                  e.setCpichEcn0(reportedU(kEcnoScale, m.quality));
                });
  // The bandwidth in resource blocks, as this record carries it.
  addNeighbours(c, r, &KCellularGsmGrrEventMeasCr::addLteNcellMeas, Technology::Lte,
                [](LteNcellMeas& e, const Cell& n, const Carrier& carrier, Reading m) {
                  e.setPhysicalCellId(n.code);
                  e.setBandwidth(carrier.resourceBlocks);
                  e.setRsrp(reportedU(kRsrpScale, m.level));
                  e.setEarfcn(carrier.channel);
                  e.setRsrq(reportedU(kRsrqScale, m.quality));
                });
  return encoded(r);
}

platform::Bytes gsmGprsConfig(const ReportContext& c) {
  KCellularGsmGprsConfig r;
  r.setTimestamp(c.timeMs);
  r.setGprsSup(true);
  // The serving cell's own routing area, whereas gmmContext reports the one of the latest update.
  r.setRac(c.drive.servingCell().routingArea);
  r.setSpPgCy(true);
  r.setNco(0);
  r.setNom(1);
  r.setCrHyst(2);
  r.setAccThr(5);
  r.setExtUplTbfSupported(true);
  r.setPriorityClass(3);
  r.setCellBarAccess2(0);
  return encoded(r);
}

// While GSM serves, exactly one of the idle and dedicated measurements is due, as their two
// conditions exclude each other. The four other rows are due in both modes.
constexpr ReportKind kGsmReports[] = {
    {0x3C2E0C, SentWhile::GsmServes, gsmScellInfo},
    {0x3CD001, SentWhile::GsmServes, gsmIdleConfig},
    {0x3CD002, SentWhile::GsmIdle, gsmIdleScellMeas},
    {0x3CD003, SentWhile::GsmDedicated, gsmCsRfMeas},
    {0x3CD009, SentWhile::GsmServes, gsmNcellMeas},
    {0x3CD00C, SentWhile::GsmServes, gsmGprsConfig},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const ReportKind> gsmReports() { return kGsmReports; }

}  // namespace simulator
