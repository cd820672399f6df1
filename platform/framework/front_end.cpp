#include "platform/framework/front_end.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ui {

namespace {

// Set on the main thread; read also by signal handlers and other threads on their way out.
std::atomic<FrontEnd*> current{nullptr};
static_assert(std::atomic<FrontEnd*>::is_always_lock_free);

}  // namespace

void setNeedsDisplay() {
  if (FrontEnd* frontEnd = current.load()) frontEnd->setNeedsDisplay();
}

void setCurrentFrontEnd(FrontEnd* frontEnd) { current.store(frontEnd); }

void giveBackTerminalNow() noexcept {
  if (FrontEnd* frontEnd = current.load()) frontEnd->giveBackNow();
}

void abortWithMessage(std::string_view message) {
  giveBackTerminalNow();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace ui
