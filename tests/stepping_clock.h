// A clock for the main run loop while alive, for tests of what happens seconds apart: its time
// stands still while the loop has work and jumps to the next due time when it has none, so a
// five-second period passes in no time and each timer fires exactly when due.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/services/dispatch.h"

class SteppingClock final : public platform::MainLoopClock {
 public:
  SteppingClock() { platform::setMainLoopClock(this); }
  ~SteppingClock() override { platform::setMainLoopClock(nullptr); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;

  time_point now() const override { return now_.load(); }
  std::chrono::nanoseconds idleUntil(time_point until) override {
    if (until == time_point::max()) return std::chrono::nanoseconds::max();
    if (until > now_.load()) now_.store(until);
    return std::chrono::nanoseconds::zero();
  }

 private:
  // Starts at the steady clock's time, so timers scheduled before stay in the same order.
  std::atomic<time_point> now_{std::chrono::steady_clock::now()};
};
