#include "platform/services/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "stepping_clock.h"

using namespace std::chrono_literals;
using platform::mainQueue;
using platform::runMainLoopUntil;
using platform::runMainLoopUntilIdle;

TEST(MainQueue, RunsHandedOverTasksInOrderOnTheLoopThread) {
  std::vector<int> order;  // touched by main-queue tasks only
  std::vector<bool> onMain;
  auto record = [&](int i) {
    return [&, i] {
      order.push_back(i);
      onMain.push_back(mainQueue()->isCurrent());
    };
  };
  const auto worker = platform::makeSerialQueue("producer");
  std::promise<void> handedOver;
  worker->async([&] {
    for (int i = 0; i < 50; ++i) mainQueue()->async(record(i));
    handedOver.set_value();
  });
  handedOver.get_future().wait();
  // A task queued by a task runs in the same drain, after those before it.
  mainQueue()->async([&] { mainQueue()->async(record(99)); });
  EXPECT_FALSE(mainQueue()->isCurrent());

  EXPECT_EQ(runMainLoopUntilIdle(), 52u);
  ASSERT_EQ(order.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(order.back(), 99);
  EXPECT_EQ(onMain, std::vector<bool>(51, true));
  EXPECT_EQ(runMainLoopUntilIdle(), 0u);
}

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThreadAndFinishesThemWhenDropped) {
  auto queue = platform::makeSerialQueue("com.example.worker");
  EXPECT_EQ(queue->label(), "com.example.worker");
  std::vector<int> order;  // touched by the queue's tasks, read after the queue is gone
  std::vector<std::thread::id> threads;
  std::atomic<bool> currentInside{true};
  for (int i = 0; i < 100; ++i) {
    queue->async([&, i, raw = queue.get()] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      if (!raw->isCurrent()) currentInside = false;
    });
  }
  EXPECT_FALSE(queue->isCurrent());
  queue.reset();  // waits for the queued tasks

  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 100);
  EXPECT_TRUE(currentInside);
}

TEST(SerialQueue, MayBeReleasedByItsOwnLastTask) {
  std::promise<void> done;
  {
    auto queue = platform::makeSerialQueue("self-releasing");
    queue->async([&done, keep = queue]() mutable {
      keep.reset();  // the last reference goes here, on the queue's own thread
      done.set_value();
    });
  }
  EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST(SerialQueue, AndTheMainLoopWakeForEveryTaskHandedOverWhileTheySleep) {
  // A ping-pong: each side sleeps until the other hands it the next task, so a lost wake-up
  // stalls the game until the watchdog ends the loop.
  constexpr int kRounds = 2000;
  const auto worker = platform::makeSerialQueue("ping-pong");
  int rounds = 0;  // main queue only
  std::function<void()> serve = [&] {
    if (++rounds == kRounds) return platform::stopMainLoop();
    worker->async([&] { mainQueue()->async(serve); });
  };
  mainQueue()->async(serve);
  std::promise<void> ended;
  std::thread watchdog([done = ended.get_future()] {
    if (done.wait_for(20s) == std::future_status::timeout) platform::stopMainLoop();
  });
  platform::runMainLoop();
  ended.set_value();
  watchdog.join();
  EXPECT_EQ(rounds, kRounds);
}

TEST(RunMainLoopUntil, AnswersWhetherTheConditionCameTrue) {
  EXPECT_FALSE(runMainLoopUntil([] { return false; }, 20ms));

  // The condition may be made true by another thread without waking the loop.
  std::atomic<bool> flag{false};
  const auto worker = platform::makeSerialQueue("setter");
  worker->async([&] { flag = true; });
  EXPECT_TRUE(runMainLoopUntil([&] { return flag.load(); }, 5s));
}

TEST(RepeatingTimer, FiresOnTheMainLoopUntilStopped) {
  int fired = 0;
  bool allOnMain = true;
  std::shared_ptr<platform::RepeatingTimer> timer;
  timer = platform::scheduleRepeatingTimer(1ms, [&] {
    ++fired;
    allOnMain = allOnMain && mainQueue()->isCurrent();
    if (fired == 3) timer->stop();  // stopping from its own operation is the last call
  });
  EXPECT_TRUE(timer->isValid());
  EXPECT_TRUE(runMainLoopUntil([&] { return fired >= 3; }, 5s));
  platform::runMainLoopFor(20ms);
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(allOnMain);
  EXPECT_FALSE(timer->isValid());
}

TEST(RepeatingTimer, FiresAtMostOncePerDrainAndNotAfterStop) {
  int fired = 0;
  const auto timer = platform::scheduleRepeatingTimer(1ms, [&] { ++fired; });
  std::this_thread::sleep_for(10ms);  // several intervals are due by now
  EXPECT_EQ(runMainLoopUntilIdle(), 1u);
  EXPECT_EQ(fired, 1);
  timer->stop();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(runMainLoopUntilIdle(), 0u);
  EXPECT_EQ(fired, 1);
}

TEST(RepeatingTimer, GoesByTheMainLoopClockAsDoTheLoopsDurations) {
  const SteppingClock clock;
  const auto start = clock.now();
  std::vector<std::chrono::steady_clock::duration> firedAt;
  const auto timer =
      platform::scheduleRepeatingTimer(5s, [&] { firedAt.push_back(clock.now() - start); });
  platform::runMainLoopFor(1h);
  EXPECT_EQ(clock.now() - start, 1h);
  // Each fire exactly when due; the one due at the end of the hour is left to the next run.
  std::vector<std::chrono::steady_clock::duration> due;
  for (auto t = 5s; t < 1h; t += 5s) due.emplace_back(t);
  EXPECT_EQ(firedAt, due);
  timer->stop();
  EXPECT_FALSE(runMainLoopUntil([] { return false; }, 10s));
  EXPECT_EQ(clock.now() - start, 1h + 10s);
}

TEST(DispatchGroup, WaitsForEveryEnterToBeLeft) {
  platform::DispatchGroup group;
  EXPECT_TRUE(group.wait(0ms));
  group.enter();
  group.enter();
  group.leave();
  EXPECT_FALSE(group.wait(5ms));
  const auto worker = platform::makeSerialQueue("leaver");
  worker->async([&] { group.leave(); });
  EXPECT_TRUE(group.wait(5s));
  group.leave();  // unmatched: ignored, so the next enter is counted again
  group.enter();
  EXPECT_FALSE(group.wait(1ms));
  group.leave();
}
