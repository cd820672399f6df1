// The main interface resource as the framework reads it, and the application's run on a bundle of
// one's choice; for the framework itself and its tests.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/framework/application.h"
#include "platform/framework/view_controller.h"

namespace ui {

struct MainInterface {
  // The initial controller's description; its rootViewController describes the root screen.
  std::shared_ptr<const Coder> initialController;
  // Every declared screen by class name, for the transitions to them.
  std::map<std::string, std::shared_ptr<const Coder>, std::less<>> screens;
};

// Reads the main interface resource at `path` and checks it whole: its form, that every class it
// names is registered and of the right kind, that the root and every transition's destination
// are declared screens. Answers the description, or a message naming the file and the entry.
std::variant<MainInterface, std::string> loadMainInterface(const std::string& path);

// runApplication with the resources of `bundle` in place of the main bundle's.
int runApplication(int argc, char* argv[], std::optional<std::string_view> principalClassName,
                   std::optional<std::string_view> delegateClassName, const Bundle& bundle);

}  // namespace ui
