/*
 * Builds the payload bytes of each metric report from the state of the drive. A table pairs metric
 * IDs with builders; reportKind() finds the entry, and its builder fills a record from the cells
 * and connections in the ReportContext and encodes it. The builders do not move the drive, so the
 * caller must bring it to the report's time first. They do advance the shared noise: adding,
 * dropping or reordering draws changes later values of the same seed. Levels and qualities are
 * worked out in tenths of a dB and converted as a field is set.
 */
#include "simulator/reports.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "records/wire.h"

namespace simulator {
namespace {

// Serialises any record that has a writeTo(), with a fresh writer for each call so that nothing
// carries over between reports.
template <typename R>
platform::Bytes encoded(const R& record) {
  WireWriter writer;
  record.writeTo(writer);
  return writer.bytes();
}

// One element per cell, added to `record` with `add`; `fill` sets the element from the cell.
template <typename Element, typename R, typename Fill>
void addEach(R& record, void (R::*add)(std::shared_ptr<Element>), std::span<const Cell> cells,
             Fill fill) {
  // The span may view a temporary, such as the vector everyCell() returns, which lives only until
  // the call ends. The fill function must therefore copy what it needs and keep no reference to
  // the cell.
  for (const Cell& cell : cells) {
    auto element = std::make_shared<Element>();
    fill(*element, cell);
    (record.*add)(std::move(element));
  }
}

// Some reports leave a list out, as a modem does when it has nothing new; the screens then
// keep the rows of the last report that had it.
bool leftOut(Random& noise) { return noise.percent(20); }

// One priority element per carrier of a technology, unless this report leaves the list out.
template <typename Element, typename R>
void addPriorities(R& record, void (R::*add)(std::shared_ptr<Element>),
                   void (Element::*setChannel)(std::uint32_t), const LayerRules& rules,
                   Random& noise) {
  // Drawn before anything is added, so a technology's list is either complete or absent, never cut
  // short.
  if (leftOut(noise)) return;
  // The serving carrier is listed as well when its own technology is asked for; lteSelReselInfo()
  // skips it in its list.
  for (const Carrier& carrier : rules.carriers) {
    auto element = std::make_shared<Element>();
    ((*element).*setChannel)(carrier.channel);
    element->setPrio(carrier.priority);
    (record.*add)(std::move(element));
  }
}

// Seen from another technology, the serving cell is one more neighbour.
std::vector<Cell> everyCell(const Layer& layer) {
  // Serving cell first. The cells are copies, so the result does not depend on the layer
  // afterwards.
  std::vector<Cell> cells{layer.serving};
  cells.insert(cells.end(), layer.neighbours.begin(), layer.neighbours.end());
  return cells;
}

// Tenths to whole dB, rounded down for negative values too, where plain division would round
// towards zero: -805 gives -(814 / 10) = -81, and -800 gives -(809 / 10) = -80.
std::int32_t dB(std::int32_t tenths) { return tenths >= 0 ? tenths / 10 : -((9 - tenths) / 10); }

// Quality follows the level, with some noise: tenths of a dB.
std::int32_t rsrqOf(std::int32_t rsrp, Random& noise) {
  // At -90 dBm the base is -8 dB, and 4 dB of level move it by 1 dB: -1300 gives -80 - 100 = -180
  // before noise. The clamp keeps the result within -19.5 to -3 dB.
  return std::clamp(-80 + (rsrp + 900) / 4 + noise.between(-15, 15), -195, -30);
}
std::int32_t sinrOf(std::int32_t rsrp, Random& noise) {
  // Half a dB for each dB above -115 dBm: -900 gives 250 / 2 = 125, or 12.5 dB, before noise.
  return std::clamp((rsrp + 1150) / 2 + noise.between(-20, 20), -100, 300);
}
std::int32_t ecnoOf(std::int32_t rscp, Random& noise) {
  // -950 gives -40 - 50 = -90, or -9 dB, before noise. The upper limit matters for strong cells:
  // -650 would give 10 and is held at 0.
  return std::clamp(-40 + (rscp + 800) / 3 + noise.between(-10, 10), -240, 0);
}
// Quality class of a GSM level: 0 at -80 dBm or stronger, 7 at -108 dBm or weaker, one step for
// every 4 dB between. -1000 gives 200 / 40 = 5. The clamp must come before the cast, since a
// strong cell gives a negative value that would wrap.
std::uint32_t rxqualOf(std::int32_t rxlev) {
  return static_cast<std::uint32_t>(std::clamp((-800 - rxlev) / 40, 0, 7));
}
// Transmit power in dBm: the weaker the cell, the harder the phone sends.
std::int32_t txPowerOf(std::int32_t level, Random& noise) {
  // -1000 gives 23 - 10 = 13 dBm before noise, and -1250 the full 23. Clamping last keeps the
  // noise from pushing it above 23.
  return std::clamp(23 - (level + 1250) / 25 + noise.between(-2, 2), -40, 23);
}

// Paired carriers have their uplink 18000 channels above the downlink, 1300 giving 19300; a TDD
// carrier uses one channel both ways. Both callers pass LTE carriers, and the offset is meant for
// those only.
std::uint32_t uplinkChannel(const Carrier& carrier) {
  return carrier.tdd ? carrier.channel : carrier.channel + 18000;
}

// BCD digits with swapped nibbles, padded with F, as SIM files and identities carry them.
std::string swappedBcd(std::string_view digits) {
  std::string out;
  // The first digit of each pair goes into the low nibble, and an odd count leaves F in the last
  // high one: the digits 123 become the bytes 21 F3. The input must hold decimal digits only.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto low = static_cast<unsigned>(digits[i] - '0');
    const unsigned high = i + 1 < digits.size() ? static_cast<unsigned>(digits[i + 1] - '0') : 0xF;
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return out;
}

platform::Bytes bytes(std::string_view raw) { return platform::Bytes(raw); }
platform::Bytes plmn(std::uint32_t mnc) {  // MCC 001 with a two-digit MNC
  // The F fills the place of a third MNC digit. The last byte holds the two MNC digits swapped, so
  // 2 gives 20 and 12 would give 21; the MNC must be below 100.
  return platform::bytesOf({0x00, 0xF1, static_cast<std::uint8_t>((mnc % 10) << 4 | mnc / 10)});
}
platform::Bytes ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return platform::bytesOf({a, b, c, d});
}
platform::Bytes ipv6(std::uint16_t last) {  // in the documentation prefix 2001:db8::/32
  // Only the last 16 bits vary, high byte first: 0x04B1 ends in 04 B1.
  return platform::bytesOf({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            static_cast<std::uint8_t>(last >> 8),
                            static_cast<std::uint8_t>(last & 0xFF)});
}

// The serving cell's receive readings, one per antenna: the level and quality in their
// reported ranges, the signal-to-noise ratio in dB.
template <typename R, typename Quality>
platform::Bytes servingMeasurement(const ReportContext& c, void (R::*setConnected)(bool),
                                   bool connected, std::int32_t level, const Scale& levelScale,
                                   const Scale& qualityScale, Quality quality) {
  // The UMTS and LTE records differ in the name of their connected setter, in their scales and in
  // how quality follows the level, so the caller passes those in.
  R r;
  r.setTimestamp(c.timeMs);
  (r.*setConnected)(connected);
  for (int antenna = 0; antenna < 2; ++antenna) {
    // Drawn once per antenna and used for both the range and the ratio, so that the two agree:
    // -100 stands for -10 dB and gives a ratio of dB(100) = 10.
    const std::int32_t q = quality(level, c.noise);
    auto e = std::make_shared<RxInfo>();
    // The total received power is put about 25 dB above the level: -950 gives -95 + 25 = -70
    // before noise.
    e->setRssi(dB(level) + 25 + c.noise.between(-2, 2));
    e->setRsrpRange(reportedU(levelScale, level + c.noise.between(-10, 10)));
    e->setRsrqRange(reportedU(qualityScale, q));
    e->setSnr(dB(q + 200));
    r.addRxInfo(std::move(e));
  }
  return encoded(r);
}

// A few transmit-power samples while connected; none while idle, when nothing is sent.
template <typename R>
platform::Bytes txPower(const ReportContext& c, std::int32_t level, bool connected) {
  R r;
  r.setTimestamp(c.timeMs);
  // The 1 keeps at least one sample in a connected report. An idle report still goes out, with its
  // time alone.
  const std::uint32_t samples = connected ? 1 + c.noise.below(4) : 0;
  for (std::uint32_t i = 0; i < samples; ++i) {
    auto e = std::make_shared<TxPowerInfo>();
    // Each power draws its own noise, so the two need not lie exactly 3 dB apart.
    e->setPucchTxPower(txPowerOf(level, c.noise) - 3);
    e->setPuschTxPower(txPowerOf(level, c.noise));
    // The clock's second picks the first subframe and each further sample lies two on, modulo 10:
    // second 1207 gives 7, 9, 1, 3. With at most four samples none repeats.
    e->setSubframeIndex(static_cast<std::uint32_t>(c.drive.clockMs / 1000 + i * 2) % 10);
    r.addTxPowerInfo(std::move(e));
  }
  return encoded(r);
}

// Lists four elementary files as raw bytes held in strings; zero bytes are kept because the length
// travels with the string. The braces matter: std::string{8} is one byte of value 8, not eight
// characters. That length byte fits a 15-digit IMSI, which with the parity nibble makes 16
// nibbles, or 8 bytes.
platform::Bytes simFiles(const ReportContext& c) {
  KCellularSimCardFiles r;
  r.setTimestamp(c.timeMs);
  const auto file = [&r](std::uint32_t id, std::string content) {
    auto e = std::make_shared<ElementaryFile>();
    e->setEfId(id);
    e->setContent(bytes(content));
    r.addEfList(std::move(e));
  };
  file(0x2FE2, swappedBcd(c.drive.iccid));  // ICCID
  // IMSI: its length, then the digits after a parity nibble (9: an odd number of digits).
  file(0x6F07, std::string{8} + swappedBcd("9" + c.drive.imsi));
  file(0x6FAD, std::string{0, 0, 0, 2});  // administrative data: two MNC digits
  std::string spn = std::string{1} + "Simulated Net";
  // The leading byte and 13 characters make 14 bytes; the rest up to 17 is filled with FF.
  spn.resize(17, '\xFF');
  file(0x6F46, spn);
  return encoded(r);
}

// The GSM reports take the UMTS connection as their sign of a call, here and in gsmCsRfMeas(), so
// the two agree at any moment.
platform::Bytes gsmScellInfo(const ReportContext& c) {
  const Cell& s = c.drive.gsm.serving;
  KCellularGsmScellInfo r;
  r.setTimestamp(c.timeMs);
  r.setMcc(kMcc);
  r.setMnc(kMnc);
  r.setLac(s.area);
  r.setCellId(s.cellID);
  r.setGsmBand(static_cast<std::int32_t>(c.drive.carrierOf(kGsmRules, s).band));
  r.setArfcn(c.drive.carrierOf(kGsmRules, s).channel);
  r.setBsic(s.code);
  r.setState(c.drive.umtsConnected() ? 1 : 2);  // dedicated while a call is up
  r.setNumMncDigits(kMncDigits);
  return encoded(r);
}

platform::Bytes umtsScellInfo(const ReportContext& c) {
  const Cell& s = c.drive.umts.serving;
  const Carrier& carrier = c.drive.carrierOf(kUmtsRules, s);
  KCellularWcdmaCellInfo r;
  r.setTimestamp(c.timeMs);
  r.setMcc(kMcc);
  r.setMnc(kMnc);
  r.setLac(s.area);
  r.setCellId(s.cellID);
  // Any band but 8 is reported as band I, so another band in kUmtsRules would need its own case
  // here.
  r.setWcdmaBand(carrier.band == 8 ? 87 : 80);  // band VIII or band I
  r.setHspa(3);
  r.setDlUarfcn(carrier.channel);
  r.setPsc(s.code);
  r.setNumMncDigits(kMncDigits);
  return encoded(r);
}

platform::Bytes lteScellInfo(const ReportContext& c) {
  const Cell& s = c.drive.lte.serving;
  const Carrier& carrier = c.drive.carrierOf(kLteRules, s);
  KCellularLteScellInfo r;
  r.setTimestamp(c.timeMs);
  r.setPhyCellId(s.code);
  r.setDlFreq(carrier.channel);
  r.setUlFreq(uplinkChannel(carrier));
  r.setDlBw(carrier.resourceBlocks);
  r.setUlBw(carrier.resourceBlocks);
  r.setCellId(s.cellID);
  r.setFreqBandInd(carrier.band);
  r.setTrackingAreaCode(s.area);
  r.setNumMncDigits(kMncDigits);
  r.setSelPlmnMcc(kMcc);
  r.setSelPlmnMnc(kMnc);
  // Left unset on FDD carriers, which have no split of subframes between uplink and downlink to
  // describe.
  if (carrier.tdd) {
    r.setTddSfAssignment(2);
    r.setTddSsfPatterns(7);
  }
  return encoded(r);
}

// All four values come from one Connection, so the state, the one before it and its duration
// describe the same change.
platform::Bytes lteRrcState(const ReportContext& c) {
  const Connection& rrc = c.drive.lteRrc;
  KCellularLteRrcState r;
  r.setTimestamp(c.timeMs);
  r.setState(rrc.state);
  r.setPrevState(rrc.previous);
  r.setPrevStateDurMs(rrc.previousDurationMs);
  r.setCause(rrc.cause);
  return encoded(r);
}

// The timers are constants; only the two status fields, the RRC state and the transmission mode
// follow the drive.
platform::Bytes lteCdrxConfig(const ReportContext& c) {
  const bool connected = c.drive.lteConnected();
  KCellularLteCdrxConfig r;
  r.setTimestamp(c.timeMs);
  r.setCellStatus(connected ? 1 : 0);
  r.setOnDurationMs(10);
  r.setDrxInactivityMs(100);
  r.setDrxRetxTimerMs(8);
  r.setLongDrxCycleMs(320);
  r.setShortDrxCycleMs(40);
  r.setDrxShortCycleNum(2);
  r.setRrcState(c.drive.lteRrc.state);
  r.setCdrxConfigStatus(connected ? 1 : 0);
  // Mode 4 needs a level above -100 dBm, so exactly -1000 still gives 3.
  r.setTransmissionMode(c.drive.lte.serving.level > -1000 ? 4 : 3);
  return encoded(r);
}

// The hub does not handle radio link failures: a report with its time only.
platform::Bytes lteRadioLinkFailure(const ReportContext& c) {
  // There is no record to fill, so the writer is used directly instead of through encoded().
  WireWriter writer;
  writer.writeUInt64(c.timeMs, 1);
  return writer.bytes();
}

// One reading of a cell on two antennas. The level is drawn once and the rest derived from it, so
// a weak draw also lowers quality and ratio. The second antenna is up to 4 dB weaker: -95 with a
// draw of 3 gives -98. Levels are limited to -140 to -44 dBm after rounding, while quality and
// ratio start from the unlimited level.
std::shared_ptr<RsrpRsrqSinr> rsrpRsrqSinr(const Cell& s, Random& noise) {
  auto e = std::make_shared<RsrpRsrqSinr>();
  const std::int32_t rsrp = s.level + noise.between(-20, 20);
  e->setPhyCellId(s.code);
  e->setRsrp0(std::clamp(dB(rsrp), -140, -44));
  e->setRsrp1(std::clamp(dB(rsrp) - noise.between(0, 4), -140, -44));
  e->setRsrq0(dB(rsrqOf(rsrp, noise)));
  e->setRsrq1(dB(rsrqOf(rsrp, noise)));
  e->setSinr0(reported(kSinrScale, sinrOf(rsrp, noise)));
  e->setSinr1(reported(kSinrScale, sinrOf(rsrp, noise)));
  return e;
}

platform::Bytes lteRsrpRsrqSinr(const ReportContext& c) {
  // Five samples of 200 ms make the 1000 ms duration, which must match the one second given to
  // setLastXSeconds().
  constexpr std::uint32_t kSamples = 5, kSamplePeriodMs = 200;
  KCellularLteRsrpRsrqSinr r;
  r.setTimestamp(c.timeMs);
  if (c.drive.lteConnected()) r.setCallId(platform::Text("1"));
  r.setLastXSeconds(1);
  r.setLastYSamples(kSamples);
  r.setSamplePeriodMs(kSamplePeriodMs);
  r.setDurationMs(kSamples * kSamplePeriodMs);
  r.setNumSamples(kSamples);
  // The average is a reading of its own, drawn before the instances and not computed from them.
  r.setAvgValues(rsrpRsrqSinr(c.drive.lte.serving, c.noise));
  const std::uint32_t instances = 1 + c.noise.below(3);
  for (std::uint32_t i = 0; i < instances; ++i) {
    r.addInstValues(rsrpRsrqSinr(c.drive.lte.serving, c.noise));
  }
  return encoded(r);
}

// Identity, channel and band follow the serving cell; the rest are constants of the simulated
// network. No noise is drawn, so this report leaves later values as they were.
platform::Bytes gsmIdleConfig(const ReportContext& c) {
  const Cell& s = c.drive.gsm.serving;
  KCellularGsmIdleConfig r;
  r.setTimestamp(c.timeMs);
  r.setArfcnBcch(c.drive.carrierOf(kGsmRules, s).channel);
  r.setMcc(kMcc);
  r.setMnc(kMnc);
  r.setLac(s.area);
  r.setCi(s.cellID);
  r.setBsic(s.code);
  r.setDtxFromBs(1);
  r.setRadioLinkTimeout(32);
  r.setMultibRep(0);
  r.setGsmBand(c.drive.carrierOf(kGsmRules, s).band);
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
  const Cell& s = c.drive.gsm.serving;
  KCellularGsmIdleScellMeasurement r;
  r.setTimestamp(c.timeMs);
  r.setScellArfcn(c.drive.carrierOf(kGsmRules, s).channel);
  r.setSimplifiedL1State(0);
  r.setCurrentAntenna(0);
  // Rounded to whole dBm before the limits apply: -1125 gives -113, sent as -110.
  r.setIdleRxlevDBm(std::clamp(dB(s.level + c.noise.between(-20, 20)), -110, -47));
  return encoded(r);
}

platform::Bytes gsmCsRfMeas(const ReportContext& c) {
  const Cell& s = c.drive.gsm.serving;
  KCellularGsmCsRfMeasurement r;
  r.setTimestamp(c.timeMs);
  r.setScellArfcn(c.drive.carrierOf(kGsmRules, s).channel);
  r.setSimplifiedL1State(c.drive.umtsConnected() ? 1 : 0);
  r.setCurrentAntenna(0);
  // GSM power is taken 10 dB above the common estimate: -1000 gives 13 + 10 = 23 dBm before noise,
  // within 5 to 33. Each of the four samples draws its own noise.
  for (int i = 0; i < 4; ++i) r.addCsTxPwr(std::clamp(txPowerOf(s.level, c.noise) + 10, 5, 33));
  r.setCsRxlevSub(reportedU(kRxlevScale, s.level + c.noise.between(-20, 20)));
  // Taken from the level without the noise that the RXLEV above has, so it changes only with the
  // drive.
  r.setCsRxqualSub(rxqualOf(s.level));
  r.setScellBand(c.drive.carrierOf(kGsmRules, s).band);
  return encoded(r);
}

// Each list has its own draw, so a report may hold all three, some or none. GSM gives its
// neighbours only, while UMTS and LTE go through everyCell() and include their serving cells.
platform::Bytes gsmNcellMeas(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularGsmGrrEventMeasCr r;
  r.setTimestamp(c.timeMs);
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularGsmGrrEventMeasCr::addGsmNcellMeas, d.gsm.neighbours,
            [&](GsmNcellMeas& e, const Cell& n) {
              e.setMcc(kMcc);
              e.setMnc(kMnc);
              e.setLac(n.area);
              e.setCi(n.cellID);
              e.setBsic(n.code);
              e.setArfcn(d.carrierOf(kGsmRules, n).channel);
              e.setRxlev(reportedU(kRxlevScale, n.level));
            });
  }
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularGsmGrrEventMeasCr::addUmtsNcellMeas, everyCell(d.umts),
            [&](UmtsNcellMeas& e, const Cell& n) {
              e.setCellType(0);
              e.setCpichSc(n.code);
              e.setDlUarfcn(d.carrierOf(kUmtsRules, n).channel);
              e.setCpichRscp(reportedU(kRscpScale, n.level));
              e.setCpichEcn0(reportedU(kEcnoScale, ecnoOf(n.level, c.noise)));
            });
  }
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularGsmGrrEventMeasCr::addLteNcellMeas, everyCell(d.lte),
            [&](LteNcellMeas& e, const Cell& n) {
              e.setPhysicalCellId(n.code);
              e.setBandwidth(d.carrierOf(kLteRules, n).resourceBlocks);
              e.setRsrp(reportedU(kRsrpScale, n.level));
              e.setEarfcn(d.carrierOf(kLteRules, n).channel);
              e.setRsrq(reportedU(kRsrqScale, rsrqOf(n.level, c.noise)));
            });
  }
  return encoded(r);
}

platform::Bytes gsmGprsConfig(const ReportContext& c) {
  KCellularGsmGprsConfig r;
  r.setTimestamp(c.timeMs);
  r.setGprsSup(true);
  // The low 8 bits of the area serve as routing area code, 0x1234 giving 0x34; gmmContext() does
  // the same with the UMTS area.
  r.setRac(c.drive.gsm.serving.area & 0xFF);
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

platform::Bytes umtsSelReselInfo(const ReportContext& c) {
  const Drive& d = c.drive;
  const std::int32_t rscp = d.umts.serving.level;
  KCellularWcdmaSelReselCellInfo r;
  r.setTimestamp(c.timeMs);
  r.setHsdpaCapable(1);
  r.setEdchCapable(1);
  r.setDuplexMode(0);  // FDD
  for (std::uint32_t band : {1u, 8u}) r.addMultiBandInfo(band);
  r.setImsEmergencySupport(0);
  r.setCellBarred(0);
  r.setFachMeasOccInfoPresent(1);
  // -950 gives -95 + 115 = 20. Below -115 dBm the margin turns negative and is sent that way.
  r.setSRxlev(dB(rscp) + 115);                 // above a minimum of -115 dBm
  r.setSQual(dB(ecnoOf(rscp, c.noise)) + 18);  // above a minimum of -18 dB
  r.setSIntrasearch(12);
  r.setSIntersearch(8);
  r.setSSearchRat(4);
  r.setSCellPrio(d.carrierOf(kUmtsRules, d.umts.serving).priority);
  // The channel setter has another name in each element type, hence the member pointer. The three
  // technologies are left out independently.
  addPriorities(r, &KCellularWcdmaSelReselCellInfo::addEutraPrioInfo, &EutraFreqInfo::setEarfcn,
                kLteRules, c.noise);
  addPriorities(r, &KCellularWcdmaSelReselCellInfo::addUtraPrioInfo, &UtraFreqInfo::setUarfcn,
                kUmtsRules, c.noise);
  addPriorities(r, &KCellularWcdmaSelReselCellInfo::addGsmPrioInfo, &GsmFreqInfo::setArfcn,
                kGsmRules, c.noise);
  return encoded(r);
}

// The counterpart of gsmNcellMeas() seen from UMTS: its own neighbours, then the GSM and LTE cells
// with their serving ones, each list on its own draw.
platform::Bytes umtsNcellMeas(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularWcdmaNbrCellMeas r;
  r.setTimestamp(c.timeMs);
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularWcdmaNbrCellMeas::addMeasUtraResult, d.umts.neighbours,
            [&](UtraCellMeasResult& e, const Cell& n) {
              e.setUarfcn(d.carrierOf(kUmtsRules, n).channel);
              e.setBand(d.carrierOf(kUmtsRules, n).band);
              e.setPsc(n.code);
              // Quality is drawn anew for each cell and report, so one cell can show different
              // values in two reports of the same moment.
              e.setEcno(reportedU(kEcnoScale, ecnoOf(n.level, c.noise)));
              e.setRscp(reported(kRscpScale, n.level));
            });
  }
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularWcdmaNbrCellMeas::addMeasGsmResult, everyCell(d.gsm),
            [&](GsmCellMeasResult& e, const Cell& n) {
              e.setArfcn(d.carrierOf(kGsmRules, n).channel);
              e.setBsic(n.code);
              e.setRxlev(reportedU(kRxlevScale, n.level));
            });
  }
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularWcdmaNbrCellMeas::addMeasLteResult, everyCell(d.lte),
            [&](LteCellMeasResult& e, const Cell& n) {
              e.setEarfcn(d.carrierOf(kLteRules, n).channel);
              e.setPhyCellId(n.code);
              e.setEutraBand(d.carrierOf(kLteRules, n).band);
              e.setRsrp(reported(kRsrpScale, n.level));
              e.setRsrq(reported(kRsrqScale, rsrqOf(n.level, c.noise)));
            });
  }
  return encoded(r);
}

platform::Bytes umtsRrcState(const ReportContext& c) {
  const Connection& rrc = c.drive.umtsRrc;
  KCellularWcdmaRrcConnectionState r;
  r.setTimestamp(c.timeMs);
  r.setState(rrc.state);
  // While connected the cause tells why the connection was set up; after a change to idle, why it
  // was released. Idle with an unchanged state has nothing to explain, so neither cause is set.
  if (c.drive.umtsConnected()) {
    r.setEstablishmentCause(rrc.cause);
  } else if (rrc.state != rrc.previous) {
    r.setReleaseCause(rrc.cause);
  }
  return encoded(r);
}

// Dual carrier needs the dedicated-channel state, and MIMO also a level above -85 dBm, so -850
// itself is not enough. The DRX cycle depends on umtsConnected() instead.
platform::Bytes umtsRrcConfig(const ReportContext& c) {
  const bool dedicated = c.drive.umtsRrc.state == umts_rrc::kCellDch;
  KCellularWcdmaRrcConfiguration r;
  r.setTimestamp(c.timeMs);
  r.setDrxCycleLengthMs(c.drive.umtsConnected() ? 80 : 1280);
  r.setIsMimoConfigured(dedicated && c.drive.umts.serving.level > -850);
  r.setIsDcConfigured(dedicated);
  return encoded(r);
}

platform::Bytes lteComponentCarriers(const ReportContext& c) {
  const Drive& d = c.drive;
  const Carrier& primary = d.carrierOf(kLteRules, d.lte.serving);
  KCellularLteComponentCarrierInfo r;
  r.setTimestamp(c.timeMs);
  r.setPccEarfcn(primary.channel);
  r.setPccBandwidth(primary.resourceBlocks);
  // The record has two slots, and one without a carrier stays unset instead of zero. Further
  // secondary carriers would appear in lteCaStatus() only.
  const auto& sccs = d.secondaryCarriers;
  if (!sccs.empty()) {
    // A secondary carrier holds an index into kLteRules.carriers, not a channel number.
    r.setScc0Earfcn(kLteRules.carriers[sccs[0].carrier].channel);
    r.setScc0Bandwidth(kLteRules.carriers[sccs[0].carrier].resourceBlocks);
  }
  if (sccs.size() > 1) {
    r.setScc1Earfcn(kLteRules.carriers[sccs[1].carrier].channel);
    r.setScc1Bandwidth(kLteRules.carriers[sccs[1].carrier].resourceBlocks);
  }
  return encoded(r);
}

platform::Bytes lteSelReselInfo(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularLteSelReselCellInfo r;
  r.setTimestamp(c.timeMs);
  std::vector<std::uint32_t> bands;
  for (const Carrier& carrier : kLteRules.carriers) {
    // Carriers may share a band, but each band is listed once, in table order: 3, 3, 20 would give
    // 3, 20.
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
  r.setQRxLevMin(-128);
  r.setQQualMin(-18);
  r.setQHyst(4);
  r.setSNonIntraSearchP(10);
  r.setSNonIntraSearchQ(8);
  r.setSIntraSearchP(62);
  r.setSIntraSearchQ(10);
  r.setThreshServingLowP(6);
  r.setThreshServingLowQ(4);
  r.setPriorityOperatingFreq(d.carrierOf(kLteRules, d.lte.serving).priority);
  if (!leftOut(c.noise)) {
    for (std::uint32_t i = 0; i < kLteRules.carriers.size(); ++i) {
      // Compared by table index, not by channel. The serving carrier's priority has already gone
      // out through setPriorityOperatingFreq().
      if (i == d.lte.serving.carrier) continue;
      const Carrier& carrier = kLteRules.carriers[i];
      auto e = std::make_shared<NbrEutra>();
      e->setEarfcn(carrier.channel);
      e->setQRxlevMin(-128);
      e->setQQualMin(-18);
      e->setQOffset(0);
      e->setPmax(23);
      e->setDlBw(carrier.resourceBlocks);
      e->setThresXHighP(12);
      e->setThresXLowP(8);
      e->setThresXHighQ(10);
      e->setThresXLowQ(6);
      e->setPriority(carrier.priority);
      e->setFrameType(carrier.tdd ? 1 : 0);
      e->setBand(carrier.band);
      r.addNbrEutra(std::move(e));
    }
  }
  return encoded(r);
}

// Unlike the other neighbour reports, this one never leaves its list out; without neighbours it
// simply has no elements.
platform::Bytes lteIntraRatMeas(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularLteNbrEutraCellMeas r;
  r.setTimestamp(c.timeMs);
  addEach(r, &KCellularLteNbrEutraCellMeas::addMeasNbrEutra, d.lte.neighbours,
          [&](RuvErrcNbrEutraMeas& e, const Cell& n) {
            e.setNbrEarfcn(d.carrierOf(kLteRules, n).channel);
            e.setNbrPhysCellId(n.code);
            e.setFreqBandInd(d.carrierOf(kLteRules, n).band);
            e.setNbrRsrp(reported(kRsrpScale, n.level));
            e.setNbrRsrq(reported(kRsrqScale, rsrqOf(n.level, c.noise)));
          });
  return encoded(r);
}

// LTE cells are left to lteIntraRatMeas(); the UMTS and GSM lists are dropped independently.
platform::Bytes lteInterRatMeas(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularLteNbrInterRatCellMeas r;
  r.setTimestamp(c.timeMs);
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularLteNbrInterRatCellMeas::addMeasNbrUtra, everyCell(d.umts),
            [&](RuvErrcNbrUtraMeas& e, const Cell& n) {
              e.setUarfcn(d.carrierOf(kUmtsRules, n).channel);
              e.setPsc(n.code);
              e.setRscp(reported(kRscpScale, n.level));
              e.setEcno(reportedU(kEcnoScale, ecnoOf(n.level, c.noise)));
            });
  }
  if (!leftOut(c.noise)) {
    addEach(r, &KCellularLteNbrInterRatCellMeas::addMeasNbrGeran, everyCell(d.gsm),
            [&](RuvErrcNbrGeranMeas& e, const Cell& n) {
              e.setArfcn(d.carrierOf(kGsmRules, n).channel);
              e.setBsic(n.code);
              e.setRxlev(reportedU(kRxlevScale, n.level));
            });
  }
  return encoded(r);
}

platform::Bytes lteCaStatus(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularLteCarrierAggregationStatus r;
  r.setTimestamp(c.timeMs);
  // Counts from 1 in list order, so index 1 is the carrier that lteComponentCarriers() puts in its
  // first slot.
  std::uint32_t index = 1;
  for (const SecondaryCarrier& s : d.secondaryCarriers) {
    const Carrier& carrier = kLteRules.carriers[s.carrier];
    // The level is the serving cell's plus the carrier's offset, within -140 to -44 dBm: -950 with
    // an offset of -60 gives -1010.
    const std::int32_t rsrp = std::clamp(d.lte.serving.level + s.offset, -1400, -440);
    auto e = std::make_shared<SecondaryComponentCarrier>();
    e->setIndex(index);
    e->setState(s.activated ? 2 : 1);
    e->setPci(s.pci);
    e->setDlEarfcn(carrier.channel);
    e->setDlRfBand(carrier.band);
    e->setDlBandwidth(carrier.resourceBlocks);
    // Only the first secondary carrier gets an uplink, and only while activated; otherwise the
    // uplink fields stay unset.
    const bool uplink = index == 1 && s.activated;
    e->setHasUplink(uplink);
    if (uplink) {
      e->setUlEarfcn(uplinkChannel(carrier));
      e->setUlRfBand(carrier.band);
      e->setUlBandwidth(carrier.resourceBlocks);
    }
    // Levels in hundredths of a dB, the signal-to-noise ratio in tenths.
    e->setRsrp(std::clamp(rsrp * 10 + c.noise.between(-9, 9), -14000, -4400));
    // Times 10 turns tenths into hundredths, and the small extra noise fills the last digit, which
    // would otherwise be 0. A level of -1010 gives -80 - 27 = -107, then -1070, or -10.7 dB,
    // before noise.
    e->setRsrq(std::clamp(rsrqOf(rsrp, c.noise) * 10 + c.noise.between(-9, 9), -1950, -300));
    e->setSnr(sinrOf(rsrp, c.noise));
    // About 28 dB above the level: -1010 gives -7300, or -73 dBm, before noise.
    e->setRssi((rsrp + 280) * 10 + c.noise.between(-50, 50));
    r.addSccList(std::move(e));
    ++index;
  }
  return encoded(r);
}

platform::Bytes mmCommonInfo(const ReportContext& c) {
  KCellularMmCommonInfo r;
  r.setTimestamp(c.timeMs);
  // Only the swapped digits, without the length byte and parity nibble of the IMSI file in
  // simFiles(), so 15 digits end with an F nibble.
  r.setImsi(bytes(swappedBcd(c.drive.imsi)));
  for (std::uint32_t mnc : {kMnc, 2u}) {  // the home network and one equivalent
    auto e = std::make_shared<Plmn>();
    e->setEncodedPlmn(plmn(mnc));
    r.addEplmnList(std::move(e));
  }
  auto forbidden = std::make_shared<KCellularTrackingAreaId>();
  // The forbidden area lies in network 2, the one listed above as equivalent.
  forbidden->setEncodedPlmn(plmn(2));
  forbidden->setTac(1);
  r.addRoamingFtaiList(std::move(forbidden));
  return encoded(r);
}

// The location area is that of the UMTS serving cell, whichever technology is connected;
// gmmContext() uses the same one, so the two stay consistent.
platform::Bytes mmContext(const ReportContext& c) {
  KCellularMmContext r;
  r.setTimestamp(c.timeMs);
  r.setRegStatus(0);
  r.setUpdateStatus(1);
  auto lai = std::make_shared<KCellularLocationAreaId>();
  lai->setEncodedPlmn(plmn(kMnc));
  lai->setLac(c.drive.umts.serving.area);
  r.setLai(std::move(lai));
  r.setTmsi(c.drive.tmsi);
  r.setT3212DurS(3600);
  r.setProcFailureCause(0);
  r.setRejectCause(0);
  r.setIsCombinedProc(true);
  return encoded(r);
}

platform::Bytes gmmContext(const ReportContext& c) {
  KCellularGmmContext r;
  r.setTimestamp(c.timeMs);
  r.setRegStatus(0);
  r.setUpdateStatus(0);
  auto rai = std::make_shared<RoutingAreaId>();
  rai->setEncodedPlmn(plmn(kMnc));
  rai->setLac(c.drive.umts.serving.area);
  rai->setRac(c.drive.umts.serving.area & 0xFF);
  r.setRai(std::move(rai));
  r.setPTmsi(c.drive.pTmsi);
  r.setT3312DurS(3240);
  r.setProcFailureCause(0);
  r.setRejectCause(0);
  r.setRegProc(c.drive.gmmProcedure);
  return encoded(r);
}

platform::Bytes emmContext(const ReportContext& c) {
  const Drive& d = c.drive;
  KCellularEmmContext r;
  r.setTimestamp(c.timeMs);
  r.setRegStatus(0);
  r.setUpdateStatus(0);
  r.setUeOpMode(2);  // combined CS and PS, mode 1
  // The serving area goes first, then neighbour areas not yet listed, up to three in all: serving
  // 7 with neighbours 7, 8, 8, 9, 10 gives 7, 8, 9.
  std::vector<std::uint32_t> areas{d.lte.serving.area};
  for (const Cell& n : d.lte.neighbours) {
    if (areas.size() < 3 && std::find(areas.begin(), areas.end(), n.area) == areas.end()) {
      areas.push_back(n.area);
    }
  }
  for (std::uint32_t area : areas) {
    auto tai = std::make_shared<KCellularTrackingAreaId>();
    tai->setEncodedPlmn(plmn(kMnc));
    tai->setTac(area);
    r.addTaiList(std::move(tai));
  }
  auto guti = std::make_shared<Guti>();
  guti->setMmegi(32769);
  guti->setMmec(1);
  guti->setMTmsi(d.mTmsi);
  r.setGuti(std::move(guti));
  r.setRejectCause(0);
  r.setRegProc(d.emmProcedure);
  r.setT3412DurS(3240);
  r.setIsImsVoiceSupported(true);
  r.setIsEmergBearerSupported(false);
  return encoded(r);
}

// Two bearers whose addresses are derived from the IMSI's digits, so they stay the same as long as
// the IMSI does. The IMSI must have at least 15 digits, since digit(14) is read.
platform::Bytes activeBearers(const ReportContext& c) {
  const std::string& imsi = c.drive.imsi;
  const auto digit = [&imsi](std::size_t i) { return static_cast<std::uint8_t>(imsi[i] - '0'); };
  KCellularActivatedBearerContexts r;
  r.setTimestamp(c.timeMs);
  // Must equal the number of contexts added below.
  r.setBearerContextCount(2);
  auto internet = std::make_shared<BearerContext>();
  internet->setCid(1);
  internet->setNsapi(5);
  internet->setApn(platform::Text("internet"));
  internet->setPdpType(0);  // IPv4
  // An IMSI ending in 345 gives 34 and 1 + 5 * 20 = 101 as the last two bytes. The largest values
  // are 99 and 181, so both fit.
  internet->setPdpAddr(ipv4(10, 64, static_cast<std::uint8_t>(digit(12) * 10 + digit(13)),
                            static_cast<std::uint8_t>(1 + digit(14) * 20)));
  internet->setPrimaryDnsType(0);
  internet->setPrimaryDnsAddr(ipv4(192, 0, 2, 53));
  internet->setSecondaryDnsType(0);
  internet->setSecondaryDnsAddr(ipv4(198, 51, 100, 53));
  internet->setIsAddrIratMobile(true);
  r.addBearerContexts(std::move(internet));
  auto ims = std::make_shared<BearerContext>();
  ims->setCid(2);
  ims->setNsapi(6);
  ims->setApn(platform::Text("ims"));
  ims->setPdpType(1);  // IPv6
  // Digits 10 and 11 set the last group: 1 and 2 give 1201, or 0x04B1. The largest, 9901, fits 16
  // bits, and the added 1 keeps it from being zero.
  ims->setPdpAddr(ipv6(static_cast<std::uint16_t>(digit(10) * 1000 + digit(11) * 100 + 1)));
  ims->setPrimaryDnsType(1);
  ims->setPrimaryDnsAddr(ipv6(0x53));
  ims->setIsAddrIratMobile(false);
  r.addBearerContexts(std::move(ims));
  return encoded(r);
}

// Must stay sorted by rising metric ID without duplicates, because reportKind() searches it by
// halves and could miss an entry out of order. Builders that take just the context are named
// directly; the templates that need more arguments are wrapped in lambdas. A new entry also shows
// up in Generator::metricIDs(), in this order.
constexpr ReportKind kReportKinds[] = {
    {0x3C0013, simFiles},
    {0x3C2E0C, gsmScellInfo},
    {0x3C300C, umtsScellInfo},
    {0x3C40C2, lteScellInfo},
    {0x3C4E04, lteRrcState},
    {0x3C4E18, lteCdrxConfig},
    {0x3C4E25, lteRadioLinkFailure},
    {0x3C4F6A, lteRsrpRsrqSinr},
    {0x3CD001, gsmIdleConfig},
    {0x3CD002, gsmIdleScellMeas},
    {0x3CD003, gsmCsRfMeas},
    {0x3CD009, gsmNcellMeas},
    {0x3CD00C, gsmGprsConfig},
    {0x3CD102,
     [](const ReportContext& c) {
       // The member pointer also settles the record type, which servingMeasurement() deduces from
       // it.
       return servingMeasurement(c, &KCellularWcdmaScellMeasurement::setConnectedMode,
                                 c.drive.umtsConnected(), c.drive.umts.serving.level, kRscpScale,
                                 kEcnoScale, ecnoOf);
     }},
    {0x3CD103,
     [](const ReportContext& c) {
       // The record type is spelled out because none of the arguments to txPower() reveals it.
       return txPower<KCellularWcdmaTxPower>(c, c.drive.umts.serving.level,
                                             c.drive.umtsConnected());
     }},
    {0x3CD104, umtsSelReselInfo},
    {0x3CD105, umtsNcellMeas},
    {0x3CD112, umtsRrcState},
    {0x3CD113, umtsRrcConfig},
    // Not handled by the hub, sent all the same.
    {0x3CD301,
     [](const ReportContext& c) {
       // Quality scale and quality function must belong together: the UMTS pair would compile here
       // too, but give wrong ranges.
       return servingMeasurement(c, &KCellularLteServingCellMeasurement::setIsConnectedMode,
                                 c.drive.lteConnected(), c.drive.lte.serving.level, kRsrpScale,
                                 kRsrqScale, rsrqOf);
     }},
    {0x3CD302,
     [](const ReportContext& c) {
       return txPower<KCellularLteTxPower>(c, c.drive.lte.serving.level, c.drive.lteConnected());
     }},
    {0x3CD30B, lteComponentCarriers},
    {0x3CD30E, lteSelReselInfo},
    {0x3CD30F, lteIntraRatMeas},
    {0x3CD310, lteInterRatMeas},
    {0x3CD313, lteCaStatus},
    {0x3CD509, mmCommonInfo},
    {0x3CD50A, mmContext},
    {0x3CD50B, gmmContext},
    {0x3CD50C, emmContext},
    {0x3CD50D, activeBearers},
};

}  // namespace

// The table lasts as long as the program, so this view and the pointers from reportKind() may be
// kept, as the generator's schedule does.
std::span<const ReportKind> reportKinds() { return kReportKinds; }

// Finds the first entry not below the ID, then checks that it is the one asked for: 0x3C0014 lands
// on 0x3C2E0C and gives null. An ID above the whole table lands on the end, which must be ruled
// out before it is read.
const ReportKind* reportKind(std::int64_t metricID) {
  const auto it =
      std::lower_bound(std::begin(kReportKinds), std::end(kReportKinds), metricID,
                       [](const ReportKind& kind, std::int64_t id) { return kind.metricID < id; });
  return it != std::end(kReportKinds) && it->metricID == metricID ? &*it : nullptr;
}

}  // namespace simulator
