// What the report builders of every technology share: encoding, the lists of measured
// neighbours and of priorities, the readings of a cell, the serving cell's receive readings and
// transmit power.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "records/records.h"
#include "records/wire.h"
#include "simulator/reports.h"

namespace simulator {

template <typename R>
platform::Bytes encoded(const R& record) {
  WireWriter writer;
  record.writeTo(writer);
  return writer.bytes();
}

// Some reports leave a list of measurements out, as a modem does when it has nothing new; the
// screens then keep the rows of the last report that had it.
bool leftOut(Random& noise);

// What the phone measures of a cell now, tenths of a dB(m): its level with the measurement's
// noise and the quality that goes with it (RSRQ, Ec/No; none for GSM).
struct Reading {
  std::int32_t level;
  std::int32_t quality;
};
Reading readingOf(Technology t, const Cell& cell, Random& noise);
std::int32_t sinrOf(std::int32_t rsrp, Random& noise);
std::uint32_t rxqualOf(std::int32_t rxlev);
// Transmit power in dBm: the weaker the cell, the harder the phone sends.
std::int32_t txPowerOf(std::int32_t level, Random& noise);
// An LTE carrier's received power over its band: the reference signal's on every resource
// element of the band, a little below full load.
std::int32_t lteRssiOf(std::int32_t rsrp, const Carrier& carrier);
std::uint32_t uplinkChannel(const Carrier& carrier);

// The cells of `t` that the serving technology measures, one element each, added to `record`
// with `add` unless this report leaves the list out; `fill` sets an element from the cell, its
// carrier and its reading.
template <typename Element, typename R, typename Fill>
void addNeighbours(const ReportContext& c, R& record, void (R::*add)(std::shared_ptr<Element>),
                   Technology t, Fill fill) {
  if (leftOut(c.noise)) return;
  for (const Cell* cell : c.drive.neighbours(t)) {
    auto element = std::make_shared<Element>();
    fill(*element, *cell, c.drive.carrierOf(t, *cell), readingOf(t, *cell, c.noise));
    (record.*add)(std::move(element));
  }
}

// One priority element per carrier of `t`, from its system information.
template <typename Element, typename R>
void addPriorities(R& record, void (R::*add)(std::shared_ptr<Element>),
                   void (Element::*setChannel)(std::uint32_t), Technology t) {
  for (const Carrier& carrier : rulesOf(t).carriers) {
    auto element = std::make_shared<Element>();
    ((*element).*setChannel)(carrier.channel);
    element->setPrio(carrier.priority);
    (record.*add)(std::move(element));
  }
}

// The serving cell's receive readings, one per antenna: the level and quality in their reported
// ranges, the received power and the signal-to-noise ratio in dB(m).
template <typename R>
platform::Bytes servingMeasurement(const ReportContext& c, void (R::*setConnected)(bool),
                                   const Scale& levelScale, const Scale& qualityScale) {
  const Drive& d = c.drive;
  R r;
  r.setTimestamp(c.timeMs);
  (r.*setConnected)(d.connected());
  for (int antenna = 0; antenna < 2; ++antenna) {
    const Reading reading = readingOf(d.serving, d.servingCell(), c.noise);
    const bool lte = d.serves(Technology::Lte);
    auto e = std::make_shared<RxInfo>();
    e->setRssi(dB(lte ? lteRssiOf(reading.level, d.carrierOf(d.serving, d.servingCell()))
                      : reading.level - reading.quality));
    e->setRsrpRange(reportedU(levelScale, reading.level));
    e->setRsrqRange(reportedU(qualityScale, reading.quality));
    e->setSnr(dB(lte ? sinrOf(reading.level, c.noise) : reading.quality + 200));
    r.addRxInfo(std::move(e));
  }
  return encoded(r);
}

// A few transmit-power samples while the phone sends; none while idle.
template <typename R>
platform::Bytes txPower(const ReportContext& c, bool sending) {
  R r;
  r.setTimestamp(c.timeMs);
  const std::uint32_t samples = sending ? 1 + c.noise.below(4) : 0;
  const std::int32_t level = c.drive.servingCell().level;
  for (std::uint32_t i = 0; i < samples; ++i) {
    auto e = std::make_shared<TxPowerInfo>();
    e->setPucchTxPower(txPowerOf(level, c.noise) - 3);
    e->setPuschTxPower(txPowerOf(level, c.noise));
    e->setSubframeIndex(static_cast<std::uint32_t>(c.drive.clockMs / 1000 + i * 2) % 10);
    r.addTxPowerInfo(std::move(e));
  }
  return encoded(r);
}

}  // namespace simulator
