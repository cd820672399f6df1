#include "metrics/metric_validator.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "metrics/metric_decoder.h"
#include "platform/log.h"

namespace {

// The seconds from 1970 of 0001-01-01 and 10000-01-01 (proleptic Gregorian, UTC), widened by
// two days so that every zone's local year 1 to 9999 passes; the year is checked after.
constexpr double kFirstShowableSecond = -62135596800.0 - 2 * 86400.0;
constexpr double kPastLastShowableSecond = 253402300800.0 + 2 * 86400.0;

// The short zone name: the zone's abbreviation, or "GMT+5:30" style where the zone has only a
// numeric one (such as "+0530").
std::string shortZoneName(const std::tm& local) {
  char name[64];
  if (std::strftime(name, sizeof name, "%Z", &local) > 0 && name[0] != '+' && name[0] != '-') {
    return name;
  }
  char offset[16];
  if (std::strftime(offset, sizeof offset, "%z", &local) != 5) return "GMT";
  const int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
  const int minutes = (offset[3] - '0') * 10 + (offset[4] - '0');
  if (hours == 0 && minutes == 0) return "GMT";
  return minutes == 0 ? platform::formatf("GMT%c%d", offset[0], hours)
                      : platform::formatf("GMT%c%d:%02d", offset[0], hours, minutes);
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
    metrics::printLine(
        platform::formatf("Metric ID in Hex = %2llX", static_cast<unsigned long long>(*metricID_)));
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
  // Whole seconds, toward the earlier one, as a date formatter shows them.
  const double seconds = std::floor(epochtime / 1000.0);
  if (!(seconds >= kFirstShowableSecond && seconds < kPastLastShowableSecond)) {
    return std::string(kUnshowableDateText);
  }
  const auto when = static_cast<std::time_t>(seconds);
  ::tzset();  // the zone in force now, not the one of the first call
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return std::string(kUnshowableDateText);
  const long year = local.tm_year + 1900L;
  if (year < 1 || year > 9999) return std::string(kUnshowableDateText);
  return platform::formatf("%04ld-%02d-%02d %02d:%02d:%02d %s", year, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                           shortZoneName(local).c_str());
}
