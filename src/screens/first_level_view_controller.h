// The first level: the metric items of the group chosen on the launch screen.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "metrics/metric_validator.h"
#include "screens/table_screen.h"
#include "screens/vemo_view_items.h"

class FirstLevelViewController : public FieldsFirstTableViewController {
 public:
  // The group, set by the launch screen before the transition.
  VEMO_PROPERTY(std::optional<std::string>, seguedThroughRow, SeguedThroughRow)
  const VemoViewItems& tableViewFields() const { return tableViewFields_; }
  // Held only; this screen reads no store.
  const std::shared_ptr<MetricValidator>& myMetricValidator() const { return myMetricValidator_; }

  ui::Integer numberOfSectionsInTableView(ui::TableView& tableView) override;
  ui::Integer numberOfRowsInSection(ui::TableView& tableView, ui::Integer section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  // Hands the group and the tapped item to a second-level screen.
  void prepareForSegue(const ui::StoryboardSegue& segue, ui::Object* sender) override;

 private:
  // The fields' initial values, in declaration order; every initialiser runs it first.
  void initFields() override;
  // The group's items; none for a missing or unknown group.
  std::span<const std::string> items() const;

  std::optional<std::string> seguedThroughRow_;
  VemoViewItems tableViewFields_;
  std::shared_ptr<MetricValidator> myMetricValidator_;
};
