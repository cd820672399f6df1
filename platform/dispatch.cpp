#include "dispatch.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

using Clock = std::chrono::steady_clock;

namespace {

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

    void push(Task task) {
      {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
      }
      ready.notify_one();
    }
    void finish() {
      {
        std::lock_guard lock(mutex);
        finishing = true;
      }
      ready.notify_one();
    }
    void run() {
      CurrentQueueScope scope(this);
      for (;;) {
        Task task;
        {
          std::unique_lock lock(mutex);
          ready.wait(lock, [&] { return finishing || !tasks.empty(); });
          if (tasks.empty()) return;
          task = std::move(tasks.front());
          tasks.pop_front();
        }
        task();  // destroyed before the next one is taken, so nothing it holds lingers
      }
    }

    const std::string label;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    bool finishing = false;
  };

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace

// The main queue and the timers of the main run loop; whoever drives the loop runs both.
class MainRunLoop final : public DispatchQueue {
 public:
  static const std::shared_ptr<MainRunLoop>& shared() {
    // Never destroyed: other threads may still hand tasks over while the process exits.
    static auto* loop = new std::shared_ptr<MainRunLoop>(std::make_shared<MainRunLoop>());
    return *loop;
  }

  void async(Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }
  std::string_view label() const override { return "main"; }
  bool isCurrent() const override { return currentQueue == this; }

  std::shared_ptr<RepeatingTimer> schedule(std::chrono::milliseconds interval, Task operation) {
    interval = std::max(interval, std::chrono::milliseconds(1));
    std::shared_ptr<RepeatingTimer> timer(new RepeatingTimer(interval, std::move(operation)));
    {
      std::lock_guard lock(mutex_);
      timer->nextFire_ = Clock::now() + interval;
      timers_.push_back(timer);
      ++timerChanges_;
    }
    wake_.notify_all();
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

  // Runs the first queued task, or else one timer due at `now`. False when there was neither.
  bool runReady(Clock::time_point now) {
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
    return false;
  }

  // Sleeps until a task is handed over, a timer is due, the timers change, or `until`.
  void waitForWork(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    for (const auto& timer : timers_) until = std::min(until, timer->nextFire_);
    const std::uint64_t changes = timerChanges_;
    wake_.wait_until(lock, until, [&] { return !tasks_.empty() || timerChanges_ != changes; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::vector<std::shared_ptr<RepeatingTimer>> timers_;
  std::uint64_t timerChanges_ = 0;
};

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

void RepeatingTimer::stop() { MainRunLoop::shared()->stop(*this); }
bool RepeatingTimer::isValid() const { return MainRunLoop::shared()->isValid(*this); }

std::shared_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                       Task operation) {
  return MainRunLoop::shared()->schedule(interval, std::move(operation));
}

std::size_t runMainLoopUntilIdle() {
  // Timers are judged against the start, so each fires at most once here.
  const Clock::time_point start = Clock::now();
  std::size_t ran = 0;
  while (MainRunLoop::shared()->runReady(start)) ++ran;
  return ran;
}

void runMainLoopFor(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    if (!MainRunLoop::shared()->runReady(now)) MainRunLoop::shared()->waitForWork(deadline);
  }
}

bool runMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!condition()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return condition();
    if (!MainRunLoop::shared()->runReady(now)) {
      // Conditions may change on other threads without waking the loop, so look again soon.
      MainRunLoop::shared()->waitForWork(std::min(deadline, now + std::chrono::milliseconds(1)));
    }
  }
  return true;
}

}  // namespace platform
