/*
 * Turns a cell's own level into the noisy readings that the builders report, and joins the report
 * tables of the technologies into one sorted list. Levels and qualities stay integers in tenths of
 * a dB(m) until a builder converts them, while transmit power is in whole dBm from the start.
 * sentNow tells whether a kind of report is due in the drive's present state; reportKind finds a
 * kind by its ID and relies on the order that reportKinds sets up.
 */
#include "simulator/reports.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/report_building.h"

namespace simulator {

bool leftOut(Random& noise) { return noise.percent(15); }

Reading readingOf(Technology t, const Cell& cell, Random& noise) {
  const NetworkRules& rules = rulesOf(t);
  // The bounds are in tenths too, so noise and weak cells may take a reading 10 dB under the
  // technology's lowest level but not above its highest.
  const std::int32_t level =
      std::clamp(cell.level + noise.between(-15, 15), rules.lowest - 100, rules.highest);
  switch (t) {
    case Technology::Lte:  // RSRQ follows RSRP: -8 dB at -90 dBm, -15.5 dB at -120 dBm
      return {level, std::clamp(-80 + (level + 900) / 4 + noise.between(-15, 15), -195, -30)};
    case Technology::Umts:  // Ec/No: -4 dB at -80 dBm, -14 dB at -110 dBm
      return {level, std::clamp(-40 + (level + 800) / 3 + noise.between(-10, 10), -240, 0)};
    case Technology::Gsm:
      return {level, 0};
  }
  return {level, 0};
}

std::int32_t sinrOf(std::int32_t rsrp, Random& noise) {
  // A level of -900 gives 125, or 12.5 dB, before noise; the result stays within -10 to 30 dB.
  return std::clamp((rsrp + 1150) / 2 + noise.between(-20, 20), -100, 300);
}

std::uint32_t rxqualOf(std::int32_t rxlev) {
  // -1000 gives 200 / 40 = 5. Levels above -800 come out negative or zero, so the clamp has to
  // precede the unsigned cast.
  return static_cast<std::uint32_t>(std::clamp((-800 - rxlev) / 40, 0, 7));
}

std::int32_t txPowerOf(std::int32_t level, Random& noise) {
  // Tenths of a dBm in, whole dBm out: -900 gives 23 - 14 = 9 before noise.
  return std::clamp(23 - (level + 1250) / 25 + noise.between(-2, 2), -40, 23);
}

std::int32_t lteRssiOf(std::int32_t rsrp, const Carrier& carrier) {
  const double elements = 12.0 * carrier.resourceBlocks;
  // 100 resource blocks are 1200 elements, which adds 308 - 20 = 288: -900 becomes -612. A carrier
  // without resource blocks has no finite logarithm.
  return rsrp + static_cast<std::int32_t>(std::lround(100.0 * std::log10(elements))) - 20;
}

std::uint32_t uplinkChannel(const Carrier& carrier) {
  return carrier.tdd ? carrier.channel : carrier.channel + 18000;
}

bool sentNow(const ReportKind& kind, const Drive& drive) noexcept {
  switch (kind.sentWhile) {
    case SentWhile::Always:
      return true;
    case SentWhile::LteServes:
      return drive.serves(Technology::Lte);
    case SentWhile::UmtsServes:
      return drive.serves(Technology::Umts);
    case SentWhile::GsmServes:
      return drive.serves(Technology::Gsm);
    case SentWhile::GsmIdle:
      return drive.serves(Technology::Gsm) && !drive.gsmDedicated();
    case SentWhile::GsmDedicated:
      return drive.serves(Technology::Gsm) && drive.gsmDedicated();
  }
  return false;
}

std::span<const ReportKind> reportKinds() {
  // Never destroyed: the viewer's simulated modem, itself a static, may still be sending while
  // the process's statics go at exit.
  static const std::vector<ReportKind>& kinds = *new std::vector<ReportKind>([] {
    std::vector<ReportKind> all;
    for (const auto part : {lteReports(), umtsReports(), gsmReports(), commonReports()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    // reportKind searches by bisection, which needs this order.
    std::sort(all.begin(), all.end(),
              [](const ReportKind& a, const ReportKind& b) { return a.metricID < b.metricID; });
    return all;
  }());
  return kinds;
}

const ReportKind* reportKind(std::int64_t metricID) {
  const std::span<const ReportKind> kinds = reportKinds();
  const auto it =
      std::lower_bound(kinds.begin(), kinds.end(), metricID,
                       [](const ReportKind& kind, std::int64_t id) { return kind.metricID < id; });
  // The search stops at the first ID not below the one sought, so an unknown ID lands on a
  // neighbour or the end.
  return it != kinds.end() && it->metricID == metricID ? &*it : nullptr;
}

}  // namespace simulator
