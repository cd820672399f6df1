// Dispatch queues and timers: the main queue (drained by the main thread's run loop), serial
// queues that each run their tasks on a thread of their own, dispatch groups, and repeating
// timers on the main run loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

using Task = std::function<void()>;

// Runs the tasks handed to it one at a time, in the order they were handed over.
class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;
  // Queues `task` and returns at once. Callable from any thread.
  virtual void async(Task task) = 0;
  virtual std::string_view label() const = 0;
  // True while the calling thread runs a task (or timer) of this queue.
  virtual bool isCurrent() const = 0;
};

// The main queue: its tasks run on the thread that drives the main run loop (below).
std::shared_ptr<DispatchQueue> mainQueue();

// A serial queue with its own thread. Dropping the last reference lets the tasks already queued
// finish, then ends the thread.
std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label);

// Counts outstanding work: enter before, leave after; wait blocks until the count is back to 0.
class DispatchGroup {
 public:
  void enter();
  // A leave without a matching enter is ignored, so the count never goes below 0.
  void leave();
  // True when the count reached 0 within `timeout`.
  bool wait(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

// The time the main run loop goes by: when its timers are due and how long runMainLoopFor and
// runMainLoopUntil run. The program keeps the steady clock; a test puts in one of its own to let
// seconds pass in no time.
class MainLoopClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MainLoopClock() = default;
  virtual time_point now() const = 0;
  // Called when the loop has nothing to run before `until` (time_point::max(): until something
  // is handed to it); answers how long it may sleep waiting for work from another thread or a
  // source. The steady clock answers the time left to `until`; a clock of a test may move its
  // time on to `until` and answer zero.
  virtual std::chrono::nanoseconds idleUntil(time_point until) = 0;
};

// Puts `clock` in place of the steady clock; nullptr puts the steady clock back. Call it on the
// main thread while no loop runs and keep the clock alive until it is replaced. Timers keep the
// due times they were given.
void setMainLoopClock(MainLoopClock* clock);

// A timer on the main run loop that calls its operation every interval until stopped; it fires
// whenever the loop runs (the loop has no modes). The run loop keeps it alive while it runs;
// dropping the handle does not stop it.
class RepeatingTimer {
 public:
  // Callable from any thread. Stopped on the main thread (also from its own operation), the timer
  // calls its operation no more; from another thread, a call that has just begun may still run.
  void stop();
  bool isValid() const;

 private:
  friend class MainRunLoop;
  RepeatingTimer(std::chrono::milliseconds interval, Task operation)
      : interval_(interval), operation_(std::move(operation)) {}

  const std::chrono::milliseconds interval_;
  const Task operation_;
  MainLoopClock::time_point nextFire_;  // guarded by the run loop
  bool valid_ = true;                   // guarded by the run loop
};

// Schedules `operation` every `interval` (at least 1 ms) on the main run loop, first after one
// interval.
std::shared_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                       Task operation);

// Driving the main run loop, on the thread that plays the main thread (tests, the app's entry).
//
// Runs queued main-queue tasks, due timers and readable sources until none is left; each timer
// and source fires at most once per call. Answers how many tasks, timer and source calls ran.
std::size_t runMainLoopUntilIdle();
// Runs tasks, timers and sources as they come for `duration`.
void runMainLoopFor(std::chrono::milliseconds duration);
// Runs tasks, timers and sources until `condition` holds (checked between them and at least every
// millisecond) or `timeout` passes; answers the condition's last value.
bool runMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs tasks, timers and sources as they come until stopMainLoop is called; answers once the
// task that was running then has returned. A stop that comes while no runMainLoop runs ends the
// next one at once. Sources are watched also while tasks keep coming.
void runMainLoop();
// Ends runMainLoop. Callable from any thread and from a signal handler.
void stopMainLoop();

// A file descriptor watched by the main run loop: `onReadable` runs on the main thread whenever
// the descriptor has data to read or was closed, until the handle is dropped or removed. Remove
// it before closing the descriptor: a closed one stays readable.
class MainLoopSource {
 public:
  virtual ~MainLoopSource() = default;
  virtual void remove() = 0;
};
std::shared_ptr<MainLoopSource> addMainLoopFdSource(int fd, Task onReadable);

// Runs `handler` on the main thread each time the main run loop has nothing left to run, just
// before it sleeps (flushing buffered output, giving memory back).
void addMainLoopIdleHandler(Task handler);

}  // namespace platform
