#include "metrics/metric_validator.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "metrics/date_text.h"
#include "metrics/metric_decoder.h"
#include "metrics/print_line.h"

namespace {

// Prints "Metric ID in Hex = " and the ID as "%2llX" formats it: upper-case hexadecimal digits
// of its 64-bit pattern, at least two characters wide, padded with blanks.
void printIDLine(std::int64_t id) {
  constexpr std::string_view kPrefix = "Metric ID in Hex = ";
  char line[kPrefix.size() + 16];
  char* const end = std::end(line);
  char* p = end;
  auto bits = static_cast<std::uint64_t>(id);
  do {
    *--p = "0123456789ABCDEF"[bits & 0xF];
    bits >>= 4;
  } while (bits != 0);
  if (end - p < 2) *--p = ' ';
  p -= kPrefix.size();
  kPrefix.copy(p, kPrefix.size());
  metrics::printLine({p, static_cast<std::size_t>(end - p)});
}

}  // namespace

std::shared_ptr<MetricValidator> MetricValidator::sharedInstance() {
  // A function-local static is initialised once even when threads race to it; never destroyed.
  static const auto* const instance = new std::shared_ptr<MetricValidator>(init());
  return *instance;
}

std::shared_ptr<MetricValidator> MetricValidator::init() {
  auto hub = std::make_shared<MetricValidator>(Token{});
  // Only now is the hub owned by a shared pointer the wrapper can hold weakly; events that
  // arrive before this are logged and dropped by the wrapper.
  if (hub->mySharedBexaInstance_) hub->mySharedBexaInstance_->setDelegate(hub);
  return hub;
}

MetricValidator::MetricValidator(Token) : mySharedBexaInstance_(BexaWrapper::sharedInstance()) {
  // Aggregates and stores have their defaults by now; listening comes before the hub is the
  // wrapper's delegate.
  if (mySharedBexaInstance_) mySharedBexaInstance_->listen();
}

void MetricValidator::metricsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) {
  if (!dict) return;
  if (isMetricIDValidWithMetricdict(*dict)) metrics::printLine("Received Valid Metric");
}

void MetricValidator::eventsDidUpdate(std::shared_ptr<const platform::Dictionary> /*dict*/) {
  metrics::printLine("I dont care for events");
}

bool MetricValidator::isMetricIDValidWithMetricdict(const platform::Dictionary& dict) {
  const platform::Value* id = dict.find(metricIDKey);
  metricID_ = id != nullptr ? id->int64Value() : std::nullopt;
  const metrics::MetricRoute* route = nullptr;
  if (metricID_) {
    printIDLine(*metricID_);
    route = metrics::routeFor(*metricID_);
  }
  if (route == nullptr) {
    metrics::printLine("I dont care for this Metric");
    return false;
  }
  const platform::Value* payload = dict.find(payloadKey);
  return metrics::decodeMetric(*this, *route, payload != nullptr ? payload->bytes() : nullptr);
}

std::string MetricValidator::epochtohuman(double epochtime) {
  return std::string(metrics::dateText(epochtime).view());
}
