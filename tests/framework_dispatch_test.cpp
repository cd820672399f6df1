// The main run loop as the application drives it: runMainLoop, its stop, descriptor sources and
// idle handlers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/services/dispatch.h"

namespace {

using namespace std::chrono_literals;

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    closeWriteEnd();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return fds_[0]; }
  void write(char c) const { ASSERT_EQ(::write(fds_[1], &c, 1), 1); }
  void closeWriteEnd() {
    if (fds_[1] >= 0) ::close(std::exchange(fds_[1], -1));
  }
  // What is there to read; 0 bytes at the end, -1 when nothing is there yet.
  ssize_t drain() const {
    char buffer[64];
    return ::read(fds_[0], buffer, sizeof buffer);
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(RunMainLoop, StopsWhenAnotherThreadAsksAndRunsAgainAfterwards) {
  for (int round = 0; round < 2; ++round) {
    std::atomic<bool> ranTask = false;
    std::thread stopper([&] {
      platform::mainQueue()->async([&] { ranTask = true; });
      std::this_thread::sleep_for(20ms);
      platform::stopMainLoop();
    });
    platform::runMainLoop();
    stopper.join();
    EXPECT_TRUE(ranTask);
  }
  // A stop before the loop runs ends the next run at once.
  platform::stopMainLoop();
  platform::runMainLoop();
}

TEST(RunMainLoop, FiresFdSourcesOnTheMainThreadUntilRemoved) {
  Pipe pipe;
  int fired = 0;
  bool onMain = false;
  auto source = platform::addMainLoopFdSource(pipe.readEnd(), [&] {
    ++fired;
    onMain = platform::mainQueue()->isCurrent();
    if (pipe.drain() == 0) platform::stopMainLoop();  // the writer closed its end
  });
  std::thread writer([&] {
    std::this_thread::sleep_for(10ms);
    pipe.write('a');
    std::this_thread::sleep_for(10ms);
    pipe.closeWriteEnd();
  });
  platform::runMainLoop();
  writer.join();
  source.reset();  // dropping the handle removes the source
  EXPECT_GE(fired, 2);
  EXPECT_TRUE(onMain);

  Pipe other;
  fired = 0;
  auto second = platform::addMainLoopFdSource(other.readEnd(), [&] {
    ++fired;
    other.drain();
  });
  other.write('b');
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 1u);
  second->remove();
  other.write('c');
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 0u);
  EXPECT_EQ(fired, 1);
}

TEST(RunMainLoop, SourcesAreNotStarvedByAStreamOfTasks) {
  Pipe pipe;
  std::atomic<bool> stop = false;
  int spins = 0;
  std::function<void()> spin = [&] {
    if (!stop && ++spins < 10'000'000) platform::mainQueue()->async(spin);
  };
  platform::mainQueue()->async(spin);
  auto source = platform::addMainLoopFdSource(pipe.readEnd(), [&] {
    pipe.drain();
    stop = true;
    platform::stopMainLoop();
  });
  pipe.write('x');
  platform::runMainLoop();
  EXPECT_TRUE(stop);
  EXPECT_LT(spins, 10'000'000);
  platform::runMainLoopUntilIdle();  // lets the last spinning task end
}

// Idle handlers cannot be removed: this one acts only while the test runs.
std::atomic<int>* idleCount = nullptr;

TEST(RunMainLoop, RunsIdleHandlersBeforeItSleeps) {
  std::atomic<int> count = 0;
  idleCount = &count;
  platform::addMainLoopIdleHandler([] {
    if (idleCount && ++*idleCount == 3) platform::stopMainLoop();
  });
  int tasks = 0;
  // Another thread hands over one task at a time, each after the loop went idle.
  std::thread feeder([&] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(5ms);
      platform::mainQueue()->async([&] { ++tasks; });
    }
  });
  platform::runMainLoop();
  feeder.join();
  idleCount = nullptr;
  platform::runMainLoopUntilIdle();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(tasks, 5);  // those that came after the stop ran at the next drive of the loop
}

}  // namespace
