#include "platform/services/dispatch.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

using TimePoint = MainLoopClock::time_point;

namespace {

class SteadyClock final : public MainLoopClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::nanoseconds idleUntil(time_point until) override {
    const time_point current = now();
    if (until <= current) return std::chrono::nanoseconds::zero();
    if (until == time_point::max()) return std::chrono::nanoseconds::max();
    return std::chrono::ceil<std::chrono::nanoseconds>(until - current);
  }
};

constinit SteadyClock steadyClock;
constinit std::atomic<MainLoopClock*> loopClock{&steadyClock};

MainLoopClock& currentClock() { return *loopClock.load(std::memory_order_acquire); }
TimePoint loopNow() { return currentClock().now(); }

// The queue whose task the calling thread is running, so a queue can tell it is current.
thread_local const void* currentQueue = nullptr;

class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(const void* queue) : saved_(std::exchange(currentQueue, queue)) {}
  ~CurrentQueueScope() { currentQueue = saved_; }
  CurrentQueueScope(const CurrentQueueScope&) = delete;
  CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

 private:
  const void* saved_;
};

class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label)
      : state_(std::make_shared<State>(std::move(label))), thread_([s = state_] { s->run(); }) {}

  ~SerialQueue() override {
    state_->finish();
    // The last reference may be dropped by one of the queue's own tasks.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  void async(Task task) override { state_->push(std::move(task)); }
  std::string_view label() const override { return state_->label; }
  bool isCurrent() const override { return currentQueue == state_.get(); }

 private:
  // Shared with the thread, which may outlive the queue object when it ends itself.
  struct State {
    explicit State(std::string l) : label(std::move(l)) {}

    // Wakes the thread only when it sleeps on an empty queue; tasks that come while it is
    // awake or already woken join the batch it takes next.
    void push(Task task) {
      bool wake = false;
      {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        wake = std::exchange(sleeping, false);
      }
      if (wake) ready.notify_one();
    }
    void finish() {
      {
        std::lock_guard lock(mutex);
        finishing = true;
      }
      ready.notify_one();
    }
    // Takes every queued task at once and runs them in order, so one wake-up serves all the
    // tasks handed over meanwhile.
    void run() {
      // On a single CPU a woken queue thread could run only by taking it from the thread that
      // handed it the task, and would, for every task. There it is scheduled as batch work: it
      // waits until that thread sleeps or its slice ends, then drains what has come. With more
      // CPUs it runs at once on another, like any thread. Refused, the default policy stays.
      if (cpu_set_t cpus; sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) == 1) {
        const sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
      }
      CurrentQueueScope scope(this);
      std::deque<Task> batch;
      for (;;) {
        {
          std::unique_lock lock(mutex);
          while (tasks.empty() && !finishing) {
            sleeping = true;
            ready.wait(lock);
          }
          sleeping = false;
          if (tasks.empty()) return;
          batch.swap(tasks);
        }
        while (!batch.empty()) {
          Task task = std::move(batch.front());
          batch.pop_front();
          task();  // destroyed before the next one is taken, so nothing it holds lingers
        }
      }
    }

    const std::string label;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    bool sleeping = false;  // waits for a task and has not been woken yet
    bool finishing = false;
  };

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace

// Set by stopMainLoop, also from a signal handler: only lock-free atomics and write(2) there.
std::atomic<bool> stopRequested{false};
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void wakeMainLoop() {
  const int fd = wakeDescriptor.load();
  if (fd < 0) return;
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then the loop is awake anyway.
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// A watched descriptor; shared by its handle and the run loop, which forgets it on removal.
class FdSource final : public MainLoopSource, public std::enable_shared_from_this<FdSource> {
 public:
  FdSource(int fd, Task onReadable) : fd_(fd), onReadable_(std::move(onReadable)) {}
  ~FdSource() override { remove(); }
  void remove() override;

 private:
  friend class MainRunLoop;
  const int fd_;
  const Task onReadable_;
  bool ready_ = false;  // guarded by the run loop: the latest poll found it readable
};

// The main queue, the timers and the sources of the main run loop; whoever drives the loop runs
// them all.
class MainRunLoop final : public DispatchQueue {
 public:
  static const std::shared_ptr<MainRunLoop>& shared() {
    // Never destroyed: other threads may still hand tasks over while the process exits.
    static auto* loop = new std::shared_ptr<MainRunLoop>(std::make_shared<MainRunLoop>());
    return *loop;
  }

  MainRunLoop() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
      std::perror("main run loop: eventfd");
      std::abort();
    }
    wakeDescriptor.store(fd);
  }

  void async(Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wakeIfSleeping();
  }
  std::string_view label() const override { return "main"; }
  bool isCurrent() const override { return currentQueue == this; }

  std::shared_ptr<RepeatingTimer> schedule(std::chrono::milliseconds interval, Task operation) {
    interval = std::max(interval, std::chrono::milliseconds(1));
    std::shared_ptr<RepeatingTimer> timer(new RepeatingTimer(interval, std::move(operation)));
    std::lock_guard lock(mutex_);
    timer->nextFire_ = loopNow() + interval;
    timers_.push_back(timer);
    wakeIfSleeping();
    return timer;
  }

  void stop(RepeatingTimer& timer) {
    std::lock_guard lock(mutex_);
    timer.valid_ = false;
    std::erase_if(timers_, [&](const auto& t) { return t.get() == &timer; });
  }

  bool isValid(const RepeatingTimer& timer) {
    std::lock_guard lock(mutex_);
    return timer.valid_;
  }

  std::shared_ptr<MainLoopSource> addSource(int fd, Task onReadable) {
    auto source = std::make_shared<FdSource>(fd, std::move(onReadable));
    std::lock_guard lock(mutex_);
    sources_.push_back(source.get());
    wakeIfSleeping();  // so the sleeping loop watches it too
    return source;
  }

  void removeSource(const FdSource& source) {
    std::lock_guard lock(mutex_);
    std::erase(sources_, &source);
  }

  void addIdleHandler(Task handler) {
    std::lock_guard lock(mutex_);
    idleHandlers_.push_back(std::make_shared<const Task>(std::move(handler)));
  }

  // Runs the first queued task, or else one timer due at `now`, or else one source that the
  // latest poll found readable. False when there was none of them.
  bool runReady(TimePoint now) {
    std::unique_lock lock(mutex_);
    if (!tasks_.empty()) {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      CurrentQueueScope scope(this);
      task();
      return true;
    }
    for (const auto& timer : timers_) {
      if (timer->nextFire_ > now) continue;
      // Fires missed while the loop was busy are dropped, not caught up.
      timer->nextFire_ += timer->interval_;
      if (timer->nextFire_ <= now) timer->nextFire_ = now + timer->interval_;
      std::shared_ptr<RepeatingTimer> firing = timer;
      lock.unlock();
      CurrentQueueScope scope(this);
      firing->operation_();
      return true;
    }
    for (FdSource* source : sources_) {
      if (source->ready_ && fire(*source, lock)) return true;
    }
    return false;
  }

  // Sleeps until a task is handed over, a timer is due, the timers or sources change, a source
  // becomes readable, stopMainLoop is called, or `until` (a zero wait only polls the sources).
  void waitForWork(TimePoint until) {
    std::vector<pollfd> polled;
    std::vector<FdSource*> watched;
    {
      std::lock_guard lock(mutex_);
      if (!tasks_.empty()) until = TimePoint::min();
      for (const auto& timer : timers_) until = std::min(until, timer->nextFire_);
      polled.push_back({wakeDescriptor.load(), POLLIN, 0});
      for (FdSource* source : sources_) {
        polled.push_back({source->fd_, POLLIN, 0});
        watched.push_back(source);
      }
      sleeping_ = true;
    }
    const std::chrono::nanoseconds wait = currentClock().idleUntil(until);
    const bool forever = wait == std::chrono::nanoseconds::max();
    const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                           static_cast<long>(wait.count() % 1'000'000'000)};
    const int count = stopRequested.load() ? 0
                                           : ::ppoll(polled.data(), polled.size(),
                                                     forever ? nullptr : &timeout, nullptr);
    std::lock_guard lock(mutex_);
    sleeping_ = false;
    if (count <= 0) return;
    if (polled[0].revents != 0) {
      std::uint64_t drained = 0;
      [[maybe_unused]] const ssize_t n = ::read(polled[0].fd, &drained, sizeof drained);
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (polled[i + 1].revents == 0) continue;
      // Only sources still there: one removed meanwhile may already be gone.
      if (std::find(sources_.begin(), sources_.end(), watched[i]) != sources_.end()) {
        watched[i]->ready_ = true;
      }
    }
  }

  // Runs every source that the latest poll found readable, before any further task.
  void runReadySources() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto ready = std::find_if(sources_.begin(), sources_.end(),
                                      [](const FdSource* s) { return s->ready_; });
      if (ready == sources_.end()) return;
      if (!fire(**ready, lock)) continue;
      lock.lock();
    }
  }

  void runIdleHandlers() {
    std::vector<std::shared_ptr<const Task>> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = idleHandlers_;
    }
    CurrentQueueScope scope(this);
    for (const auto& handler : handlers) (*handler)();
  }

 private:
  // Calls a ready source with the lock released; false when it is being destroyed.
  bool fire(FdSource& source, std::unique_lock<std::mutex>& lock) {
    source.ready_ = false;
    // The handle may be dropped on another thread meanwhile; keep the source alive for the call.
    const std::shared_ptr<FdSource> firing = source.weak_from_this().lock();
    if (!firing) return false;  // its destructor waits for the lock to remove it
    lock.unlock();
    CurrentQueueScope scope(this);
    firing->onReadable_();
    return true;
  }

  // One wake-up per sleep: tasks handed over before the loop has woken need none of their own.
  void wakeIfSleeping() {
    if (std::exchange(sleeping_, false)) wakeMainLoop();
  }

  std::mutex mutex_;
  std::deque<Task> tasks_;
  std::vector<std::shared_ptr<RepeatingTimer>> timers_;
  std::vector<FdSource*> sources_;  // each removes itself before it is destroyed
  std::vector<std::shared_ptr<const Task>> idleHandlers_;
  bool sleeping_ = false;
};

void FdSource::remove() { MainRunLoop::shared()->removeSource(*this); }

std::shared_ptr<DispatchQueue> mainQueue() { return MainRunLoop::shared(); }

std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}

void DispatchGroup::enter() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void DispatchGroup::leave() {
  {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    if (--count_ != 0) return;
  }
  idle_.notify_all();
}

bool DispatchGroup::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return count_ == 0; });
}

void setMainLoopClock(MainLoopClock* clock) {
  loopClock.store(clock != nullptr ? clock : &steadyClock, std::memory_order_release);
}

void RepeatingTimer::stop() { MainRunLoop::shared()->stop(*this); }
bool RepeatingTimer::isValid() const { return MainRunLoop::shared()->isValid(*this); }

std::shared_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                       Task operation) {
  return MainRunLoop::shared()->schedule(interval, std::move(operation));
}

std::size_t runMainLoopUntilIdle() {
  // Timers are judged against the start, so each fires at most once here.
  const TimePoint start = loopNow();
  MainRunLoop::shared()->waitForWork(start);  // only looks which sources are readable
  std::size_t ran = 0;
  while (MainRunLoop::shared()->runReady(start)) ++ran;
  return ran;
}

void runMainLoopFor(std::chrono::milliseconds duration) {
  const TimePoint deadline = loopNow() + duration;
  for (TimePoint now = loopNow(); now < deadline; now = loopNow()) {
    if (!MainRunLoop::shared()->runReady(now)) MainRunLoop::shared()->waitForWork(deadline);
  }
}

bool runMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const TimePoint deadline = loopNow() + timeout;
  while (!condition()) {
    const TimePoint now = loopNow();
    if (now >= deadline) return condition();
    if (!MainRunLoop::shared()->runReady(now)) {
      // Conditions may change on other threads without waking the loop, so look again soon.
      MainRunLoop::shared()->waitForWork(std::min(deadline, now + std::chrono::milliseconds(1)));
    }
  }
  return true;
}

std::shared_ptr<MainLoopSource> addMainLoopFdSource(int fd, Task onReadable) {
  return MainRunLoop::shared()->addSource(fd, std::move(onReadable));
}

void addMainLoopIdleHandler(Task handler) {
  MainRunLoop::shared()->addIdleHandler(std::move(handler));
}

void runMainLoop() {
  const std::shared_ptr<MainRunLoop>& loop = MainRunLoop::shared();
  // Under a steady stream of tasks the sources are still looked at this often, in real time
  // whatever clock the timers go by.
  using Steady = std::chrono::steady_clock;
  constexpr auto pollEvery = std::chrono::milliseconds(5);
  Steady::time_point lastPoll = Steady::now();
  while (!stopRequested.load()) {
    const TimePoint now = loopNow();
    if (loop->runReady(now)) {
      if (const Steady::time_point ran = Steady::now(); ran - lastPoll >= pollEvery) {
        loop->waitForWork(now);
        loop->runReadySources();
        lastPoll = ran;
      }
      continue;
    }
    loop->runIdleHandlers();
    if (stopRequested.load()) break;
    loop->waitForWork(TimePoint::max());
    lastPoll = Steady::now();
  }
  // A stop that came while no loop ran ended this one at once; the next one runs afresh.
  stopRequested.store(false);
}

void stopMainLoop() {
  stopRequested.store(true);
  wakeMainLoop();
}

}  // namespace platform
