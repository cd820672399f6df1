// Feeds arbitrary bytes to the metric hub as one metric event: the first byte picks the metric
// ID (one of the 29 handled ones in ascending order, then a few the hub does not handle), the rest
// is the payload. The event takes the hub's whole road for its ID: decode, store, timestamp, label
// line, conversions, flattening, band text and template refresh. Whatever the bytes, the hub
// records the ID, stores exactly the payloads that decode, and keeps its aggregates well formed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "metrics/metric_decoder.h"
#include "metrics/metric_validator.h"
#include "platform/services/log.h"

namespace {

using platform::Dictionary;
using platform::Value;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::int64_t> makeMetricIDs() {
  std::vector<std::int64_t> ids;
  for (const metrics::MetricRoute& route : metrics::metricRoutes()) ids.push_back(route.metricID);
  for (std::int64_t unhandled : {MetricValidator::K_LTE_RLF, MetricValidator::K_LTE_SCELL_MEAS,
                                 std::int64_t{0}, std::int64_t{-1}}) {
    ids.push_back(unhandled);
  }
  return ids;
}

// A parameter dictionary holds exactly the keys of its template.
bool hasTemplateKeys(const Dictionary& parameters) {
  static const Dictionary* const kTemplates[] = {new Dictionary(lteSelReselTemplate()),
                                                 new Dictionary(umtsSelReselTemplate())};
  for (const Dictionary* keys : kTemplates) {
    if (parameters.size() != keys->size()) continue;
    bool all = true;
    for (const auto& entry : *keys) all = all && parameters.contains(entry.key.view());
    if (all) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The hub prints a few lines per event and the records log unknown tags: keep runs quiet.
  platform::setLogSink([](std::string_view) {});
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) ::dup2(devNull, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::int64_t> kMetricIDs = makeMetricIDs();
  if (size == 0) return 0;
  const std::int64_t id = kMetricIDs[data[0] % kMetricIDs.size()];
  const platform::Bytes payload =
      platform::bytesOf(std::span<const std::uint8_t>(data + 1, size - 1));

  MetricValidator& hub = *MetricValidator::sharedInstance();
  const metrics::MetricRoute* route = metrics::routeFor(id);
  const MetricStoreValue before = route != nullptr ? hub.store(route->store) : std::nullopt;
  const bool decodes = route != nullptr && route->record.decode(payload).has_value();

  hub.metricsDidUpdate(std::make_shared<const Dictionary>(
      Dictionary{{MetricValidator::metricIDKey, Value::i64(id)},
                 {MetricValidator::payloadKey, Value(payload)},
                 {MetricValidator::profileIDKey, Value::i64(0)}}));

  check(hub.metricID() == id);
  if (route == nullptr) return 0;
  const MetricStoreValue& store = hub.store(route->store);
  check(decodes ? store.has_value() : store == before);
  if (route->post == nullptr) return 0;
  for (const metrics::ListRule& rule : route->post->lists) {
    check(!rule.target(hub).empty());  // a record's dictionary has no entry for an empty list
    if (rule.timestampParameters != nullptr) check(hasTemplateKeys(rule.timestampParameters(hub)));
  }
  return 0;
}
