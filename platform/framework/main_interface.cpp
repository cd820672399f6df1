/*
 * Turns the main interface resource, a JSON file, into a MainInterface, or into a one-line message
 * that names the file and the faulty entry. loadMainInterface reads and parses the text, then
 * readInterface walks the parsed document through Entry, which pairs a value with its path. A
 * value of the wrong shape throws a Fault from however deep the walk is, and loadMainInterface
 * catches it and builds the message. The first fault ends the load, so a caller gets a whole
 * interface or none.
 */
#include "platform/framework/main_interface.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace ui {

namespace {

using Json = nlohmann::json;

// A fault of the resource: where it sits (e.g. "screens.X.cells[0].style") and what is wrong.
struct Fault {
  // Empty when the fault is in the outermost value, which has no path.
  std::string entry;
  std::string message;
};

// One value of the resource and the path of entries that leads to it.
class Entry {
 public:
  Entry(const Json& value, std::string where) : value_(value), where_(std::move(where)) {}

  const std::string& where() const { return where_; }
  // Being noreturn, it lets callers go on as if the check had passed, and lets readStyle end
  // without a return.
  [[noreturn]] void fail(std::string message) const { throw Fault{where_, std::move(message)}; }

  // An object holding only the entries `allowed`.
  const Entry& object(std::initializer_list<std::string_view> allowed) const {
    if (!value_.is_object()) fail("expected an object");
    for (const auto& item : value_.items()) {
      if (std::find(allowed.begin(), allowed.end(), item.key()) != allowed.end()) continue;
      std::string names;
      for (const std::string_view name : allowed) {
        names += names.empty() ? "" : ", ";
        names += '"';
        names += name;
        names += '"';
      }
      // The path goes down to the stray entry itself: "colour" in screen X is reported at
      // "screens.X.colour", with the permitted names after it.
      member(item.key()).fail("not an entry here (expected " + names + ")");
    }
    return *this;
  }
  Entry member(const std::string& key) const {
    const auto found = value_.find(key);
    // There is no value to wrap, so the parent's stands in; fail uses only the path. A value that
    // is not an object finds nothing either and is reported as missing the key.
    if (found == value_.end()) Entry(value_, child(key)).fail("missing");
    return Entry(*found, child(key));
  }
  std::optional<Entry> optionalMember(const std::string& key) const {
    const auto found = value_.find(key);
    // An explicit null counts as absent here. member() hands a null on instead, and the typed
    // reader called next rejects it.
    if (found == value_.end() || found->is_null()) return std::nullopt;
    return Entry(*found, child(key));
  }
  std::string string() const {
    if (!value_.is_string()) fail("expected a string");
    return value_.get<std::string>();
  }
  std::string name() const {
    std::string text = string();
    if (text.empty()) fail("expected a non-empty string");
    return text;
  }
  bool boolean() const {
    if (!value_.is_boolean()) fail("expected true or false");
    return value_.get<bool>();
  }
  std::vector<Entry> array() const {
    if (!value_.is_array()) fail("expected an array");
    std::vector<Entry> elements;
    for (std::size_t i = 0; i < value_.size(); ++i) {
      // Indexes in paths count from 0, so the second cell of screen X is "screens.X.cells[1]".
      elements.emplace_back(value_[i], where_ + "[" + std::to_string(i) + "]");
    }
    return elements;
  }
  std::vector<std::pair<std::string, Entry>> members() const {
    if (!value_.is_object()) fail("expected an object");
    std::vector<std::pair<std::string, Entry>> result;
    // The JSON library keeps object keys sorted, so with several faulty screens the one reported
    // first goes by name, not by place in the file.
    for (const auto& item : value_.items()) result.emplace_back(item.key(), member(item.key()));
    return result;
  }

 private:
  std::string child(const std::string& key) const {
    // The outermost path is empty, which gives "screens" rather than ".screens".
    return where_.empty() ? key : where_ + "." + key;
  }

  // A reference, not a copy: the parsed document must outlive every Entry made from it.
  const Json& value_;
  std::string where_;
};

std::string inQuotes(const std::string& text) { return '"' + text + '"'; }

TableViewCellStyle readStyle(const Entry& entry) {
  static constexpr std::pair<std::string_view, TableViewCellStyle> styles[] = {
      {"title", TableViewCellStyle::Default},
      {"titleAndDetail", TableViewCellStyle::Value1},
      {"custom", TableViewCellStyle::Custom},
  };
  const std::string text = entry.string();
  for (const auto& [name, style] : styles) {
    if (name == text) return style;
  }
  entry.fail(inQuotes(text) + R"( is not a cell style ("title", "titleAndDetail" or "custom"))");
}

// None when the entry is absent or null. An empty string is kept as a text, distinct from none.
std::optional<std::string> readText(const Entry& owner, const std::string& key) {
  const auto text = owner.optionalMember(key);
  return text ? std::optional(text->string()) : std::nullopt;
}

std::shared_ptr<Coder> readScreen(const std::string& path, const std::string& className,
                                  const Entry& entry) {
  entry.object({"title", "titleFromSender", "cells", "transitions"});
  auto coder = std::make_shared<Coder>();
  coder->className = className;
  coder->origin = path + ": " + entry.where();
  coder->title = readText(entry, "title");
  if (const auto fromSender = entry.optionalMember("titleFromSender")) {
    coder->titleFromSender = fromSender->boolean();
  }
  // Cells are read before transitions, whatever their order in the file, because each transition's
  // "from" is looked up among the prototypes gathered here.
  if (const auto cells = entry.optionalMember("cells")) {
    for (const Entry& cell : cells->array()) {
      cell.object({"reuseIdentifier", "style", "title", "detail"});
      CellPrototype prototype;
      const Entry identifier = cell.member("reuseIdentifier");
      prototype.reuseIdentifier = identifier.name();
      // Runs before the new prototype is added, so it cannot match itself.
      if (std::any_of(coder->prototypes.begin(), coder->prototypes.end(), [&](const auto& p) {
            return p.reuseIdentifier == prototype.reuseIdentifier;
          })) {
        identifier.fail(inQuotes(prototype.reuseIdentifier) + " is declared twice");
      }
      prototype.style = readStyle(cell.member("style"));
      prototype.title = readText(cell, "title");
      prototype.detail = readText(cell, "detail");
      coder->prototypes.push_back(std::move(prototype));
    }
  }
  if (const auto transitions = entry.optionalMember("transitions")) {
    for (const Entry& transition : transitions->array()) {
      transition.object({"identifier", "from", "to"});
      SegueDeclaration segue;
      segue.identifier = readText(transition, "identifier").value_or("");
      const Entry from = transition.member("from");
      segue.fromPrototype = from.name();
      // A screen without cells has no prototypes, so any transition in it fails here.
      if (std::none_of(coder->prototypes.begin(), coder->prototypes.end(),
                       [&](const auto& p) { return p.reuseIdentifier == segue.fromPrototype; })) {
        from.fail(inQuotes(segue.fromPrototype) +
                  " is not a reuse identifier of this screen's cells");
      }
      // Only recorded for now: the destination may be a screen not read yet, so readInterface
      // checks it.
      segue.destinationClass = transition.member("to").name();
      coder->segues.push_back(std::move(segue));
    }
  }
  return coder;
}

// A registered class whose objects are of kind T (made once here to ask them).
template <typename T>
void checkClass(const Entry& entry, const std::string& className, std::string_view kind) {
  // The probe is destroyed on return, but its constructor has run, once for each check.
  const std::shared_ptr<Object> probe = ClassRegistry::create(className);
  if (!probe) entry.fail(inQuotes(className) + " is not a registered class");
  if (!dynamic_cast<T*>(probe.get())) {
    entry.fail(inQuotes(className) + " is not " + std::string(kind) + " class");
  }
}

MainInterface readInterface(const std::string& path, const Json& document) {
  const Entry top(document, "");
  top.object({"window", "initialController", "screens"});
  // Required, and must be {}: with nothing allowed, any entry inside it is a fault.
  top.member("window").object({});

  MainInterface interface;
  const Entry screens = top.member("screens");
  for (const auto& [className, entry] : screens.members()) {
    if (className.empty()) entry.fail("expected a class name");
    interface.screens.emplace(className, readScreen(path, className, entry));
  }
  // A second pass, once every screen is known, so that screens may lead to each other or to
  // themselves.
  for (const auto& [className, entry] : screens.members()) {
    checkClass<ViewController>(entry, className, "a screen");
    const auto& segues = interface.screens.at(className)->segues;
    for (std::size_t i = 0; i < segues.size(); ++i) {
      if (interface.screens.contains(segues[i].destinationClass)) continue;
      // readScreen adds exactly one segue per transition, in order, so index i finds the same
      // transition again, and the fault gets a path such as "screens.X.transitions[1].to".
      entry.member("transitions")
          .array()[i]
          .member("to")
          .fail(inQuotes(segues[i].destinationClass) + " is not a declared screen");
    }
  }

  const Entry initial = top.member("initialController");
  initial.object({"class", "root"});
  const Entry classEntry = initial.member("class");
  const Entry rootEntry = initial.member("root");
  auto coder = std::make_shared<Coder>();
  coder->className = classEntry.name();
  coder->origin = path + ": " + initial.where();
  const std::string root = rootEntry.name();
  checkClass<NavigationController>(classEntry, coder->className, "a navigation controller");
  // Being a declared screen, the root has already passed the view controller check above.
  const auto rootScreen = interface.screens.find(root);
  if (rootScreen == interface.screens.end())
    rootEntry.fail(inQuotes(root) + " is not a declared screen");
  coder->rootViewController = rootScreen->second;
  interface.initialController = std::move(coder);
  return interface;
}

// The whole file, or none with `error` set to the errno of the failure.
std::optional<std::string> readFile(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved before close, which may overwrite errno.
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  // An empty file gives an empty text, not none; the parser then rejects it.
  return text;
}

}  // namespace

std::variant<MainInterface, std::string> loadMainInterface(const std::string& path) {
  int error = 0;
  const std::optional<std::string> text = readFile(path, error);
  if (!text) return path + ": cannot be read: " + std::strerror(error);
  Json document;
  try {
    document = Json::parse(*text);
  } catch (const Json::parse_error& parseError) {
    // The library's text, without its "[json.exception.parse_error.101] " tag.
    std::string what = parseError.what();
    if (const auto tag = what.find("] "); what.starts_with("[json.exception") && tag != what.npos) {
      // Drops everything through the bracket and the space after it; a text without the tag stays
      // whole.
      what.erase(0, tag + 2);
    }
    return path + ": not valid JSON: " + what;
  }
  try {
    // The document lives in this function, so it outlasts the entries that refer to it.
    return readInterface(path, document);
  } catch (const Fault& fault) {
    // Gives, for example, path, "screens.X.cells[0].style" and the message, joined by colons; an
    // outermost fault leaves out the middle part.
    return path + ": " + (fault.entry.empty() ? "" : fault.entry + ": ") + fault.message;
  }
}

}  // namespace ui
