// The application's run: class registration through ApplicationMain, the lifecycle, the main
// interface resource and its errors, and the resource lookup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/framework/application.h"
#include "platform/framework/front_end.h"
#include "platform/framework/main_interface.h"
#include "platform/services/dispatch.h"
#include "temporary_folder.h"

namespace {

// Shared by the delegates, screens, front ends and the launch service below, which append to it as
// they are called. Tests that run the application in this process clear it before each run.
std::vector<std::string> events;  // the hooks as the framework called them

// The two ways a run is ended; both must lead through the same closing hooks.
enum class Quit { bySignal, byStop };
Quit quitBy = Quit::bySignal;

class TestDelegate : public ui::Responder, public ui::ApplicationDelegate {
 public:
  TestDelegate() { events.push_back("delegate made"); }
  bool application(ui::Application& application, const ui::LaunchOptions& options) override {
    // Checks both arguments at once: the application passed in must be the shared one, and there
    // must be no launch options. Otherwise a different text is recorded and the comparison of the
    // hooks fails.
    events.push_back(&application == ui::Application::sharedApplication().get() && !options
                         ? "launched"
                         : "launched with the wrong arguments");
    return true;
  }
  void applicationDidBecomeActive(ui::Application&) override {
    events.push_back("active");
    if (quitBy == Quit::bySignal) {
      // Raised from a main-queue task, so the signal comes when the loop runs that task and not in
      // the middle of this hook.
      platform::mainQueue()->async([] { std::raise(SIGTERM); });
    } else {
      // Asks for the stop from another thread. The thread captures nothing, so it can be detached
      // without outliving something it uses.
      std::thread([] { platform::stopMainLoop(); }).detach();
    }
  }
  void applicationWillResignActive(ui::Application&) override { events.push_back("resign"); }
  void applicationDidEnterBackground(ui::Application&) override { events.push_back("background"); }
  void applicationWillEnterForeground(ui::Application&) override { events.push_back("foreground"); }
  void applicationWillTerminate(ui::Application&) override { events.push_back("terminate"); }
  std::shared_ptr<ui::Window> window() const override { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) override {
    // The expected lists contain plain "window", so the root view controller has to be in place
    // before the window is handed to the delegate.
    events.push_back(window && window->rootViewController() ? "window" : "window without root");
    window_ = std::move(window);
  }

 private:
  std::shared_ptr<ui::Window> window_;
};

class TestNavigation : public ui::NavigationController {
 public:
  void initWithCoder(const ui::Coder& coder) override {
    // Recorded before the base class does its part, so whatever the base call sets off is listed
    // after this entry.
    events.push_back("navigation initWithCoder");
    NavigationController::initWithCoder(coder);
  }
  void viewDidLoad() override { events.push_back("navigation viewDidLoad"); }
};

class TestRoot : public ui::TableViewController {
 public:
  void initWithCoder(const ui::Coder& coder) override {
    events.push_back("root initWithCoder");
    TableViewController::initWithCoder(coder);
  }
  // The title is part of the entry: "root viewDidLoad Root" shows that the screen was decoded
  // before its view loaded.
  void viewDidLoad() override { events.push_back("root viewDidLoad " + title().value_or("")); }
};

// Records nothing; it is there so that the resource can declare a second screen and a transition
// to it.
class TestDetail : public ui::TableViewController {};

}  // namespace

// The program's own registration, called by ApplicationMain.
void ui::registerApplicationClasses() {
  // Registering a name again replaces its earlier maker. The tests rely on this and call the
  // function again to undo a replaced class.
  ui::registerClass<TestDelegate>("TestDelegate");
  ui::registerClass<TestNavigation>("TestNavigation");
  ui::registerClass<TestRoot>("TestRoot");
  ui::registerClass<TestDetail>("TestDetail");
}

namespace {

// The initialiser runs before main, so the service is already in place when a test starts the
// application. The constant only gives the call a place to run, and the lifecycle test checks it.
const bool serviceAdded = [] {
  ui::addLaunchService([] { events.push_back("service"); });
  return true;
}();

// Runs the application in a process of its own without a controlling terminal (so it runs
// headless), and prints the hooks it saw on standard error, one line.
[[noreturn]] void runDetached(Quit quit) {
  ::setsid();
  // Has to be set before the run, because applicationDidBecomeActive reads it to choose how to
  // quit.
  quitBy = quit;
  char name[] = "framework_tests";
  char* argv[] = {name, nullptr};
  const int status = ui::ApplicationMain(1, argv, std::nullopt, "TestDelegate");
  // Gives a line such as "hooks: [delegate made] [service]", which the parent process matches
  // against kLifecycle.
  std::string line = "hooks:";
  for (const auto& e : events) line += " [" + e + "]";
  std::fprintf(stderr, "%s\n", line.c_str());
  struct sigaction after {};
  // With a null new action, sigaction only reads the current one. If SIGTERM is not back at its
  // default after the run, the process exits with 3 instead of the run's status, and the expected
  // exit code 0 is missed.
  sigaction(SIGTERM, nullptr, &after);
  std::exit(after.sa_handler == SIG_DFL ? status : 3);
}

// A regular expression, since EXPECT_EXIT matches standard error as one; hence the escaped
// brackets. The views load only after "launched", and "foreground" is absent because a single run
// never comes back from the background.
constexpr const char* kLifecycle =
    "hooks: \\[delegate made\\] \\[service\\] \\[navigation initWithCoder\\] \\[root "
    "initWithCoder\\] \\[window\\] \\[launched\\] \\[navigation viewDidLoad\\] \\[root viewDidLoad "
    "Root\\] \\[active\\] \\[resign\\] \\[background\\] \\[terminate\\]\n";

TEST(ApplicationMain, RunsTheLifecycleInOrderAndQuitsOnASignal) {
  // This style runs the test program anew for the child instead of going on in a forked copy, so
  // `events` starts empty there and no threads of earlier tests are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(serviceAdded);
  EXPECT_EXIT(runDetached(Quit::bySignal), ::testing::ExitedWithCode(0), kLifecycle);
  // Same expectation as for the signal: stopping the loop must not skip resign, background or
  // terminate.
  EXPECT_EXIT(runDetached(Quit::byStop), ::testing::ExitedWithCode(0), kLifecycle);
}

// Records what the framework asks of it; refuses to run when given a reason.
class TestFrontEnd final : public ui::FrontEnd {
 public:
  explicit TestFrontEnd(std::optional<std::string> refusal) : refusal_(std::move(refusal)) {}
  // No value means that the front end can run; a text is the reason it cannot, which
  // runApplication prints.
  std::optional<std::string> cannotRun() override { return refusal_; }
  // The navigation controller and the callback are ignored, since the tests only ask whether and
  // when the front end was started.
  void start(std::shared_ptr<ui::NavigationController>, std::function<void()>) override {
    events.push_back("front end started");
  }
  void setNeedsDisplay() override {}
  void stop() override { events.push_back("front end stopped"); }
  void giveBackNow() noexcept override {}

 private:
  std::optional<std::string> refusal_;
};

class DecliningDelegate : public TestDelegate {
 public:
  // Replaces the "launched" entry of the base class; returning false is what ends the launch.
  bool application(ui::Application&, const ui::LaunchOptions&) override {
    events.push_back("declined");
    return false;
  }
};

// A navigation controller for the resource's check, none once the delegate is made.
void registerVanishingNavigation() {
  ui::ClassRegistry::registerClass("TestNavigation", []() -> std::shared_ptr<ui::Object> {
    // Tells the two moments apart by the recorded hooks. While the resource is checked the
    // delegate does not exist yet and a real controller is returned; later the maker gives null.
    // This needs `events` to be cleared before the run, or an entry left by an earlier one would
    // make the check itself fail.
    if (std::ranges::find(events, "delegate made") != events.end()) return nullptr;
    return std::make_shared<TestNavigation>();
  });
}

TEST(ApplicationMain, StartsNothingWhenSomethingItNeedsCannotBeHad) {
  char name[] = "framework_tests";
  char* argv[] = {name, nullptr};
  // A bundle on a folder that is not expected to exist, so that Main.json cannot be found in it.
  const ui::Bundle empty(std::filesystem::temp_directory_path() / "no-such-resources");
  const ui::Bundle& bundle = ui::Bundle::mainBundle();
  // One row for each obstacle, with everything else in order. A missing principal class is
  // acceptable, as the rows with other errors show, while a missing delegate is reported as the
  // name "". `message` is the whole expected output without its newline.
  const struct {
    std::optional<std::string_view> principal;
    std::optional<std::string_view> delegate;
    const ui::Bundle& resources;
    std::optional<std::string> frontEndRefusal;
    void (*prepare)();
    std::string message;
  } cases[] = {
      {std::nullopt, "TestDelegate", empty, std::nullopt, nullptr,
       empty.resourcePath() + "/Main.json: not found"},
      {std::nullopt, "NoDelegate", bundle, std::nullopt, nullptr,
       R"(ApplicationMain: "NoDelegate" is not a registered class)"},
      {std::nullopt, std::nullopt, bundle, std::nullopt, nullptr,
       R"(ApplicationMain: "" is not a registered class)"},
      {"NoApp", "TestDelegate", bundle, std::nullopt, nullptr,
       R"(ApplicationMain: "NoApp" is not a registered class)"},
      {std::nullopt, "TestRoot", bundle, std::nullopt, nullptr,
       R"(ApplicationMain: "TestRoot" is not an application delegate class)"},
      {"TestRoot", "TestDelegate", bundle, std::nullopt, nullptr,
       R"(ApplicationMain: "TestRoot" is not an application class)"},
      {std::nullopt, "TestDelegate", bundle, std::nullopt, registerVanishingNavigation,
       R"(ApplicationMain: "TestNavigation" made no navigation controller)"},
      {std::nullopt, "TestDelegate", bundle, "TERM is not set", nullptr, "TERM is not set"},
  };
  for (const auto& c : cases) {
    // Undoes the class replaced by a former row's `prepare`, which would otherwise spoil the rows
    // after it.
    ui::registerApplicationClasses();
    // Runs after the normal registration, so that its maker is the one that counts.
    if (c.prepare) c.prepare();
    ui::setFrontEnd([&c] { return std::make_unique<TestFrontEnd>(c.frontEndRefusal); });
    events.clear();
    // Capturing begins right before the run and ends with GetCapturedStderr, so the comparison
    // covers exactly what this run printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::runApplication(1, argv, c.principal, c.delegate, c.resources), 1) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message + "\n");
    // At most the delegate was made: no service, no front end.
    std::erase(events, "delegate made");
    // Making the delegate is allowed, as some obstacles only show afterwards. A remaining
    // "service", "front end started" or "navigation initWithCoder" would mean that the launch had
    // gone too far.
    EXPECT_EQ(events, std::vector<std::string>{}) << c.message;
    // A failed launch must not leave a shared application behind for the next run.
    EXPECT_EQ(ui::Application::sharedApplication(), nullptr);
  }
  // The last maker refers to a row of the local array, so it is taken out before the test returns.
  ui::setFrontEnd(nullptr);
  ui::registerApplicationClasses();
}

TEST(ApplicationMain, ADelegateThatDeclinesTheLaunchEndsItWithTheTerminalGivenBack) {
  ui::registerApplicationClasses();
  ui::registerClass<DecliningDelegate>("DecliningDelegate");
  ui::setFrontEnd([] { return std::make_unique<TestFrontEnd>(std::nullopt); });
  events.clear();
  char name[] = "framework_tests";
  char* argv[] = {name, nullptr};
  testing::internal::CaptureStderr();
  // Same status as for a launch that could not begin, although here the service and the front end
  // had already started.
  EXPECT_EQ(ui::runApplication(1, argv, std::nullopt, "DecliningDelegate"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ApplicationMain: the application delegate did not finish launching\n");
  // The front end starts before the screens are made and is stopped after the refusal, so its
  // start is matched by a stop. There is no "active", and so no "resign" or "terminate" either.
  EXPECT_EQ(events, (std::vector<std::string>{"delegate made", "service", "front end started",
                                              "navigation initWithCoder", "root initWithCoder",
                                              "window", "declined", "front end stopped"}));
  EXPECT_EQ(ui::Application::sharedApplication(), nullptr);
  ui::setFrontEnd(nullptr);
}

TEST(Bundle, FindsItsOwnResourcesBesideTheExecutableAndNothingOutside) {
  const ui::Bundle& bundle = ui::Bundle::mainBundle();
  // Finds the program's folder without the bundle's help, so the expected paths do not depend on
  // the code under test.
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(bundle.resourcePath(), executable + "/resources");
  EXPECT_EQ(bundle.pathForResource("Main", "json"), bundle.resourcePath() + "/Main.json");
  EXPECT_EQ(bundle.pathForResource("probe", "txt"), bundle.resourcePath() + "/probe.txt");
  // An empty type adds no dot: the name is then taken as the complete file name.
  EXPECT_EQ(bundle.pathForResource("probe.txt", ""), bundle.resourcePath() + "/probe.txt");
  // Names and types that must not be found. "../resources/Main" with "json" leads back to a file
  // that exists, so it has to be refused for its form. The strings with a zero byte are given
  // their length, 6 and 5, because the plain literal would end at that byte: "Main\0x" would
  // become "Main", which is found.
  const std::pair<std::string, std::string> none[] = {
      {"Absent", "json"},
      {"Main", "xml"},
      {"", "json"},
      {"../resources/Main", "json"},
      {"..", "json"},
      {"Main", "json/.."},
      {"/etc/passwd", ""},
      {"Main", "../json"},
      {"x/../Main", "json"},
      {std::string("Main\0x", 6), "json"},
      {"Main", std::string("js\0on", 5)},
  };
  for (const auto& [name, type] : none) {
    EXPECT_EQ(bundle.pathForResource(name, type), std::nullopt) << name << " . " << type;
  }
  // A folder is no resource.
  const TemporaryFolder folder;
  std::filesystem::create_directories(folder.path() / "folder.d");
  // A real file beside the folder, with a name of the same pattern: finding it shows that the
  // folder is turned down for being a folder and not for its name.
  std::ofstream(folder.path() / "file.d") << "x";
  const ui::Bundle elsewhere(folder.path().string());
  EXPECT_EQ(elsewhere.pathForResource("folder", "d"), std::nullopt);
  EXPECT_EQ(elsewhere.pathForResource("file", "d"), (folder.path() / "file.d").string());
}

// The program names where its resources are: the first folder that exists, relative ones from the
// executable's folder; the first when none does.
TEST(Bundle, TheMainBundleIsTheFirstOfTheProgramsFoldersThatExists) {
  const TemporaryFolder folder;
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string absent = (folder.path() / "absent").string();
  const ui::Bundle& bundle = ui::Bundle::mainBundle();
  // Row by row: an absent folder is passed over for an existing one; a relative one is looked up
  // from the executable's folder; with none present the first is kept, even if a later one is
  // absolute; an empty list gives a fixed path.
  const struct {
    std::vector<std::string> folders;
    std::string found;
  } cases[] = {
      {{absent, folder.path().string()}, folder.path().string()},
      {{"no-such-folder", "resources"}, executable + "/resources"},
      {{"no-such-folder", absent}, executable + "/no-such-folder"},
      {{}, "/nonexistent/resources"},
  };
  for (const auto& c : cases) {
    ui::Bundle::setMainResourceFolders(c.folders);
    // `bundle` was obtained before the loop, so references that callers already hold follow the
    // change too.
    EXPECT_EQ(bundle.resourcePath(), c.found);  // the same bundle, moved
    EXPECT_EQ(&ui::Bundle::mainBundle(), &bundle);
  }
  // The main bundle is shared by the whole process, so the usual folder is put back for the other
  // tests.
  ui::Bundle::setMainResourceFolders({"resources"});
  EXPECT_EQ(bundle.resourcePath(), executable + "/resources");
  EXPECT_TRUE(bundle.pathForResource("Main", "json"));
}

class MainInterfaceFile : public ::testing::Test {
 protected:
  // The loader checks the class names in a resource against the registry, so they have to be
  // registered before a file is loaded.
  void SetUp() override { ui::registerApplicationClasses(); }

  // The message for the resource `text`, or "" when it loads.
  std::string load(const std::string& text) {
    const std::string path = (directory_ / "Main.json").string();
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is loaded.
    std::ofstream(path) << text;
    const auto result = ui::loadMainInterface(path);
    // The result holds either the interface or a message; a null pointer here means that it
    // loaded.
    const auto* message = std::get_if<std::string>(&result);
    if (!message) return "";
    EXPECT_TRUE(message->starts_with(path + ": ")) << *message;
    // Cuts off the path and the two characters ": ", so the expected texts need not know the
    // temporary folder.
    return message->substr(path.size() + 2);
  }

  // Must stay declared before directory_, which is initialised from it and refers to its path.
  const TemporaryFolder folder_;
  const std::filesystem::path& directory_ = folder_.path();
};

// A valid resource with `screens` in place of its screens.
std::string withScreens(const std::string& screens, const std::string& root = "TestRoot") {
  // `root` names the first screen separately from the declared ones, so a test can make it point
  // to a screen that `screens` lacks.
  return R"({"window": {}, "initialController": {"class": "TestNavigation", "root": ")" + root +
         R"("}, "screens": {)" + screens + "}}";
}
// A correct root screen; cases append a faulty entry to it, so that the fault is the only thing
// left to report.
const std::string kRoot =
    R"("TestRoot": {"title": "R", "cells": [{"reuseIdentifier": "Row", "style": "title"}]})";

TEST_F(MainInterfaceFile, LoadsTheDeclaredScreens) {
  const auto result = ui::loadMainInterface(ui::Bundle::mainBundle().resourcePath() + "/Main.json");
  // An assertion that ends the test, because std::get below would throw if the result were a
  // message.
  ASSERT_TRUE(std::holds_alternative<ui::MainInterface>(result));
  const auto& interface = std::get<ui::MainInterface>(result);
  EXPECT_EQ(interface.initialController->className, "TestNavigation");
  const ui::Coder& root = *interface.initialController->rootViewController;
  EXPECT_EQ(root.className, "TestRoot");
  EXPECT_EQ(root.title, "Root");
  ASSERT_EQ(root.prototypes.size(), 1u);
  EXPECT_EQ(root.prototypes[0].style, ui::TableViewCellStyle::Value1);
  EXPECT_EQ(root.prototypes[0].title, "t");
  EXPECT_EQ(root.prototypes[0].detail, std::nullopt);
  ASSERT_EQ(root.segues.size(), 1u);
  EXPECT_EQ(root.segues[0].identifier, "next");
  // A transition refers to the cell it starts from by the reuse identifier of one of the screen's
  // prototypes.
  EXPECT_EQ(root.segues[0].fromPrototype, "Row");
  EXPECT_EQ(root.segues[0].destinationClass, "TestDetail");
  // The origin joins the file and the place of the entry in it, the same form of place that the
  // error messages use.
  EXPECT_TRUE(root.origin.ends_with("Main.json: screens.TestRoot"));
  const ui::Coder& detail = *interface.screens.at("TestDetail");
  EXPECT_TRUE(detail.titleFromSender);
  // Taking the title from the sender goes with having none of its own: absent, not empty.
  EXPECT_EQ(detail.title, std::nullopt);
  EXPECT_EQ(detail.prototypes[0].style, ui::TableViewCellStyle::Default);
}

TEST_F(MainInterfaceFile, BadFilesGiveAMessageNamingTheEntry) {
  // File texts with the message expected after the path. Only one problem is reported per file:
  // the "extra" case lacks initialController too, yet the unknown entry is named. Places count
  // from zero, so the second cell is cells[1]. The unfinished object has 14 characters, hence the
  // error at column 15.
  const std::pair<std::string, std::string> cases[] = {
      {"",
       "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {R"({"window": {},)",
       "not valid JSON: parse error at line 1, column 15: syntax error while "
       "parsing object key - unexpected end of input; expected string literal"},
      {"[]", "expected an object"},
      {R"({"initialController": {"class": "TestNavigation", "root": "TestRoot"}, "screens": {}})",
       "window: missing"},
      {R"({"window": {}, "screens": {}, "extra": 1})",
       R"(extra: not an entry here (expected "window", "initialController", "screens"))"},
      {withScreens(kRoot + R"(, "Nope": {})"), R"(screens.Nope: "Nope" is not a registered class)"},
      {withScreens(kRoot + R"(, "TestDelegate": {})"),
       R"(screens.TestDelegate: "TestDelegate" is not a screen class)"},
      {withScreens(kRoot, "Missing"),
       R"(initialController.root: "Missing" is not a declared screen)"},
      {R"({"window": {}, "initialController": {"class": "TestRoot", "root": "TestRoot"}, "screens": {)" +
           kRoot + "}}",
       R"(initialController.class: "TestRoot" is not a navigation controller class)"},
      {R"({"window": {}, "initialController": {"class": "Gone", "root": "TestRoot"}, "screens": {)" +
           kRoot + "}}",
       R"(initialController.class: "Gone" is not a registered class)"},
      {withScreens(
           R"("TestRoot": {"cells": [{"reuseIdentifier": "Row", "style": "title"}],
                           "transitions": [{"from": "Row", "to": "TestDetail"}]})"),
       R"(screens.TestRoot.transitions[0].to: "TestDetail" is not a declared screen)"},
      {withScreens(R"("TestRoot": {"transitions": [{"from": "Row", "to": "TestRoot"}]})"),
       R"(screens.TestRoot.transitions[0].from: "Row" is not a reuse identifier of this )"
       R"(screen's cells)"},
      {withScreens(R"("TestRoot": {"title": 5})"), "screens.TestRoot.title: expected a string"},
      {withScreens(R"("TestRoot": {"titleFromSender": "yes"})"),
       "screens.TestRoot.titleFromSender: expected true or false"},
      {withScreens(R"("TestRoot": {"cells": {}})"), "screens.TestRoot.cells: expected an array"},
      {withScreens(R"("TestRoot": {"cells": [{"style": "title"}]})"),
       "screens.TestRoot.cells[0].reuseIdentifier: missing"},
      {withScreens(R"("TestRoot": {"cells": [{"reuseIdentifier": "", "style": "title"}]})"),
       "screens.TestRoot.cells[0].reuseIdentifier: expected a non-empty string"},
      {withScreens(R"("TestRoot": {"cells": [{"reuseIdentifier": "A", "style": "fancy"}]})"),
       R"(screens.TestRoot.cells[0].style: "fancy" is not a cell style ("title", )"
       R"("titleAndDetail" or "custom"))"},
      {withScreens(R"("TestRoot": {"cells": [{"reuseIdentifier": "A", "style": "title"},
                                             {"reuseIdentifier": "A", "style": "custom"}]})"),
       R"(screens.TestRoot.cells[1].reuseIdentifier: "A" is declared twice)"},
      {withScreens(R"("TestRoot": {"cells": [{"reuseIdentifier": "A", "style": "title",
                                              "detail": ["x"]}]})"),
       "screens.TestRoot.cells[0].detail: expected a string"},
      {withScreens(R"("TestRoot": {"transitons": []})"),
       R"(screens.TestRoot.transitons: not an entry here (expected "title", "titleFromSender", )"
       R"("cells", "transitions"))"},
      {withScreens(R"("TestRoot": [])"), "screens.TestRoot: expected an object"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(load(text), message) << text;
  // The template itself has to load, or the messages above might come from it instead of from the
  // faulty parts.
  EXPECT_EQ(load(withScreens(kRoot)), "");
}

TEST_F(MainInterfaceFile, MissingOrUnreadableFilesAreNamed) {
  // Calls the loader directly, because load() would first write the file that has to be absent
  // here.
  const std::string absent = (directory_ / "Absent.json").string();
  EXPECT_EQ(std::get<std::string>(ui::loadMainInterface(absent)),
            absent + ": cannot be read: No such file or directory");
  // A folder exists but cannot be read as a file, so the message has to give that reason and not
  // that nothing was found.
  const std::string folder = directory_.string();
  EXPECT_EQ(std::get<std::string>(ui::loadMainInterface(folder)),
            folder + ": cannot be read: Is a directory");
}

}  // namespace
