/*
 * Drives the bexa client calls and checks both ends of them: what the caller gets back and what
 * bexa::service recorded. A test makes a manager on a serial queue, then performs commands through
 * it or has the service send events to its handlers. Handlers run on that queue and not on the
 * test's thread, so deliveries are waited for before the collected ones are read. The service's
 * state outlives a single test, which is why it is reset before and after each one.
 */
#include "platform/services/bexa_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using bexa::service::Call;
using platform::IpcDictionary;
using platform::IpcValue;

namespace {

class BasebandService : public ::testing::Test {
 protected:
  void SetUp() override { bexa::service::reset(); }
  void TearDown() override {
    // The handlers hold the fixture's `this`, so outstanding deliveries have to end before the
    // fixture goes away.
    EXPECT_TRUE(bexa::service::waitForDeliveries(5s));
    bexa::service::reset();
  }

  // Counts the deliveries of each handler made with `tag`.
  bexa::client::EventHandler counting(int tag) {
    return [this, tag](const IpcValue& payload, platform::DispatchGroup&) {
      std::lock_guard lock(mutex_);
      // Whether the client queue is current can only be asked here, inside the delivery, so the
      // answer is stored with the payload.
      seen_.push_back({tag, payload, queue_->isCurrent()});
    };
  }
  struct Seen {
    int tag;
    IpcValue payload;
    bool onClientQueue;
  };
  std::vector<Seen> seen() {
    // Waits before taking the lock: the handlers need the same mutex, and waiting with it held
    // would block them until the timeout.
    EXPECT_TRUE(bexa::service::waitForDeliveries(5s));
    std::lock_guard lock(mutex_);
    return seen_;
  }

  const std::shared_ptr<platform::DispatchQueue> queue_ = platform::makeSerialQueue("client");
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

TEST_F(BasebandService, RecordsCommandsInOrderAndAnswersTheSetResult) {
  const auto manager = bexa::client::CreateManager("tester", queue_);
  ASSERT_NE(manager, nullptr);
  IpcValue reply;
  const IpcValue first = IpcDictionary{{"k", IpcValue::int64(1)}};
  EXPECT_EQ(bexa::client::PerformCommand(manager, "one", first, reply).code, 0);
  // Holds for the commands that follow; "one" was answered with code 0 because SetUp had reset the
  // service.
  bexa::service::setResult({-5, "refused"});
  const CommandResult second = bexa::client::PerformCommand(manager, "two", IpcValue(), reply);
  EXPECT_EQ(second.code, -5);
  EXPECT_EQ(second.message, "refused");

  const std::vector<Call> commands = bexa::service::commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].client, "tester");
  EXPECT_EQ(commands[0].name, "one");
  EXPECT_EQ(commands[0].request, first);
  EXPECT_EQ(commands[1].name, "two");
  // calls() also lists the creation of the manager, which commands() leaves out: the two commands
  // above are its whole content.
  EXPECT_EQ(bexa::service::calls().front().kind, Call::Kind::CreateManager);
}

TEST_F(BasebandService, DeliversOnlyWhileEventsAreOnToTheLatestHandler) {
  const auto manager = bexa::client::CreateManager("tester", queue_);
  bexa::client::RegisterEventHandler(manager, bexa::kEventMetric, counting(1));
  EXPECT_EQ(bexa::service::sendEvent(bexa::kEventMetric, IpcValue::int64(0)), 0u);  // starts off

  bexa::client::EventsOn(manager);
  bexa::client::RegisterEventHandler(manager, bexa::kEventMetric, counting(2));  // replaces 1
  EXPECT_EQ(bexa::service::sendEvent(bexa::kEventMetric, IpcValue::int64(1)), 1u);
  EXPECT_EQ(bexa::service::sendEvent(bexa::kEventTrigger, IpcValue::int64(2)), 0u);  // no handler

  bexa::client::EventsOff(manager);
  EXPECT_EQ(bexa::service::sendEvent(bexa::kEventMetric, IpcValue::int64(3)), 0u);

  // Payloads 0 to 3 were sent and only 1 was due, so one entry with tag 2 also shows that handler
  // 1 got nothing.
  const std::vector<Seen> got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].tag, 2);
  EXPECT_EQ(got[0].payload, IpcValue::int64(1));
  EXPECT_TRUE(got[0].onClientQueue);

  // Events go on again first, so that the 0 below can only come from the missing handler.
  bexa::client::EventsOn(manager);
  bexa::client::RegisterEventHandler(manager, bexa::kEventMetric, {});  // removes it
  EXPECT_EQ(bexa::service::sendEvent(bexa::kEventMetric, IpcValue::int64(4)), 0u);
}

// The simulated modem follows the commands through an observer and may answer them itself.
TEST_F(BasebandService, ObserversSeeRecordedCommandsAndTheFirstAnswerDecides) {
  const auto manager = bexa::client::CreateManager("tester", queue_);
  std::vector<std::string> order;
  const auto silent = bexa::service::addCommandObserver([&](const Call& call) {
    EXPECT_EQ(bexa::service::commands().back().name, call.name);  // already recorded
    order.push_back("silent " + call.client + " " + call.name);
    // An empty optional leaves the answer to the next observer.
    return std::optional<CommandResult>();
  });
  const auto refusing = bexa::service::addCommandObserver([&](const Call& call) {
    order.push_back("refusing " + call.name);
    EXPECT_EQ(call.request, IpcValue::int64(7));
    return std::optional<CommandResult>(CommandResult{3, "unreadable"});
  });
  // The fallback when no observer answers; code 3 from the refusing observer wins over this -5.
  bexa::service::setResult({-5, "set"});
  IpcValue reply;
  const CommandResult answered =
      bexa::client::PerformCommand(manager, "add", IpcValue::int64(7), reply);
  EXPECT_EQ(answered.code, 3);
  EXPECT_EQ(answered.message, "unreadable");

  // Takes back the -5 result, so "clear", which only the silent observer sees, is answered with 0.
  bexa::service::reset();  // observers stay
  bexa::service::removeCommandObserver(refusing);
  EXPECT_EQ(bexa::client::PerformCommand(manager, "clear", IpcValue::int64(7), reply).code, 0);
  bexa::service::removeCommandObserver(silent);
  // No observer is left, so "gone" must not show up in `order`.
  bexa::client::PerformCommand(manager, "gone", IpcValue(), reply);
  EXPECT_EQ(order,
            (std::vector<std::string>{"silent tester add", "refusing add", "silent tester clear"}));
}

TEST_F(BasebandService, MissingManagerOrQueueIsRefused) {
  EXPECT_EQ(bexa::client::CreateManager("tester", nullptr), nullptr);
  IpcValue reply;
  const std::shared_ptr<bexa::client::Manager> none;
  EXPECT_EQ(bexa::client::PerformCommand(none, "one", IpcValue(), reply).code, -1);
  bexa::client::RegisterEventHandler(none, bexa::kEventMetric, counting(1));
  bexa::client::EventsOn(none);
  // Neither the refused creation nor the calls without a manager may reach the service's record.
  EXPECT_TRUE(bexa::service::calls().empty());
}

}  // namespace
