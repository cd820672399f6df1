// The application framework's process side: the application object, its delegate, the window,
// resource lookup, ApplicationMain, which loads the main interface resource and runs the main run
// loop until the user quits, and what the program that runs the application chooses for it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/front_end.h"
#include "platform/framework/ui_object.h"
#include "platform/framework/view_controller.h"
#include "platform/services/dispatch.h"
#include "platform/services/value.h"

namespace ui {

class Window : public Responder {
 public:
  const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> root) { root_ = std::move(root); }

 private:
  std::shared_ptr<ViewController> root_;
};

// The one application object of the process (the principal class, or this one by default).
class Application : public Responder {
 public:
  // None before ApplicationMain made it.
  static std::shared_ptr<Application> sharedApplication();
};

// The launch options; the framework passes none.
using LaunchOptions = std::optional<platform::Dictionary>;

// The application delegate protocol: the lifecycle hooks, in the order the framework calls them.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool application(Application& application, const LaunchOptions& launchOptions) = 0;
  virtual void applicationDidBecomeActive(Application& application) = 0;
  virtual void applicationWillResignActive(Application& application) = 0;
  virtual void applicationDidEnterBackground(Application& application) = 0;
  virtual void applicationWillEnterForeground(Application& application) = 0;
  virtual void applicationWillTerminate(Application& application) = 0;

  // The window the framework makes from the main interface resource.
  virtual std::shared_ptr<Window> window() const = 0;
  virtual void setWindow(std::shared_ptr<Window> window) = 0;
};

// The application's own resources: a folder, by default "resources" beside the executable.
class Bundle {
 public:
  // The first folder of setMainResourceFolders that exists, or the first of them when none does
  // (then every lookup answers none). One bundle for the process: setting the folders moves it.
  static const Bundle& mainBundle();
  // Where the main bundle is from now on, the first that exists of `folders`: absolute ones as they
  // are, relative ones from the executable's folder. The program's choice (the viewer adds where it
  // is installed); "resources" when it makes none. Before the application runs, or main thread.
  static void setMainResourceFolders(std::vector<std::string> folders);
  // The path of the resource `name`.`type`, or none when it is not there. A name or type holding
  // a path separator or "..", or an empty name, answers none.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
  const std::string& resourcePath() const { return resourcePath_; }

  explicit Bundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

 private:
  std::string resourcePath_;
};

// Every program that calls ApplicationMain defines this once: it registers the classes that
// its main interface resource and ApplicationMain name (ClassRegistry). A program without it
// does not link, so no class can go missing unnoticed.
void registerApplicationClasses();

// Runs the application. First it checks everything it needs: the class names, the main interface
// resource, the application object, the delegate of class `delegateClassName` and the initial
// navigation controller (all made here), and whether the front end of setFrontEnd can run. When
// any of them cannot be had it answers 1 with a message on standard error, and nothing has
// started. Then: the idle handlers and services added with addIdleHandler and addLaunchService,
// the front end, the window and the initial controller, the launch-finished hook (when the
// delegate answers false, the front end gives the terminal back and it answers 1 with a message),
// the views of the navigation controller and its root screen, becoming active; then the main run
// loop until the user quits (q, or SIGINT, SIGTERM, SIGHUP; a second of these signals while the
// first is honoured ends the process at once, by that signal, the terminal given back); then the
// resign-active, enter-background and terminate hooks, and the front end gives the terminal back.
// Answers 0.
int runApplication(int argc, char* argv[], std::optional<std::string_view> principalClassName,
                   std::optional<std::string_view> delegateClassName);

inline int ApplicationMain(int argc, char* argv[],
                           std::optional<std::string_view> principalClassName,
                           std::optional<std::string_view> delegateClassName) {
  registerApplicationClasses();
  return runApplication(argc, argv, principalClassName, delegateClassName);
}

// What the program that runs the application chooses for it, before ApplicationMain runs: for
// example by a static object of a file that the executable itself compiles (the viewer's).

// What shows the application and reads the user's keys (the viewer's terminal front end). Without
// one nothing is drawn and no key is read: the application runs until a quit signal or
// stopMainLoop.
using FrontEndMaker = std::function<std::unique_ptr<FrontEnd>()>;
void setFrontEnd(FrontEndMaker make);

// Work for whenever the main run loop has nothing left to run, on the main thread, from the first
// application's start on (the viewer flushes standard output there and gives memory back).
void addIdleHandler(platform::Task handler);

// Something that runs beside the program from launch on (the simulated baseband in the viewer),
// started by ApplicationMain once everything is checked, before the initial controller is
// initialised.
using LaunchService = std::function<void()>;
void addLaunchService(LaunchService service);

}  // namespace ui
