/*
 * Starts the application with AppDelegate named as its delegate class.
 */
#include <optional>

#include "platform/framework/application.h"

int main(int argc, char* argv[]) {
  return ui::ApplicationMain(argc, argv, std::nullopt, "AppDelegate");
}
