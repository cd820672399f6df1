// What the drill-down's table screens share: properties with read, replace and edit-in-place
// accessors, and initialisers that set the screen's own fields before the base's.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/framework/view_controller.h"

// Read, replace and edit in place of the property `name` (member `name##_`).
#define VEMO_PROPERTY(Type, name, Name)                      \
  const Type& name() const { return name##_; }               \
  void set##Name(Type value) { name##_ = std::move(value); } \
  Type& edit##Name() { return name##_; }

// A table screen with fields of its own: each of the platform's three initialisers first gives
// them their initial values (initFields, in declaration order), then runs the same initialiser
// of the base with the same arguments.
class FieldsFirstTableViewController : public ui::TableViewController {
 public:
  void initWithStyle(ui::TableViewStyle style) override {
    initFields();
    TableViewController::initWithStyle(style);
  }
  void initWithNibName(std::optional<std::string> nibName,
                       std::optional<std::string> bundlePath) override {
    initFields();
    TableViewController::initWithNibName(std::move(nibName), std::move(bundlePath));
  }
  void initWithCoder(const ui::Coder& coder) override {
    initFields();
    TableViewController::initWithCoder(coder);
  }

 protected:
  // Gives the screen's own fields their initial values, in declaration order.
  virtual void initFields() = 0;
};

namespace screens {

// The reusable cell `identifier` for `indexPath`; its title label, when it has one, shows the
// row's entry of `items`. A row outside `items` keeps the prototype's text.
std::shared_ptr<ui::TableViewCell> itemCell(ui::TableView& tableView, std::string_view identifier,
                                            const ui::IndexPath& indexPath,
                                            std::span<const std::string> items);

// The tapped cell and the destination, when the sender is a table cell and the destination a
// `Destination`; otherwise both none, and the transition passes nothing on.
template <typename Destination>
std::pair<ui::TableViewCell*, Destination*> cellAndDestination(const ui::StoryboardSegue& segue,
                                                               ui::Object* sender) {
  auto* cell = dynamic_cast<ui::TableViewCell*>(sender);
  auto* destination = dynamic_cast<Destination*>(segue.destinationViewController().get());
  if (cell == nullptr || destination == nullptr) return {nullptr, nullptr};
  return {cell, destination};
}

}  // namespace screens
