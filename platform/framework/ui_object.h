// The root of the application framework's classes, and the registry through which the main
// interface resource names them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using Integer = std::int64_t;

// Every framework object. Senders of transitions are passed as objects, so a screen can ask
// whether a sender is a table cell.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

// Objects that take part in the application's event handling (the delegate, screens, views).
class Responder : public Object {};

// Classes that the main interface resource and ApplicationMain create by name. A class is
// created with its default constructor; the framework then runs the initialiser the resource
// calls for (for screens, initWithCoder).
class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;

  // Registers `name`; registering a name again replaces its factory. Thread-safe.
  static void registerClass(std::string name, Factory factory);
  // A new object of the class `name`, or none when no class of that name is registered.
  static std::shared_ptr<Object> create(std::string_view name);
  static bool contains(std::string_view name);
  static std::vector<std::string> names();
};

template <typename T>
void registerClass(std::string name) {
  ClassRegistry::registerClass(std::move(name), [] { return std::make_shared<T>(); });
}

}  // namespace ui
