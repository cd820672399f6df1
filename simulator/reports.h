// The metric reports the simulated modem can send: one table from metric ID to the code that
// builds that report's payload from the drive.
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

struct ReportKind {
  std::int64_t metricID;
  platform::Bytes (*build)(const ReportContext& context);
};

// Every report it builds, in metric ID order.
std::span<const ReportKind> reportKinds();
// The entry of `metricID`, or none.
const ReportKind* reportKind(std::int64_t metricID);

}  // namespace simulator
