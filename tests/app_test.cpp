// The process side: the class table, the root navigation controller's initialisers and its
// start-up registration, seen through the in-process baseband service.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/app_delegate.h"
#include "app/root_navigation_controller.h"
#include "platform/framework/application.h"
#include "platform/framework/main_interface.h"
#include "platform/framework/ui_object.h"
#include "platform/services/bexa_client.h"
#include "platform/services/dispatch.h"
#include "screens/second_level_view_controller.h"
#include "screens/vemo_view_controller.h"
#include "temporary_folder.h"

using bexa::service::Call;
using platform::IpcDictionary;
using platform::IpcValue;

namespace {

// Creates each class by its name string, so a class missing from the table or registered under
// another spelling shows up with that name in the failure.
TEST(Classes, TheTableRegistersAllSix) {
  ui::registerApplicationClasses();
  for (const char* name :
       {"AppDelegate", "RootNavigationController", "VemoViewController", "FirstLevelViewController",
        "SecondLevelViewController", "ThirdLevelViewController"}) {
    EXPECT_NE(ui::ClassRegistry::create(name), nullptr) << name;
  }
  // dynamic_pointer_cast needs a shared pointer, so the created object is wrapped as ui::Object
  // first and then asked for its delegate interface.
  auto delegate = std::dynamic_pointer_cast<ui::ApplicationDelegate>(
      std::shared_ptr<ui::Object>(ui::ClassRegistry::create("AppDelegate")));
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->window(), nullptr);
}

// Runs four initialisers, each on a fresh controller, and expects equal field values after all of
// them. The base initialiser is checked through its effect: a root screen is on top exactly in the
// two cases that supply one.
TEST(RootNavigation, EveryInitialiserSetsTheSameFiveFieldsAndRunsItsBase) {
  ui::registerApplicationClasses();
  auto rootDescription = std::make_shared<ui::Coder>();
  rootDescription->className = "VemoViewController";
  ui::Coder description;
  description.className = "RootNavigationController";
  description.rootViewController = rootDescription;

  // One row per initialiser; hasRoot says whether the call hands over a root screen, directly or
  // through the description.
  struct Case {
    const char* name;
    std::function<void(RootNavigationController&)> init;
    bool hasRoot;
  };
  const Case cases[] = {
      {"initWithCoder", [&](auto& nav) { nav.initWithCoder(description); }, true},
      {"initWithRootViewController",
       [](auto& nav) { nav.initWithRootViewController(std::make_shared<VemoViewController>()); },
       true},
      {"initWithNavigationBarClass",
       [](auto& nav) { nav.initWithNavigationBarClass(std::nullopt, std::nullopt); }, false},
      {"initWithNibName", [](auto& nav) { nav.initWithNibName(std::nullopt, std::nullopt); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nav = std::make_shared<RootNavigationController>();
    c.init(*nav);
    EXPECT_EQ(nav->myAppID(), "vemo");
    EXPECT_EQ(nav->metricFileName(), "oxa_test_lte");
    EXPECT_EQ(nav->metricFileType(), "deviceconfig");
    // Compares pointers, not contents: the controller must hold the shared instances themselves,
    // and the validator must use the same wrapper as the controller.
    EXPECT_EQ(nav->myBexaWrapper(), BexaWrapper::sharedInstance());
    EXPECT_EQ(nav->myMetricValidator(), MetricValidator::sharedInstance());
    EXPECT_EQ(nav->myMetricValidator()->mySharedBexaInstance(), nav->myBexaWrapper());
    EXPECT_EQ(std::dynamic_pointer_cast<VemoViewController>(nav->topViewController()) != nullptr,
              c.hasRoot);
  }
}

// Runs the registration as the view's loading does, with the configuration resource present
// (holding `configuration`) or not, among resources in a temporary folder of its own; answers
// what it printed.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    MetricValidator::sharedInstance();  // its own listen is not part of what is checked
    platform::runMainLoopUntilIdle();
    bexa::service::reset();
    ui::Bundle::setMainResourceFolders({folder_.path().string()});
    resource_ = folder_.path() / "oxa_test_lte.deviceconfig";
  }
  void TearDown() override {
    ui::Bundle::setMainResourceFolders({"resources"});
    bexa::service::reset();
  }

  void provide(const std::string& configuration) {
    std::ofstream(resource_, std::ios::binary) << configuration;
    ASSERT_EQ(ui::Bundle::mainBundle().pathForResource("oxa_test_lte", "deviceconfig"),
              resource_.string());
  }

  // Initialises before the capture starts, so the returned text holds only what loading the view
  // prints. The flush moves text still buffered in stdout into the capture before it is read.
  std::string load() {
    auto nav = std::make_shared<RootNavigationController>();
    nav->initWithNibName(std::nullopt, std::nullopt);
    testing::internal::CaptureStdout();
    nav->loadViewIfNeeded();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  // The calls as "Kind name" lines, commands with their request.
  static std::vector<std::string> calls() {
    // Indexed by the numeric value of the call's kind, so the names must stand in the order of the
    // enumeration.
    static constexpr const char* kKinds[] = {"CreateManager", "Command", "RegisterEventHandler",
                                             "EventsOff", "EventsOn"};
    std::vector<std::string> out;
    for (const Call& call : bexa::service::calls()) {
      // The space is added even when a call has no name, which is why the expected lists contain
      // "EventsOff " and "EventsOn " with a trailing space.
      out.push_back(std::string(kKinds[static_cast<int>(call.kind)]) + " " + call.name);
    }
    return out;
  }

  const TemporaryFolder folder_;
  std::filesystem::path resource_;
};

// The request that carries the application ID and nothing else, as the clear command is expected
// to send it.
IpcValue appOnly() { return IpcDictionary{{bexa::kKeyAppID, IpcValue::int64(2)}}; }

TEST_F(Registration, WithoutTheResourceOnlyTheClearIsSent) {
  EXPECT_EQ(load(), "Metric Log File path doesnt exist\n");
  const std::vector<Call> sent = bexa::service::commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, bexa::kCommandClearConfiguration);
  EXPECT_EQ(sent[0].request, appOnly());
  // Counts calls of every kind, so an event registration or a switch of events would be noticed as
  // well as a further command.
  EXPECT_EQ(calls().size(), 1u);  // no second listen
}

TEST_F(Registration, AFailedPushEndsTheRegistration) {
  provide("config");
  // The refusal is set before loading, so the clear command meets it too. The push is still
  // expected after it, which means that a refused clear does not end the run while a refused push
  // does.
  bexa::service::setResult({5, "Rejected"});
  EXPECT_EQ(load(), "pushing metric file\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"Command kCommandClearConfiguration",
                                               "Command kCommandAddConfiguration"}));
}

// Compares the whole sequence, because order is part of the contract: clear before push, both
// handlers registered before events are switched off and on, and the query last, once events can
// arrive.
TEST_F(Registration, ASuccessfulRunClearsPushesListensAndQueriesOnce) {
  // The explicit length of 9 keeps the zero byte in the middle: five escaped bytes, a space and
  // three letters. Without it the string would end after four bytes. The space also ends the last
  // hex escape, which would otherwise swallow the c.
  const std::string configuration("\x0a\x02\x08\x01\x00 cfg", 9);
  provide(configuration);
  EXPECT_EQ(load(), "pushing metric file\nQuerying SIM files\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "Command kCommandClearConfiguration", "Command kCommandAddConfiguration",
                         "RegisterEventHandler kEventTrigger", "RegisterEventHandler kEventMetric",
                         "EventsOff ", "EventsOn ", "Command kCommandQueryMetric"}));
  // Three of the seven calls are commands; their requests are compared in full, so an extra,
  // missing or differently typed entry fails.
  const std::vector<Call> sent = bexa::service::commands();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].request, appOnly());
  EXPECT_EQ(
      sent[1].request,
      IpcValue(IpcDictionary{{bexa::kKeyAppID, IpcValue::int64(2)},
                             {bexa::kKeyPayload, IpcValue::data(platform::Bytes(configuration))},
                             {bexa::kKeyPayloadType, IpcValue::int64(0)}}));
  EXPECT_EQ(sent[2].request, IpcValue(IpcDictionary{{bexa::kKeyAppID, IpcValue::int64(2)},
                                                    {bexa::kKeyPayloadType, IpcValue::int64(0)},
                                                    {bexa::kKeyTriggerRef, IpcValue::int64(9999)},
                                                    {bexa::kKeyTriggerType, IpcValue::int64(0)},
                                                    {bexa::kKeyTriggerID, IpcValue::int64(8323091)},
                                                    {bexa::kKeyProfileID, IpcValue::int64(0)},
                                                    {bexa::kKeyMetricID, IpcValue::int64(0)}}));
}

// The shipped main interface: the navigation controller from the archive initialiser with the
// launch screen as root, and the drill-down down to the second level with its titles.
TEST(MainInterface, LeadsFromTheLaunchScreenToTheSecondLevel) {
  ui::registerApplicationClasses();
  auto loaded = ui::loadMainInterface(VEMO_MAIN_INTERFACE);
  // The streamed text is evaluated only when the assertion fails, which is when the variant holds
  // the error string instead of the interface.
  ASSERT_TRUE(std::holds_alternative<ui::MainInterface>(loaded)) << std::get<std::string>(loaded);
  const ui::MainInterface& main = std::get<ui::MainInterface>(loaded);
  ASSERT_EQ(main.initialController->className, "RootNavigationController");
  auto nav = std::dynamic_pointer_cast<RootNavigationController>(
      std::shared_ptr<ui::Object>(ui::ClassRegistry::create("RootNavigationController")));
  ASSERT_NE(nav, nullptr);
  nav->initWithCoder(*main.initialController);
  // The screen descriptions are handed over before any row is selected, since the following
  // transitions lead to screens described there.
  nav->setDescriptions(main.screens);
  EXPECT_EQ(nav->myAppID(), "vemo");
  auto launch = std::dynamic_pointer_cast<VemoViewController>(nav->topViewController());
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(launch->title(), "Vemo");
  launch->loadViewIfNeeded();

  // Rows count from zero: row 1 of the launch screen is LTE, after Device Info, and row 2 of the
  // LTE list is Serving Cell Info, after NAS and RRC State.
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 1}));
  EXPECT_EQ(nav->topViewController()->title(), "LTE");
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 2}));
  auto second = std::dynamic_pointer_cast<SecondLevelViewController>(nav->topViewController());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->title(), "Serving Cell Info");
  EXPECT_EQ(second->firstSelection(), "LTE");
  const auto& prototypes = second->prototypes();
  ASSERT_EQ(prototypes.size(), 1u);
  EXPECT_EQ(prototypes[0].reuseIdentifier, "SecondClickView");
  EXPECT_EQ(prototypes[0].style, ui::TableViewCellStyle::Value1);
  EXPECT_FALSE(nav->selectRowAtIndexPath({0, 0}));  // nothing leads further

  // The third level is declared, with its cell, but no transition leads to it.
  ASSERT_TRUE(main.screens.contains("ThirdLevelViewController"));
  // Looks through the transitions of every declared screen, so one added anywhere in the interface
  // that leads to the third level fails with the name of its source.
  for (const auto& [name, screen] : main.screens) {
    for (const auto& segue : screen->segues)
      EXPECT_NE(segue.destinationClass, "ThirdLevelViewController") << name;
  }
}

// The window starts out null and is compared by pointer after being set; launching is tried
// without options.
TEST(Delegate, LaunchingAnswersTrueAndTheWindowIsKept) {
  AppDelegate delegate;
  EXPECT_EQ(delegate.window(), nullptr);
  auto window = std::make_shared<ui::Window>();
  delegate.setWindow(window);
  EXPECT_EQ(delegate.window(), window);
  auto application = std::make_shared<ui::Application>();
  EXPECT_TRUE(delegate.application(*application, std::nullopt));
}

}  // namespace
