// The classes that the main interface resource and the process entry name.
#include <string_view>

#include "app/app_delegate.h"
#include "app/root_navigation_controller.h"
#include "platform/framework/application.h"
#include "platform/framework/ui_object.h"
#include "screens/first_level_view_controller.h"
#include "screens/second_level_view_controller.h"
#include "screens/third_level_view_controller.h"
#include "screens/vemo_view_controller.h"

namespace {

// Pairs a name with the registration function for T. Only the function's address is taken, so
// nothing is registered yet.
template <typename T>
constexpr std::pair<std::string_view, void (*)(std::string)> entry(std::string_view name) {
  return {name, &ui::registerClass<T>};
}

}  // namespace

// Classes are found by these strings, not by their C++ names. The entry for AppDelegate must match
// the name that main passes, so a change to one needs the other.
void ui::registerApplicationClasses() {
  static constexpr std::pair<std::string_view, void (*)(std::string)> kClasses[] = {
      entry<AppDelegate>("AppDelegate"),
      entry<RootNavigationController>("RootNavigationController"),
      entry<VemoViewController>("VemoViewController"),
      entry<FirstLevelViewController>("FirstLevelViewController"),
      entry<SecondLevelViewController>("SecondLevelViewController"),
      entry<ThirdLevelViewController>("ThirdLevelViewController"),
  };
  // Each name is copied into a string because the registration function takes one by value.
  for (const auto& [name, registerOne] : kClasses) registerOne(std::string(name));
}
