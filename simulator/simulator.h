// The simulated modem behind the baseband service: it follows the commands the service is
// given and sends the generator's events in real time while a configuration is added.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/services/bexa_client.h"
#include "simulator/generator.h"

namespace simulator {

class Simulator {
 public:
  // Attaches to the service as a command observer and starts its sending thread; the drive is
  // seeded with `seed` and starts on `start`.
  explicit Simulator(std::uint64_t seed, Technology start = Technology::Lte);
  // Detaches and stops sending.
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

 private:
  struct Link;
  // What it answers for one command: a result of its own for a configuration it cannot read or
  // a query it cannot answer, none otherwise (the service's own result stands).
  std::optional<CommandResult> onCommand(const bexa::service::Call& command);
  void run();
  std::uint64_t nowMs() const;

  const std::chrono::steady_clock::time_point startSteady_;
  const std::uint64_t startMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Generator generator_;                         // guarded by mutex_
  std::optional<Configuration> configuration_;  // guarded by mutex_
  bool stopping_ = false;                       // guarded by mutex_
  std::mutex sending_;  // held while an event taken from the generator is being sent
  std::shared_ptr<Link> link_;
  bexa::service::ObserverID observer_ = 0;
  std::thread thread_;
};

// A seed that differs from run to run.
std::uint64_t seedFromClock();

}  // namespace simulator
