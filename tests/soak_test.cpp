// Hostile metric events along the whole road of an event: the baseband service, the wrapper's
// serial queue, the main queue and the hub. A report whose record decodes may change only its own
// store and the aggregate fields of its ID; every other event leaves the hub exactly as it was.
// VEMO_SOAK_EVENTS sets the number of events (the build sets the default: 10^5 under
// AddressSanitizer); the seed is fixed, so a failure repeats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "metric_events.h"
#include "metrics/date_text.h"
#include "metrics/metric_decoder.h"
#include "metrics/metric_validator.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"
#include "platform/services/log.h"
#include "random_records.h"
#include "scenario.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMO_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEMO_LEAK_CHECK 1
#endif
#ifdef VEMO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

using platform::Bytes;
using platform::Dictionary;
using platform::IpcDictionary;
using platform::IpcValue;
using platform::List;
using platform::Value;
using MV = MetricValidator;
using scenario::World;

namespace {

constexpr std::uint64_t kSeed = 20261221;
constexpr std::size_t kHugeListElements = 10000;

std::size_t eventCount() {
  const char* count = std::getenv("VEMO_SOAK_EVENTS");
  return count != nullptr ? std::strtoull(count, nullptr, 10) : VEMO_SOAK_DEFAULT_EVENTS;
}

struct LineCounts {
  std::size_t valid = 0;     // "Received Valid Metric"
  std::size_t dontCare = 0;  // "I dont care for this Metric"
  std::size_t idLines = 0;   // "Metric ID in Hex = …"
};

// While alive, standard output goes into a pipe that a thread drains, counting the hub's fixed
// lines; the label lines (the stores' text) are read and dropped.
class HubLines {
 public:
  HubLines() {
    std::fflush(stdout);
    int ends[2];
    if (::pipe(ends) != 0) return;
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    readEnd_ = ends[0];
    reader_ = std::thread([this] { drain(); });
  }
  ~HubLines() { finish(); }
  HubLines(const HubLines&) = delete;
  HubLines& operator=(const HubLines&) = delete;

  // Puts standard output back and reads the pipe to its end; the counts are final from here.
  void finish() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);  // closes the pipe's last write end
    ::close(saved_);
    saved_ = -1;
    reader_.join();
    ::close(readEnd_);
  }

  LineCounts counts;

 private:
  void drain() {
    std::string line;
    char chunk[1 << 16];
    for (ssize_t n; (n = ::read(readEnd_, chunk, sizeof chunk)) > 0;) {
      for (const char c : std::string_view(chunk, static_cast<std::size_t>(n))) {
        if (c != '\n') {
          line += c;
          continue;
        }
        counts.valid += line == "Received Valid Metric";
        counts.dontCare += line == "I dont care for this Metric";
        counts.idLines += line.starts_with("Metric ID in Hex = ");
        line.clear();
      }
    }
  }

  int saved_ = -1;
  int readEnd_ = -1;
  std::thread reader_;
};

// Equal and in the same order, all the way down: "exactly as before", and faster to check than
// dictionary equality, which does not depend on order.
bool identical(const Value& a, const Value& b);
bool identical(const Dictionary& a, const Dictionary& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.key == y.key && identical(x.value, y.value);
         });
}
bool identical(const Value& a, const Value& b) {
  if (a.dictionary() != nullptr && b.dictionary() != nullptr) {
    return identical(*a.dictionary(), *b.dictionary());
  }
  if (a.list() != nullptr && b.list() != nullptr) {
    return a.list()->size() == b.list()->size() &&
           std::equal(a.list()->begin(), a.list()->end(), b.list()->begin(),
                      [](const Value& x, const Value& y) { return identical(x, y); });
  }
  return a == b;
}
bool identical(const RowList& a, const RowList& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](const Dictionary& x, const Dictionary& y) { return identical(x, y); });
}
bool identical(const MetricStoreValue& a, const MetricStoreValue& b) {
  return a.has_value() == b.has_value() && (!a || identical(*a, *b));
}

// One event as the soak sends it: through the baseband service, or, for the kinds of value that
// IPC cannot carry (text, floating-point numbers, booleans, lists), handed to the hub on the main
// queue as the wrapper hands over a converted event.
struct SoakEvent {
  const char* kind;
  std::variant<IpcValue, Dictionary> body;
  std::optional<std::uint64_t> timestamp = {};  // the report's "timestamp", when forced
  // A report of huge lists: its route gets an ordinary report next, so the copies stay small.
  const metrics::MetricRoute* refill = nullptr;
};

// What the hub must make of the dictionary it is handed.
struct Verdict {
  bool dictionary = false;  // false: the hub is handed none and does nothing at all
  std::optional<std::int64_t> id;
  const metrics::MetricRoute* route = nullptr;
  bool valid = false;  // a handled ID with a payload of bytes that decode as its record
};

Verdict judge(const std::optional<Dictionary>& event) {
  Verdict v;
  if (!event) return v;
  v.dictionary = true;
  if (const Value* id = event->find(MV::metricIDKey)) v.id = id->int64Value();
  if (v.id) v.route = metrics::routeFor(*v.id);
  const Value* payload = event->find(MV::payloadKey);
  v.valid = v.route != nullptr && payload != nullptr && payload->bytes() != nullptr &&
            v.route->record.decode(*payload->bytes()).has_value();
  return v;
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    previousSink_ = platform::setLogSink([](std::string_view) {});  // the wrapper logs every event
    hub_ = MV::sharedInstance();
    expected_ = scenario::worldOf(*hub_);
  }
  void TearDown() override { platform::setLogSink(std::move(previousSink_)); }

  // Sends the event, then compares the hub with the copy: the fields of a valid report's ID are
  // taken over, every other one must be as it was.
  void send(const SoakEvent& event, std::size_t index) {
    const std::optional<std::int64_t> previousID = hub_->metricID();
    Verdict verdict;
    if (const auto* ipc = std::get_if<IpcValue>(&event.body)) {
      verdict = judge(platform::toPlatformDictionary(*ipc));
      if (!sendThroughService(*ipc)) problem(index, event, "did not pass the wrapper's queue");
    } else {
      const auto dict = std::make_shared<const Dictionary>(std::get<Dictionary>(event.body));
      verdict = judge(*dict);
      platform::mainQueue()->async([hub = hub_, dict] { hub->metricsDidUpdate(dict); });
      platform::runMainLoopUntilIdle();
    }

    if (hub_->metricID() != (verdict.dictionary ? verdict.id : previousID)) {
      problem(index, event, "metricID");
    }
    const std::vector<const void*> own =
        verdict.valid ? ownFields(*verdict.route) : std::vector<const void*>{};
    scenario::forEachField(*hub_, expected_, [&](const char* name, const auto& field, auto& copy) {
      const bool mayChange = std::find(own.begin(), own.end(), &field) != own.end();
      if (mayChange || !identical(field, copy)) {
        if (!mayChange) problem(index, event, std::string(name) + " changed");
        copy = field;
      }
    });
    if (verdict.valid) expectStored(*verdict.route, event, index);

    lines_.valid += verdict.valid;
    lines_.dontCare += verdict.dictionary && verdict.route == nullptr;
    lines_.idLines += verdict.dictionary && verdict.id.has_value();
    validReports_ += verdict.valid;
  }

  // The store and the aggregate fields that an event of the route may write.
  std::vector<const void*> ownFields(const metrics::MetricRoute& route) {
    std::vector<const void*> own{&hub_->store(route.store)};
    if (route.post == nullptr) return own;
    for (const metrics::ListRule& rule : route.post->lists) {
      own.push_back(&rule.target(*hub_));
      if (rule.timestampParameters != nullptr) own.push_back(&rule.timestampParameters(*hub_));
    }
    return own;
  }

  // A report is stored; a forced timestamp of 0 or 2^64-1 as its date text or as the number.
  void expectStored(const metrics::MetricRoute& route, const SoakEvent& event, std::size_t index) {
    const MetricStoreValue& store = hub_->store(route.store);
    if (!store) return problem(index, event, "a valid report was not stored");
    if (!event.timestamp) return;
    const Value wanted = route.timestamp == metrics::TimestampRule::LeftAsNumber
                             ? Value::u64(*event.timestamp)
                         : *event.timestamp == 0 ? Value::text("1970-01-01 00:00:00 UTC")
                                                 : Value::text(metrics::kUnshowableDateText);
    const Value* timestamp = store->find("timestamp");
    if (timestamp == nullptr || !(*timestamp == wanted)) {
      problem(index, event, "stored timestamp " + (timestamp ? timestamp->textForm() : "none"));
    }
  }

  // Standard output is the pipe meanwhile, so failures are collected and reported after.
  void problem(std::size_t index, const SoakEvent& event, const std::string& what) {
    if (problems_.size() < 20) {
      problems_.push_back(platform::formatf("event %zu (%s): %s", index, event.kind, what.c_str()));
    }
  }

  // ---- Events ----

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  const metrics::MetricRoute& anyRoute() {
    const auto routes = metrics::metricRoutes();
    return routes[below(routes.size())];
  }
  Bytes report(const metrics::MetricRoute& route, const RecordShape& shape = {}) {
    return randomRecordBytes(*route.record.descriptor, rng_, shape);
  }
  Bytes randomBytes(std::size_t maxSize) {
    std::string bytes(below(maxSize + 1), '\0');
    for (char& c : bytes) c = static_cast<char>(rng_());
    return Bytes(bytes);
  }
  Bytes truncated(const Bytes& bytes) {
    return Bytes(bytes.view().substr(0, bytes.empty() ? 0 : below(bytes.size())));
  }
  // Any ID: mostly handled, sometimes one of the two the hub names but does not handle, a
  // neighbour of a handled one, or anything at all.
  std::int64_t anyID() {
    switch (below(6)) {
      case 0:
        return chance(0.5) ? MV::K_LTE_RLF : MV::K_LTE_SCELL_MEAS;
      case 1:
        return anyRoute().metricID + (chance(0.5) ? 1 : -1);
      case 2:
        return static_cast<std::int64_t>(rng_());
      case 3:
        return std::array<std::int64_t, 5>{0, -1, 0x3C0000,
                                           std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()}[below(5)];
      default:
        return anyRoute().metricID;
    }
  }
  // A payload: a report of some record, random bytes, or a truncated report.
  Bytes anyPayload() {
    switch (below(3)) {
      case 0:
        return report(anyRoute());
      case 1:
        return randomBytes(64);
      default:
        return truncated(report(anyRoute()));
    }
  }

  static SoakEvent ipcEvent(const char* kind, std::int64_t id, IpcValue payload) {
    return {kind, IpcValue(ipcMetricEvent(id, std::move(payload)))};
  }
  static SoakEvent directEvent(const char* kind, Value id, Value payload) {
    return {kind, Dictionary{{MV::metricIDKey, std::move(id)},
                             {MV::payloadKey, std::move(payload)},
                             {MV::profileIDKey, Value::i64(0)}}};
  }

  SoakEvent nextEvent() {
    const metrics::MetricRoute& route = anyRoute();
    switch (kinds_(rng_)) {
      case 0:
        return ipcEvent("report", route.metricID, IpcValue::data(report(route)));
      case 1: {
        const std::uint64_t timestamp = chance(0.5) ? 0 : std::numeric_limits<std::uint64_t>::max();
        SoakEvent e = ipcEvent("extreme timestamp", route.metricID,
                               IpcValue::data(report(route, {.timestamp = timestamp})));
        e.timestamp = timestamp;
        return e;
      }
      case 2:
        return hugeEvent(route);
      case 3:
        return ipcEvent("random bytes", route.metricID, IpcValue::data(randomBytes(256)));
      case 4:
        return ipcEvent("truncated report", route.metricID,
                        IpcValue::data(truncated(report(route, kFullRecord))));
      case 5:
        return ipcEvent("any ID", anyID(), IpcValue::data(anyPayload()));
      case 6:
        return payloadOfWrongKind(route);
      case 7:
        return idMissingOrMistyped(route);
      default: {
        const IpcValue notADictionary[] = {IpcValue(), IpcValue::int64(route.metricID),
                                           IpcValue::data(report(route))};
        return {"event not a dictionary", notADictionary[below(3)]};
      }
    }
  }

  // A report with one list of 10^4 elements; also whole or truncated as the payload of any ID.
  SoakEvent hugeEvent(const metrics::MetricRoute& route) {
    const Bytes huge = report(route, {.hugeList = kHugeListElements});
    switch (below(3)) {
      case 0:
        return ipcEvent("huge truncated", route.metricID, IpcValue::data(truncated(huge)));
      case 1:
        return ipcEvent("huge, any ID", anyID(), IpcValue::data(huge));
      default: {
        SoakEvent e = ipcEvent("huge list", route.metricID, IpcValue::data(huge));
        e.refill = &route;
        return e;
      }
    }
  }

  SoakEvent payloadOfWrongKind(const metrics::MetricRoute& route) {
    const std::int64_t id = route.metricID;
    const Value bytes(report(route));
    switch (below(9)) {
      case 0:
        return ipcEvent("payload a number", id, IpcValue::int64(id));
      case 1:
        return ipcEvent("payload a dictionary", id,
                        IpcValue(ipcMetricEvent(id, IpcValue::data(report(route)))));
      case 2:
        return ipcEvent("payload null", id, IpcValue());
      case 3:
        return {"payload missing",
                IpcValue(IpcDictionary{{bexa::kKeyMetricID, IpcValue::int64(id)}})};
      case 4:
        return directEvent("payload text", Value::i64(id), Value::text(bytes.bytes()->view()));
      case 5:
        return directEvent("payload a float", Value::i64(id), Value::f64(1.5));
      case 6:
        return directEvent("payload a boolean", Value::i64(id), Value::boolean(true));
      case 7:
        return directEvent("payload a list", Value::i64(id), Value(List{bytes}));
      default:
        return directEvent("payload a platform dictionary", Value::i64(id),
                           Value(Dictionary{{MV::payloadKey, bytes}}));
    }
  }

  // Without a numeric "kKeyMetricID", or with a number of another kind (which is still an ID).
  SoakEvent idMissingOrMistyped(const metrics::MetricRoute& route) {
    const IpcValue ipcPayload = IpcValue::data(report(route));
    const Value payload(report(route));
    const auto id = static_cast<double>(route.metricID);
    switch (below(10)) {
      case 0:
        return {"ID missing", IpcValue(IpcDictionary{{bexa::kKeyPayload, ipcPayload}})};
      case 1:
        return {"ID bytes",
                IpcValue(IpcDictionary{{bexa::kKeyMetricID, IpcValue::data(Bytes("3C4E04"))},
                                       {bexa::kKeyPayload, ipcPayload}})};
      case 2:
        return {"ID a dictionary",
                IpcValue(IpcDictionary{{bexa::kKeyMetricID, IpcValue(ipcMetricEvent(1, {}))},
                                       {bexa::kKeyPayload, ipcPayload}})};
      case 3:
        return {"ID null", IpcValue(IpcDictionary{{bexa::kKeyMetricID, IpcValue()},
                                                  {bexa::kKeyPayload, ipcPayload}})};
      case 4:
        return directEvent("ID text", Value::text(std::to_string(route.metricID)), payload);
      case 5:
        return directEvent("ID a list", Value(List{Value::i64(route.metricID)}), payload);
      case 6:
        return directEvent("ID a float", Value::f64(id + 0.25), payload);
      case 7:
        return directEvent("ID NaN", Value::f64(std::nan("")), payload);
      case 8:
        return directEvent("ID a boolean", Value::boolean(true), payload);
      default:
        return directEvent("ID unsigned", Value::u64(std::numeric_limits<std::uint64_t>::max()),
                           payload);
    }
  }

  std::mt19937_64 rng_{kSeed};
  // Weights of the cases of `nextEvent`: a huge list about once in 2000 events.
  std::discrete_distribution<int> kinds_{30, 6, 0.05, 12, 12, 10, 10, 10, 2};
  std::shared_ptr<MV> hub_;
  World expected_;
  std::vector<std::string> problems_;
  LineCounts lines_;  // what the hub must print
  std::size_t validReports_ = 0;

 private:
  platform::LogSink previousSink_;
};

}  // namespace

TEST_F(Soak, MalformedEventsChangeNothingAndReportsOnlyTheirOwnFields) {
  const std::size_t count = eventCount();
  HubLines printed;
  for (std::size_t i = 0; i < count; ++i) {
    const SoakEvent event = nextEvent();
    send(event, i);
    if (event.refill != nullptr) {  // every list filled: all rows of the ID are replaced
      const metrics::MetricRoute& route = *event.refill;
      send(ipcEvent("full report", route.metricID, IpcValue::data(report(route, kFullRecord))), i);
    }
  }
  printed.finish();

  for (const std::string& p : problems_) ADD_FAILURE() << p;
  EXPECT_EQ(printed.counts.valid, lines_.valid);
  EXPECT_EQ(printed.counts.dontCare, lines_.dontCare);
  EXPECT_EQ(printed.counts.idLines, lines_.idLines);
  EXPECT_GT(validReports_, count / 5);  // the mix keeps reports coming
#ifdef VEMO_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks: see the report above";
#endif
}
