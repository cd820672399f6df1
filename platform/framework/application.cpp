#include "platform/framework/application.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/framework/front_end.h"
#include "platform/framework/main_interface.h"
#include "platform/services/dispatch.h"

namespace ui {

namespace {

std::shared_ptr<Application>& currentApplication() {
  static std::shared_ptr<Application> application;  // main thread only
  return application;
}

// What the program chose. Built on first use: static objects of other files make the choices.
struct ProgramChoices {
  std::mutex mutex;
  FrontEndMaker frontEnd;
  std::vector<platform::Task> idleHandlers;
  std::vector<LaunchService> launchServices;
};

ProgramChoices& programChoices() {
  static ProgramChoices choices;
  return choices;
}

constexpr std::array<int, 3> kQuitSignals = {SIGINT, SIGTERM, SIGHUP};

// Set by the first quit signal of a run.
std::atomic<bool> quitSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first quits the way q does: the main loop ends, then the normal way out runs. A second one
// while that is under way ends the process at once, so a stuck main thread cannot trap the user.
extern "C" void quitOnSignal(int signal) {
  if (!quitSignalled.exchange(true)) {
    platform::stopMainLoop();
    return;
  }
  giveBackTerminalNow();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered, by default, once this handler returns
}

// The quit signals' handlers while the application runs; the earlier ones come back after.
class QuitSignals {
 public:
  QuitSignals() {
    quitSignalled = false;
    struct sigaction action {};
    action.sa_handler = quitOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
      sigaction(kQuitSignals[i], &action, &previous_[i]);
    }
  }
  ~QuitSignals() {
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
      sigaction(kQuitSignals[i], &previous_[i], nullptr);
    }
  }
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::array<struct sigaction, kQuitSignals.size()> previous_{};
};

// The main run loop's idle handlers cannot be removed: the program's are handed to it once, by the
// first application that starts.
void addIdleHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    ProgramChoices& choices = programChoices();
    std::vector<platform::Task> handlers;
    {
      std::lock_guard lock(choices.mutex);
      handlers = choices.idleHandlers;
    }
    for (platform::Task& handler : handlers) platform::addMainLoopIdleHandler(std::move(handler));
  });
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

std::shared_ptr<Application> Application::sharedApplication() { return currentApplication(); }

void setFrontEnd(FrontEndMaker make) {
  ProgramChoices& choices = programChoices();
  std::lock_guard lock(choices.mutex);
  choices.frontEnd = std::move(make);
}

void addIdleHandler(platform::Task handler) {
  ProgramChoices& choices = programChoices();
  std::lock_guard lock(choices.mutex);
  choices.idleHandlers.push_back(std::move(handler));
}

void addLaunchService(LaunchService service) {
  ProgramChoices& choices = programChoices();
  std::lock_guard lock(choices.mutex);
  choices.launchServices.push_back(std::move(service));
}

int runApplication(int argc, char* argv[], std::optional<std::string_view> principalClassName,
                   std::optional<std::string_view> delegateClassName) {
  return runApplication(argc, argv, principalClassName, delegateClassName, Bundle::mainBundle());
}

int runApplication(int /*argc*/, char* /*argv*/[],
                   std::optional<std::string_view> principalClassName,
                   std::optional<std::string_view> delegateClassName, const Bundle& bundle) {
  // Everything the application needs is checked, and made where making it starts nothing, before
  // anything starts: an error leaves nothing running.
  const std::string principal(principalClassName.value_or(""));
  if (principalClassName && !ClassRegistry::contains(principal)) {
    return fail("ApplicationMain: \"" + principal + "\" is not a registered class");
  }
  const std::string delegateName(delegateClassName.value_or(""));
  if (!ClassRegistry::contains(delegateName)) {
    return fail("ApplicationMain: \"" + delegateName + "\" is not a registered class");
  }
  const std::optional<std::string> resource = bundle.pathForResource("Main", "json");
  if (!resource) return fail(bundle.resourcePath() + "/Main.json: not found");
  auto loaded = loadMainInterface(*resource);
  if (const auto* message = std::get_if<std::string>(&loaded)) return fail(*message);
  MainInterface interface = std::get<MainInterface>(std::move(loaded));

  std::shared_ptr<Application> application =
      principalClassName ? std::dynamic_pointer_cast<Application>(ClassRegistry::create(principal))
                         : std::make_shared<Application>();
  if (!application) {
    return fail("ApplicationMain: \"" + principal + "\" is not an application class");
  }
  const std::shared_ptr<Object> delegateObject = ClassRegistry::create(delegateName);
  auto* delegate = dynamic_cast<ApplicationDelegate*>(delegateObject.get());
  if (!delegate) {
    return fail("ApplicationMain: \"" + delegateName + "\" is not an application delegate class");
  }
  const std::string& navigationName = interface.initialController->className;
  auto navigation =
      std::dynamic_pointer_cast<NavigationController>(ClassRegistry::create(navigationName));
  if (!navigation) {
    return fail("ApplicationMain: \"" + navigationName + "\" made no navigation controller");
  }
  ProgramChoices& choices = programChoices();
  std::vector<LaunchService> services;
  FrontEndMaker makeFrontEnd;
  {
    std::lock_guard lock(choices.mutex);
    services = choices.launchServices;
    makeFrontEnd = choices.frontEnd;
  }
  const std::unique_ptr<FrontEnd> frontEnd = makeFrontEnd ? makeFrontEnd() : nullptr;
  if (frontEnd) {
    if (const std::optional<std::string> reason = frontEnd->cannotRun()) return fail(*reason);
  }

  const QuitSignals quitSignals;
  addIdleHandlers();
  for (const LaunchService& service : services) service();
  currentApplication() = application;

  // The front end takes over before the initial controller is initialised, so the lines that
  // its start-up logs and prints already reach the log pane; it draws the stack once it fills.
  setCurrentFrontEnd(frontEnd.get());
  if (frontEnd) frontEnd->start(navigation, [] { platform::stopMainLoop(); });
  const auto wayOut = [&] {
    if (frontEnd) frontEnd->stop();
    setCurrentFrontEnd(nullptr);
    std::fflush(stdout);
    currentApplication().reset();
  };
  navigation->setDescriptions(interface.screens);
  navigation->initWithCoder(*interface.initialController);
  auto window = std::make_shared<Window>();
  window->setRootViewController(navigation);
  delegate->setWindow(window);

  if (!delegate->application(*application, std::nullopt)) {
    wayOut();
    return fail("ApplicationMain: the application delegate did not finish launching");
  }
  navigation->loadViewIfNeeded();
  if (const auto top = navigation->topViewController()) top->loadViewIfNeeded();
  delegate->applicationDidBecomeActive(*application);
  setNeedsDisplay();
  platform::runMainLoop();

  delegate->applicationWillResignActive(*application);
  delegate->applicationDidEnterBackground(*application);
  delegate->applicationWillTerminate(*application);
  wayOut();
  return 0;
}

}  // namespace ui
