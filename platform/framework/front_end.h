// What shows the application: draws the top screen of the navigation stack and turns keys into
// taps, going back and quitting. The program that runs the application supplies it (setFrontEnd);
// the terminal front end (platform/terminal) is the viewer's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/framework/view_controller.h"

namespace ui {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Asked before anything starts: why the front end cannot run here, one line for the user, or
  // none. Having no terminal at all is no reason: it then runs headless.
  virtual std::optional<std::string> cannotRun() = 0;
  // Takes over the terminal if there is one and starts reading keys as a main run loop source;
  // `quit` ends the application (q). Output capture for the log pane starts here too.
  virtual void start(std::shared_ptr<NavigationController> navigation,
                     std::function<void()> quit) = 0;
  // The navigation stack or a table changed: redraw before the main loop sleeps again.
  virtual void setNeedsDisplay() = 0;
  // Gives the terminal back as it was found. Safe to call more than once.
  virtual void stop() = 0;
  // Gives the terminal back at once, for a process that is about to end without the normal way
  // out; nothing else is undone. Async-signal-safe, callable from any thread.
  virtual void giveBackNow() noexcept = 0;
};

// Tells the running front end, if any, that it needs to redraw (table reloads, push, pop).
void setNeedsDisplay();
// The front end that setNeedsDisplay tells: runApplication sets it while the application runs,
// none before and after. Main thread only.
void setCurrentFrontEnd(FrontEnd* frontEnd);
// The running front end, if any, gives the terminal back at once (FrontEnd::giveBackNow).
// Async-signal-safe, callable from any thread.
void giveBackTerminalNow() noexcept;

// Ends the process for a programming error: the screens are left first, so that `message`, one
// line on standard error, stays readable; then aborts. Any thread.
[[noreturn]] void abortWithMessage(std::string_view message);

}  // namespace ui
