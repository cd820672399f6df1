/*
 * Turns service commands into changes of the generator's schedule and sends the resulting events
 * from a thread of its own. Commands arrive through the observer and reach onCommand, which
 * updates the configuration and the generator under mutex_ and wakes run(). That loop sleeps until
 * the next report is due, takes it under mutex_ and sends it with mutex_ released. Where both
 * locks are held, mutex_ is taken before sending_.
 */
#include "simulator/simulator.h"

#include <utility>

#include "platform/services/log.h"

namespace simulator {

// Lets the observer outlive the simulator: a command under way when it is destroyed finds no
// target instead of a dangling one.
struct Simulator::Link {
  // Held for the whole of a command, so the destructor cannot clear target while onCommand is
  // still running.
  std::mutex mutex;
  Simulator* target = nullptr;  // guarded by mutex
};

namespace {

// Reports more than this late (the machine slept, say) are dropped rather than sent in a burst.
constexpr std::uint64_t kMaxLatenessMs = 5000;

std::uint64_t epochMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Gives none alike for a request that is not a dictionary, a missing key and a value that is not a
// 64-bit integer.
std::optional<std::int64_t> int64Entry(const platform::IpcValue& request, std::string_view key) {
  const platform::IpcDictionary* d = request.dictionary();
  const platform::IpcValue* value = d != nullptr ? d->find(key) : nullptr;
  if (value == nullptr || value->int64() == nullptr) return std::nullopt;
  return *value->int64();
}

}  // namespace

std::uint64_t seedFromClock() {
  return epochMs() ^
         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

Simulator::Simulator(std::uint64_t seed, Technology start)
    : startSteady_(std::chrono::steady_clock::now()),
      startMs_(epochMs()),
      generator_(seed, startMs_, start),
      link_(std::make_shared<Link>()) {
  link_->target = this;
  observer_ = bexa::service::addCommandObserver(
      [link = link_](const bexa::service::Call& call) -> std::optional<CommandResult> {
        std::lock_guard lock(link->mutex);
        return link->target != nullptr ? link->target->onCommand(call) : std::nullopt;
      });
  // Started last, because run() uses the generator, the mutexes and the start times at once.
  thread_ = std::thread([this] { run(); });
}

Simulator::~Simulator() {
  bexa::service::removeCommandObserver(observer_);
  {
    // Waits here for a command under way; later ones find a null target.
    std::lock_guard lock(link_->mutex);
    link_->target = nullptr;
  }
  {
    // Set under mutex_ so that run() cannot miss it between testing stopping_ and starting to
    // wait. The join must then finish before the members are destroyed.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Steady time from the start on, so that pacing survives changes of the wall clock.
std::uint64_t Simulator::nowMs() const {
  // With a start at 1,000,000 ms and 2,500 ms of steady time since, this gives 1,002,500, even if
  // the wall clock was set back meanwhile.
  return startMs_ +
         static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - startSteady_)
                                        .count());
}

std::optional<CommandResult> Simulator::onCommand(const bexa::service::Call& command) {
  if (command.name == bexa::kCommandAddConfiguration) {
    const platform::IpcDictionary* request = command.request.dictionary();
    const platform::IpcValue* payload =
        request != nullptr ? request->find(bexa::kKeyPayload) : nullptr;
    if (payload == nullptr || payload->data() == nullptr) {
      return CommandResult{1, "No configuration payload"};
    }
    ParsedConfiguration parsed = parseConfiguration(payload->data()->view());
    if (!parsed.configuration) return CommandResult{2, "Unreadable configuration: " + parsed.error};
    {
      std::lock_guard lock(mutex_);
      // Kept as well as handed to the generator, because run() configures again from it after a
      // long delay.
      configuration_ = std::move(parsed.configuration);
      generator_.configure(*configuration_, nowMs());
    }
    // The sending thread may be waiting without a limit or for a later time, so it has to look at
    // the new schedule.
    wake_.notify_all();
  } else if (command.name == bexa::kCommandClearConfiguration) {
    {
      std::lock_guard lock(mutex_);
      configuration_.reset();
      generator_.clear();
    }
    std::lock_guard sent(sending_);  // one already taken goes out before the clear returns
  } else if (command.name == bexa::kCommandQueryMetric) {
    const std::optional<std::int64_t> trigger = int64Entry(command.request, bexa::kKeyTriggerID);
    // A missing trigger also compares unequal, so both failures arrive here and differ only in
    // their text.
    if (trigger != kSimFilesTriggerID) {
      return CommandResult{3, trigger ? platform::formatf("Unknown trigger ID 0x%llX",
                                                          static_cast<unsigned long long>(*trigger))
                                      : std::string("No trigger ID")};
    }
    std::optional<Event> event;
    {
      std::lock_guard lock(mutex_);
      event = generator_.report(kSimFilesMetricID, nowMs());
    }
    bexa::service::sendEvent(event->name, platform::IpcValue(std::move(event->payload)));
  }
  return std::nullopt;
}

void Simulator::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const std::optional<std::uint64_t> due = generator_.nextDueMs();
    if (!due) {
      // Nothing is scheduled, so only a notification ends the wait. A spurious wake-up just
      // repeats the tests.
      wake_.wait(lock);
      continue;
    }
    const std::uint64_t now = nowMs();
    if (*due > now) {
      // Goes round again instead of sending at once, since a command or the destructor may have
      // changed the state during the wait.
      wake_.wait_for(lock, std::chrono::milliseconds(*due - now));
      continue;
    }
    // The subtraction cannot wrap, as due is not after now at this point. A report 5000 ms late is
    // still sent; at 5001 ms the schedule restarts from now.
    if (now - *due > kMaxLatenessMs) {
      generator_.configure(*configuration_, now);
      continue;
    }
    std::optional<Event> event = generator_.next();
    // Taken before mutex_ is released: a clear that gets mutex_ next then blocks on sending_ until
    // this event is out.
    std::unique_lock sending(sending_);
    lock.unlock();  // the service takes its own locks; commands may come in meanwhile
    bexa::service::sendEvent(event->name, platform::IpcValue(std::move(event->payload)));
    // Released before mutex_ is taken again, which keeps the lock order.
    sending.unlock();
    lock.lock();
  }
}

}  // namespace simulator
