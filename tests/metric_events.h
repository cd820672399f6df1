// Metric events as the baseband service sends them, for the tests of the hub.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/services/bexa_client.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"
#include "platform/services/value.h"
#include "records/wire_codable.h"

// A record's wire bytes, as a payload.
inline platform::Bytes encode(const WireCodable& record) {
  WireWriter w;
  record.writeTo(w);
  return w.bytes();
}

// A metric event with its three keys; profile 0.
inline platform::IpcDictionary ipcMetricEvent(std::int64_t id, platform::IpcValue payload) {
  return platform::IpcDictionary{{bexa::kKeyMetricID, platform::IpcValue::int64(id)},
                                 {bexa::kKeyPayload, std::move(payload)},
                                 {bexa::kKeyProfileID, platform::IpcValue::int64(0)}};
}

// Sends one metric event through the baseband service and lets it pass the wrapper's queue and
// then the main queue. False when it was not queued for exactly one client or did not pass the
// wrapper's queue in time.
inline bool sendThroughService(const platform::IpcValue& event) {
  const bool queued = bexa::service::sendEvent(bexa::kEventMetric, event) == 1;
  const bool delivered = bexa::service::waitForDeliveries(std::chrono::seconds(10));
  platform::runMainLoopUntilIdle();
  return queued && delivered;
}
