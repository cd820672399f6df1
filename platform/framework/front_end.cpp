#include "platform/framework/front_end.h"

namespace ui {

namespace {

FrontEnd* current = nullptr;  // main thread only

}  // namespace

void setNeedsDisplay() {
  if (current) current->setNeedsDisplay();
}

void setCurrentFrontEnd(FrontEnd* frontEnd) { current = frontEnd; }

}  // namespace ui
