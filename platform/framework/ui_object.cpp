#include "platform/framework/ui_object.h"

#include <map>
#include <mutex>

namespace ui {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
};

Registry& registry() {
  // Never destroyed: objects may still be made by name while the process exits.
  static auto* shared = new Registry;
  return *shared;
}

}  // namespace

void ClassRegistry::registerClass(std::string name, Factory factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories.insert_or_assign(std::move(name), std::move(factory));
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) {
  Factory factory;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.factories.find(name);
    if (found == r.factories.end()) return nullptr;
    factory = found->second;
  }
  // Outside the lock: a constructor may itself register or create classes.
  return factory();
}

bool ClassRegistry::contains(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.factories.contains(name);
}

std::vector<std::string> ClassRegistry::names() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> result;
  result.reserve(r.factories.size());
  for (const auto& entry : r.factories) result.push_back(entry.first);
  return result;
}

}  // namespace ui
