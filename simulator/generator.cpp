/*
 * Merges two sources of events in time order: metric reports that recur at configured periods, and
 * triggers the simulated drive queues as it moves. Asking for the next event picks the earliest
 * scheduled report and runs the drive on to its time, and queued triggers then go out before that
 * report. Peeking at the next time and taking the event share this search, so a peek already moves
 * the drive. Single reports on request use the same drive but leave the schedule alone.
 */
#include "simulator/generator.h"

#include <algorithm>
#include <utility>

#include "platform/services/bexa_client.h"
#include "simulator/drive.h"
#include "simulator/reports.h"

namespace simulator {

struct Generator::State {
  // The noise stream gets a seed of its own, so its draws do not shift the drive's random
  // sequence.
  State(std::uint64_t seed, std::uint64_t startMs, Technology start)
      : drive(seed, startMs, start), noise(seed ^ 0x6E6F697365ull) {}

  struct Scheduled {
    const ReportKind* kind;
    std::uint32_t periodMs;
    std::uint64_t dueMs;
  };

  Event metricEvent(const ReportKind& kind, std::uint64_t timeMs) {
    drive.advanceTo(timeMs);
    Event event{bexa::kEventMetric, kind.metricID, timeMs, {}};
    event.payload.set(bexa::kKeyMetricID, platform::IpcValue::int64(kind.metricID));
    event.payload.set(bexa::kKeyPayload,
                      platform::IpcValue::data(kind.build({drive, noise, timeMs})));
    event.payload.set(bexa::kKeyProfileID, platform::IpcValue::int64(0));
    return event;
  }

  // Needs a queued trigger. References count from 1 and carry on across reconfiguration.
  Event triggerEvent() {
    const Trigger trigger = drive.triggers.front();
    drive.triggers.erase(drive.triggers.begin());
    Event event{bexa::kEventTrigger, 0, trigger.timeMs, {}};
    event.payload.set(bexa::kKeyTriggerRef, platform::IpcValue::int64(++triggerRef));
    event.payload.set(bexa::kKeyTriggerType, platform::IpcValue::int64(0));
    event.payload.set(bexa::kKeyTriggerID, platform::IpcValue::int64(trigger.triggerID));
    event.payload.set(bexa::kKeyProfileID, platform::IpcValue::int64(0));
    return event;
  }

  // On equal due times the entry configured first wins. The pointer holds until the schedule is
  // rebuilt or cleared.
  Scheduled* earliest() {
    if (schedule.empty()) return nullptr;
    return &*std::min_element(
        schedule.begin(), schedule.end(),
        [](const Scheduled& a, const Scheduled& b) { return a.dueMs < b.dueMs; });
  }
  // The next report the modem has to send, driving on to each one's time first (which may
  // change cells: those triggers go out before it); a report it has nothing for then waits for
  // its next period.
  Scheduled* due() {
    for (Scheduled* next = earliest(); next != nullptr; next = earliest()) {
      drive.advanceTo(next->dueMs);
      // With a trigger waiting, the returned entry may itself have nothing to send, so callers
      // look at the triggers first.
      if (!drive.triggers.empty() || sentNow(*next->kind, drive)) return next;
      next->dueMs += next->periodMs;
    }
    return nullptr;
  }

  Drive drive;
  Random noise;
  std::vector<Scheduled> schedule;
  std::int64_t triggerRef = 0;
};

Generator::Generator(std::uint64_t seed, std::uint64_t startMs, Technology start)
    : state_(std::make_unique<State>(seed, startMs, start)) {}
Generator::~Generator() = default;
Generator::Generator(Generator&&) noexcept = default;
Generator& Generator::operator=(Generator&&) noexcept = default;

void Generator::configure(const Configuration& configuration, std::uint64_t nowMs) {
  state_->schedule.clear();
  state_->drive.triggers.clear();  // what happened before is not news any more
  for (const Configuration::Entry& entry : configuration.entries) {
    const ReportKind* kind = reportKind(entry.metricID);
    // A zero period would make the offset draw divide by zero and keep due() from ever moving past
    // the entry.
    if (kind == nullptr || entry.periodMs == 0) continue;
    // Spreads the first reports: a 500 ms period starts 0 to 499 ms after nowMs, a 10 s period 0
    // to 999 ms after.
    const std::uint32_t offset = state_->noise.below(std::min<std::uint32_t>(entry.periodMs, 1000));
    state_->schedule.push_back({kind, entry.periodMs, nowMs + offset});
  }
}

void Generator::clear() { state_->schedule.clear(); }

std::optional<std::uint64_t> Generator::nextDueMs() {
  const State::Scheduled* next = state_->due();
  if (next == nullptr) return std::nullopt;
  const auto& triggers = state_->drive.triggers;
  // The drive may have run past a trigger on its way to the report: with one at 7000 and the
  // report due at 7400, the answer is 7000.
  return triggers.empty() ? next->dueMs : std::min(next->dueMs, triggers.front().timeMs);
}

std::optional<Event> Generator::next() {
  State::Scheduled* next = state_->due();
  if (next == nullptr) return std::nullopt;
  if (!state_->drive.triggers.empty()) return state_->triggerEvent();
  const std::uint64_t timeMs = next->dueMs;
  // Counts from the due time, not from when the caller asks, so the period does not drift.
  next->dueMs += next->periodMs;
  return state_->metricEvent(*next->kind, timeMs);
}

std::optional<Event> Generator::report(std::int64_t metricID, std::uint64_t timeMs) {
  const ReportKind* kind = reportKind(metricID);
  if (kind == nullptr) return std::nullopt;
  state_->drive.advanceTo(timeMs);
  // Asked only after the drive has moved, since the serving technology may have changed on the
  // way.
  if (!sentNow(*kind, state_->drive)) return std::nullopt;
  return state_->metricEvent(*kind, timeMs);
}

std::span<const std::int64_t> Generator::metricIDs() {
  static const std::vector<std::int64_t> ids = [] {
    std::vector<std::int64_t> out;
    for (const ReportKind& kind : reportKinds()) out.push_back(kind.metricID);
    return out;
  }();
  return ids;
}

}  // namespace simulator
