// The metric reports the simulated modem can send: one table from metric ID to when the modem
// sends it and the code that builds its payload from the drive.
#pragma once

#include <cstdint>
#include <span>

#include "platform/services/value.h"
#include "simulator/drive.h"

namespace simulator {

struct ReportContext {
  const Drive& drive;
  Random& noise;  // measurement noise, apart from the drive's own sequence
  std::uint64_t timeMs;
};

// When the modem has a report of a kind to send: always (RRC states, mobility management,
// bearers, SIM), or only while its technology serves (its serving cell, measurements, power and
// configuration); GSM measures its serving cell one way when idle, another when dedicated.
enum class SentWhile : std::uint8_t {
  Always,
  LteServes,
  UmtsServes,
  GsmServes,
  GsmIdle,
  GsmDedicated
};

struct ReportKind {
  std::int64_t metricID;
  SentWhile sentWhile;
  platform::Bytes (*build)(const ReportContext& context);
};

// Whether the modem sends a report of `kind` now.
bool sentNow(const ReportKind& kind, const Drive& drive) noexcept;

// Every report it builds, in metric ID order.
std::span<const ReportKind> reportKinds();
// The entry of `metricID`, or none.
const ReportKind* reportKind(std::int64_t metricID);

// The reports of each technology, and those of all of them (mobility management, bearers, SIM).
std::span<const ReportKind> lteReports();
std::span<const ReportKind> umtsReports();
std::span<const ReportKind> gsmReports();
std::span<const ReportKind> commonReports();

}  // namespace simulator
