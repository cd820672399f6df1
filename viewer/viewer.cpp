// The viewer's own choices for the application it runs, made as the program starts: the terminal
// front end, the work for whenever the main loop runs dry, and where its resources are once
// installed. The process entry itself is the application's (src/app/main.cpp).
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "platform/framework/application.h"
#include "platform/terminal/terminal_front_end.h"

namespace {

// Buffered lines go out, so redirected output keeps up; memory freed by the work just done goes
// back to the system, at most once a second (trimming walks the heap).
void whenIdle() {
  std::fflush(stdout);
  using Clock = std::chrono::steady_clock;
  static Clock::time_point lastTrim;
  const Clock::time_point now = Clock::now();
  if (now - lastTrim < std::chrono::seconds(1)) return;
  lastTrim = now;
  malloc_trim(0);
}

const bool kChosen = [] {
  ui::setFrontEnd(ui::makeTerminalFrontEnd);
  ui::addIdleHandler(whenIdle);
  // Beside the executable in the build tree, or where `cmake --install` puts them.
  ui::Bundle::setMainResourceFolders({"resources", VEMO_INSTALLED_RESOURCES});
  return true;
}();

}  // namespace
