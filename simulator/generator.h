// The simulated modem's event source: a drive through a small network, reported as the metric
// events a baseband manager sends. Deterministic and free of threads and clocks: the same seed,
// start, configuration and calls give the same events, so tests and benchmarks can drive it
// directly; the Simulator paces it in real time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/ipc.h"
#include "simulator/network.h"

namespace simulator {

// The metrics to report and how often: what the "deviceconfig" resource lists.
struct Configuration {
  struct Entry {
    std::int64_t metricID;
    std::uint32_t periodMs;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;  // in the order listed, one per metric ID
  friend bool operator==(const Configuration&, const Configuration&) = default;
};

// A configuration, or why the text is not one (the line and what is wrong with it).
struct ParsedConfiguration {
  std::optional<Configuration> configuration;
  std::string error;
};

// One entry per line: a metric ID (hexadecimal with 0x, or decimal) and its period with its unit
// ("500ms", "2s"); "#" starts a comment. Every ID must be one the generator builds, listed once.
ParsedConfiguration parseConfiguration(std::string_view text);

// The mix of the shipped resource oxa_test_lte.deviceconfig, built into the library.
std::string_view defaultConfigurationText();
const Configuration& defaultConfiguration();

// One event as the service hands it to sendEvent.
struct Event {
  std::string_view name;            // bexa::kEventMetric or bexa::kEventTrigger
  std::int64_t metricID = 0;        // of a metric event; 0 for a trigger event
  std::uint64_t timeMs = 0;         // milliseconds since 1970; the payload's timestamp
  platform::IpcDictionary payload;  // metric: kKeyMetricID, kKeyPayload, kKeyProfileID
};

class Generator {
 public:
  // A drive of `seed` whose clock starts at `startMs`, reporting nothing until configured. It
  // starts on `start`: the viewer's drive on LTE, tests where the screens they look at have data
  // (see Drive).
  Generator(std::uint64_t seed, std::uint64_t startMs, Technology start = Technology::Lte);
  ~Generator();
  Generator(Generator&&) noexcept;
  Generator& operator=(Generator&&) noexcept;

  // Reports `configuration` from `nowMs` on: each metric first within its period (within a
  // second for the longer ones), then once per period while the modem has it to send (the
  // reports of a technology only while it serves). The drive itself goes on.
  void configure(const Configuration& configuration, std::uint64_t nowMs);
  // Reports nothing more until configured again.
  void clear();

  // When the next event of the mix is due, the drive moved on to just before it; none while
  // nothing is configured.
  std::optional<std::uint64_t> nextDueMs();
  // The next event of the mix (metric reports at their periods, trigger events when the drive
  // changes cell, connection or area), moving the generator's clock to its time; none while
  // nothing is configured.
  std::optional<Event> next();

  // One report of `metricID` at `timeMs` (the drive moved on to then, never back), outside the
  // mix; none for an ID it does not build or has nothing of then.
  std::optional<Event> report(std::int64_t metricID, std::uint64_t timeMs);

  // The metric IDs it builds: the 29 the hub handles and two it does not (0x3C4E25, 0x3CD301).
  static std::span<const std::int64_t> metricIDs();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The metric ID of the SIM-files report, and the trigger ID of a query that asks for it.
inline constexpr std::int64_t kSimFilesMetricID = 0x3C0013;
inline constexpr std::int64_t kSimFilesTriggerID = 0x7F0013;

}  // namespace simulator
