#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "modem/bexa_wrapper.h"
#include "platform/services/log.h"

using namespace std::chrono_literals;
using bexa::service::Call;
using platform::Dictionary;
using platform::IpcDictionary;
using platform::IpcValue;

namespace {

// These names are the prefixes of expected log lines, which the tests compare as whole strings, so
// a change in the wrapper's log prefix has to be made here as well.
constexpr const char* kAddName = "-[BexaWrapper addMerixConfigForAppId:andProtofFilePath:]";
constexpr const char* kRemoveName = "-[BexaWrapper removeMerixConfigForAppid:]";
constexpr const char* kQueryName =
    "-[BexaWrapper querySpecificMetric:triggerRef:triggerType:triggerID:profileID:metricID:]";
constexpr const char* kHandlerName = "-[BexaWrapper listen]_block_invoke";

// Records every delivery on the main thread; keeps the dictionaries only weakly, so a test can
// tell whether anything else still holds them.
class RecordingDelegate : public BexaWrapperDelegate {
 public:
  // The text is taken during the callback because the weak pointer may have expired by the time a
  // test looks. The present flag tells a null dictionary from one that existed and has since been
  // released, which the weak pointer alone cannot do.
  struct Delivery {
    bool metric;
    std::weak_ptr<const Dictionary> dict;
    bool present;
    std::string text;
    bool onMainQueue;
  };

  void metricsDidUpdate(std::shared_ptr<const Dictionary> dict) override { record(true, dict); }
  void eventsDidUpdate(std::shared_ptr<const Dictionary> dict) override { record(false, dict); }

  std::vector<Delivery> deliveries;

 private:
  void record(bool metric, const std::shared_ptr<const Dictionary>& dict) {
    // Evaluated inside the callback, so isCurrent() reports the queue that made this delivery, not
    // the one the test later reads from.
    deliveries.push_back({metric, dict, dict != nullptr, dict ? dict->textForm() : "",
                          platform::mainQueue()->isCurrent()});
  }
};

// The entries are listed in the order in which the expected log text shows them, and the two
// payload bytes appear there as <0801>.
IpcValue metricEvent(std::int64_t id) {
  return IpcDictionary{{bexa::kKeyMetricID, IpcValue::int64(id)},
                       {bexa::kKeyPayload, IpcValue::data(platform::bytesOf({0x08, 0x01}))},
                       {bexa::kKeyProfileID, IpcValue::int64(0)}};
}

class Wrapper : public ::testing::Test {
 protected:
  struct Line {
    std::string text;
    bool onWrapperQueue;
  };

  // The reset comes first so that the only recorded call is the one made by creating this wrapper.
  // The sink is installed last because its lambda dereferences wrapper_ for every line.
  void SetUp() override {
    bexa::service::reset();
    wrapper_ = BexaWrapper::init();
    previousSink_ = platform::setLogSink([this](std::string_view line) {
      // Lines are logged on the wrapper's queue as well as on the test's thread, so access to the
      // vector needs the mutex.
      std::lock_guard lock(linesMutex_);
      lines_.push_back({std::string(line), wrapper_->queue()->isCurrent()});
    });
  }

  // Pending events are drained while the sink is still installed, and the old sink is put back
  // before the fixture dies, because the lambda captures this.
  void TearDown() override {
    deliverAll();
    platform::setLogSink(previousSink_);
    bexa::service::reset();  // drops the handlers, and with them the wrapper
  }

  // Lets every event sent so far pass the wrapper's queue and then the main queue.
  void deliverAll() {
    // A fatal assertion leaves only this helper, so after a timeout the calling test goes on and
    // fails in its own checks. The wait has to precede the main loop run, since the wrapper's
    // queue is what feeds the main queue.
    ASSERT_TRUE(bexa::service::waitForDeliveries(5s));
    platform::runMainLoopUntilIdle();
  }

  // Returns a copy made under the lock, so callers can walk it while the queue may still be
  // appending.
  std::vector<Line> lines() {
    std::lock_guard lock(linesMutex_);
    return lines_;
  }
  std::vector<std::string> lineTexts() {
    std::vector<std::string> out;
    for (const Line& l : lines()) out.push_back(l.text);
    return out;
  }

  std::shared_ptr<BexaWrapper> wrapper_;
  // The fixture holds the owning reference. DelegateReleasedBeforeTheMainQueueDeliveryGetsNothing
  // relies on the wrapper not keeping the delegate alive.
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();

 private:
  platform::LogSink previousSink_;
  std::mutex linesMutex_;
  std::vector<Line> lines_;
};

// Owns a temporary file for the length of a scope. The process ID and a counter make up the name,
// so neither two files in one test nor test processes running side by side collide.
class ConfigFile {
 public:
  explicit ConfigFile(std::string_view contents)
      : path_(std::filesystem::temp_directory_path() /
              ("vemo_config_" + std::to_string(::getpid()) + "_" + std::to_string(next_++))) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // wrapper can read the whole file. Binary mode keeps the bytes unchanged.
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~ConfigFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  static inline int next_ = 0;
  std::filesystem::path path_;
};

TEST_F(Wrapper, ConnectsAsVemoOnTheOneLabelledQueue) {
  // Taken before the further init() and sharedInstance() calls below, which could add records of
  // their own.
  const std::vector<Call> calls = bexa::service::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, Call::Kind::CreateManager);
  EXPECT_EQ(calls[0].client, "vemo");
  EXPECT_EQ(wrapper_->queue()->label(), "com.quenda.Vemo.serialQ.queue");
  EXPECT_EQ(BexaWrapper::init()->queue(), wrapper_->queue());
  EXPECT_EQ(BexaWrapper::sharedInstance(), BexaWrapper::sharedInstance());
}

// Each command as the table below calls it, with the app ID under test.
struct Command {
  const char* methodName;
  std::function<bool(BexaWrapper&, std::string_view appID)> call;
};

TEST_F(Wrapper, CommandsRefuseAnyAppIdButVemoSilently) {
  const ConfigFile file("config");
  const Command commands[] = {
      {kAddName,
       [&](BexaWrapper& w, auto id) { return w.addMerixConfigForAppId(id, file.path()); }},
      {kRemoveName, [](BexaWrapper& w, auto id) { return w.removeMerixConfigForAppid(id); }},
      {kQueryName,
       [](BexaWrapper& w, auto id) { return w.querySpecificMetric(id, 9999, 0, 8323091, 0, 0); }},
  };
  for (const Command& command : commands) {
    // Near misses in case, surrounding spaces, length and repetition: only the exact text "vemo"
    // may pass, neither a prefix nor a longer string that contains it.
    for (std::string_view appID : {"Vemo", "VEMO", "vemo ", " vemo", "", "vem", "vemovemo"}) {
      EXPECT_FALSE(command.call(*wrapper_, appID)) << command.methodName << " '" << appID << "'";
    }
  }
  EXPECT_TRUE(bexa::service::commands().empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(Wrapper, CommandsSendTheirEntriesInOrderAndReportTheResultCode) {
  // The length is explicit because the second byte is NUL and would otherwise end the string:
  // three escaped bytes plus the seven of " config" make 10. The space also ends the \xff escape,
  // which would otherwise swallow the hex digit c.
  const std::string configBytes("\x0a\x00\xff config", 10);
  const ConfigFile file(configBytes);
  struct Case {
    Command command;
    std::string_view commandName;
    IpcDictionary request;
  };
  const std::vector<Case> cases = {
      {{kAddName,
        [&](BexaWrapper& w, auto id) { return w.addMerixConfigForAppId(id, file.path()); }},
       bexa::kCommandAddConfiguration,
       {{bexa::kKeyAppID, IpcValue::int64(2)},
        {bexa::kKeyPayload, IpcValue::data(platform::Bytes(configBytes))},
        {bexa::kKeyPayloadType, IpcValue::int64(0)}}},
      {{kRemoveName, [](BexaWrapper& w, auto id) { return w.removeMerixConfigForAppid(id); }},
       bexa::kCommandClearConfiguration,
       {{bexa::kKeyAppID, IpcValue::int64(2)}}},
      // 32-bit arguments keep their sign in the 64-bit entries.
      {{kQueryName,
        [](BexaWrapper& w, auto id) {
          // A conversion through an unsigned type would show up here: -1 would arrive as
          // 4294967295 instead of -1.
          return w.querySpecificMetric(id, -5, 0, 8323091, std::numeric_limits<std::int32_t>::min(),
                                       -1);
        }},
       bexa::kCommandQueryMetric,
       {{bexa::kKeyAppID, IpcValue::int64(2)},
        {bexa::kKeyPayloadType, IpcValue::int64(0)},
        {bexa::kKeyTriggerRef, IpcValue::int64(-5)},
        {bexa::kKeyTriggerType, IpcValue::int64(0)},
        {bexa::kKeyTriggerID, IpcValue::int64(8323091)},
        {bexa::kKeyProfileID, IpcValue::int64(-2147483648LL)},
        {bexa::kKeyMetricID, IpcValue::int64(-1)}}},
  };
  // Only code 0 counts as success; a negative and a positive code both have to make the command
  // return false.
  const CommandResult results[] = {{0, "Success"}, {-1, "Busy"}, {7, "No such app"}};
  for (const Case& c : cases) {
    for (const CommandResult& result : results) {
      bexa::service::reset();
      bexa::service::setResult(result);
      // The service reset clears the recorded commands but not the fixture's lines, which pile up
      // over all cases, so the check is for exactly one more line.
      const std::size_t linesBefore = lines().size();

      EXPECT_EQ(c.command.call(*wrapper_, "vemo"), result.code == 0) << c.command.methodName;

      const std::vector<Call> sent = bexa::service::commands();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].client, "vemo");
      EXPECT_EQ(sent[0].name, c.commandName);
      EXPECT_EQ(sent[0].request, IpcValue(c.request)) << c.command.methodName;
      const std::vector<std::string> logged = lineTexts();
      ASSERT_EQ(logged.size(), linesBefore + 1);
      EXPECT_EQ(logged.back(), std::string(c.command.methodName) + ": error=" +
                                   std::to_string(result.code) + " msg=" + result.message);
    }
  }
}

TEST_F(Wrapper, ConfigurationFileThatCannotBeReadIsNotPushed) {
  const ConfigFile empty("");
  EXPECT_FALSE(wrapper_->addMerixConfigForAppId("vemo", "/nonexistent/oxa_test_lte"));
  EXPECT_FALSE(wrapper_->addMerixConfigForAppId(
      "vemo", std::filesystem::temp_directory_path().string()));  // a directory
  // The part before the NUL names a file that exists. Cutting the path at the NUL would open it
  // and succeed, so the refusal shows that the full length counts. The concatenated string lives
  // until the call returns, which keeps the view valid.
  EXPECT_FALSE(
      wrapper_->addMerixConfigForAppId("vemo", std::string_view(empty.path() + '\0' + "x")));
  EXPECT_TRUE(bexa::service::commands().empty());
  EXPECT_TRUE(lines().empty());

  // An empty file reads fine: its empty payload is pushed.
  EXPECT_TRUE(wrapper_->addMerixConfigForAppId("vemo", empty.path()));
  const std::vector<Call> sent = bexa::service::commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*sent[0].request.dictionary()->find(bexa::kKeyPayload),
            IpcValue::data(platform::Bytes()));
}

TEST_F(Wrapper, ListenTwiceRegistersAgainAndDeliversEachEventOnce) {
  wrapper_->setDelegate(delegate_);
  // Clears the record of the wrapper's creation, so the eight calls expected below are four for
  // each listen().
  bexa::service::reset();
  wrapper_->listen();
  wrapper_->listen();

  const std::vector<Call> calls = bexa::service::calls();
  ASSERT_EQ(calls.size(), 8u);
  for (std::size_t round = 0; round < 2; ++round) {
    const Call* c = &calls[round * 4];
    EXPECT_EQ(c[0].kind, Call::Kind::RegisterEventHandler);
    EXPECT_EQ(c[0].name, bexa::kEventTrigger);
    EXPECT_EQ(c[1].kind, Call::Kind::RegisterEventHandler);
    EXPECT_EQ(c[1].name, bexa::kEventMetric);
    EXPECT_EQ(c[2].kind, Call::Kind::EventsOff);
    EXPECT_EQ(c[3].kind, Call::Kind::EventsOn);
  }
  const std::vector<std::string> listening(2, "-[BexaWrapper listen]: listening for events");
  EXPECT_EQ(lineTexts(), listening);

  // One handler reached and one delivery: the second registration replaces the first instead of
  // adding to it.
  EXPECT_EQ(bexa::service::sendEvent(bexa::kEventMetric, metricEvent(1)), 1u);
  deliverAll();
  EXPECT_EQ(delegate_->deliveries.size(), 1u);
}

TEST_F(Wrapper, EventsAreLoggedOnTheQueueAndDeliveredOnTheMainQueueInOrder) {
  wrapper_->setDelegate(delegate_);
  wrapper_->listen();
  bexa::service::sendEvent(bexa::kEventMetric, metricEvent(3952132));
  bexa::service::sendEvent(bexa::kEventTrigger, IpcDictionary{{"trigger", IpcValue::int64(-4)}});
  bexa::service::sendEvent(bexa::kEventMetric, IpcValue::int64(5));  // not a dictionary
  deliverAll();

  const std::string metricText =
      R"(["kKeyMetricID": 3952132, "kKeyPayload": <0801>, "kKeyProfileID": 0])";
  const std::vector<Line> logged = lines();
  // The first line is listen's own and the other three are one per event, which is why the queue
  // check below starts at index 1.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[1].text, std::string(kHandlerName) + ": MetricsTrigger dict=" + metricText);
  EXPECT_EQ(logged[2].text, std::string(kHandlerName) + R"(: EventTrigger dict=["trigger": -4])");
  EXPECT_EQ(logged[3].text, std::string(kHandlerName) + ": MetricsTrigger dict=(null)");
  for (std::size_t i = 1; i < logged.size(); ++i) EXPECT_TRUE(logged[i].onWrapperQueue);

  const auto& got = delegate_->deliveries;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].metric);
  EXPECT_EQ(got[0].text, metricText);
  EXPECT_FALSE(got[1].metric);
  EXPECT_EQ(got[1].text, R"(["trigger": -4])");
  EXPECT_TRUE(got[2].metric);
  EXPECT_FALSE(got[2].present);  // handed on as none
  for (const auto& d : got) EXPECT_TRUE(d.onMainQueue);
}

TEST_F(Wrapper, EventWithoutDelegateIsLoggedAndDropped) {
  wrapper_->listen();
  bexa::service::sendEvent(bexa::kEventMetric, metricEvent(1));
  // Waits for the wrapper's queue only, without deliverAll(), so that the next line can count what
  // reached the main queue.
  ASSERT_TRUE(bexa::service::waitForDeliveries(5s));
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 0u);  // nothing was handed to the main queue
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines().back().text.rfind(std::string(kHandlerName) + ": MetricsTrigger dict=", 0), 0u);
  EXPECT_TRUE(delegate_->deliveries.empty());
}

TEST_F(Wrapper, DelegateReleasedBeforeTheMainQueueDeliveryGetsNothing) {
  wrapper_->setDelegate(delegate_);
  wrapper_->listen();
  const std::weak_ptr<RecordingDelegate> watch = delegate_;
  bexa::service::sendEvent(bexa::kEventMetric, metricEvent(1));
  ASSERT_TRUE(bexa::service::waitForDeliveries(5s));  // checked and handed over

  // Drops the last owning reference while the delivery is waiting on the main queue. That task
  // still runs, hence the count of 1 below, but finds no delegate to call.
  delegate_.reset();
  EXPECT_TRUE(watch.expired());  // the pending delivery did not keep it alive
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 1u);
}

TEST_F(Wrapper, ManyEventsLeaveNoDictionaryAlive) {
  wrapper_->setDelegate(delegate_);
  wrapper_->listen();
  constexpr int kEvents = 500;
  for (int i = 0; i < kEvents; ++i) {
    // Every fifth event is a trigger, giving 100 triggers and 400 metrics, so the order has to
    // hold across both kinds and not just within one.
    bexa::service::sendEvent(i % 5 == 0 ? bexa::kEventTrigger : bexa::kEventMetric, metricEvent(i));
  }
  deliverAll();

  ASSERT_EQ(delegate_->deliveries.size(), static_cast<std::size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) {
    const auto& d = delegate_->deliveries[static_cast<std::size_t>(i)];
    EXPECT_EQ(d.metric, i % 5 != 0);
    // The comma after the number keeps event 1 from matching the text of event 10.
    EXPECT_EQ(d.text.find(R"(["kKeyMetricID": )" + std::to_string(i) + ","), 0u) << i;
    EXPECT_TRUE(d.dict.expired()) << i;
  }
}

}  // namespace
