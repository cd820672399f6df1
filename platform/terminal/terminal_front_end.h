// The terminal front end, for the program that runs the application to give the framework
// (ui::setFrontEnd): draws the navigation stack on the process's terminal and reads its keys;
// without a terminal it runs headless and draws nothing.
#pragma once

#include <memory>

#include "platform/framework/front_end.h"

namespace ui {

std::unique_ptr<FrontEnd> makeTerminalFrontEnd();

}  // namespace ui
