// The second level: the keys and values of the metric that the chosen group and item name,
// reloaded every five seconds while the screen is on the navigation stack.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "metrics/metric_validator.h"
#include "platform/services/dispatch.h"
#include "screens/table_screen.h"
#include "screens/vemo_view_items.h"

class SecondLevelViewController : public FieldsFirstTableViewController {
 public:
  ~SecondLevelViewController() override;

  // The group and the item; the first level sets both before the view loads.
  VEMO_PROPERTY(std::optional<std::string>, firstSelection, FirstSelection)
  VEMO_PROPERTY(std::optional<std::string>, seguedThroughRow, SeguedThroughRow)
  VEMO_PROPERTY(std::shared_ptr<ui::TableViewCell>, currentCell, CurrentCell)
  const VemoViewItems& tableViewFields() const { return tableViewFields_; }
  const std::shared_ptr<MetricValidator>& myMetricValidator() const { return myMetricValidator_; }

  // Starts the refresh timer after the base behaviour.
  void viewDidLoad() override;
  // Queues one reload of the whole table on the main queue and returns at once.
  void update();

  ui::Integer numberOfSectionsInTableView(ui::TableView& tableView) override;
  std::optional<std::string> titleForHeaderInSection(ui::TableView& tableView,
                                                     ui::Integer section) override;
  ui::Integer numberOfRowsInSection(ui::TableView& tableView, ui::Integer section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  double estimatedHeightForRowAtIndexPath(ui::TableView& tableView,
                                          const ui::IndexPath& indexPath) override;

  // Taken off the navigation stack (no parent): the timer stops.
  void didMoveToParentViewController(ui::ViewController* parent) override;

 private:
  // The fields' initial values, in declaration order; every initialiser runs it first.
  void initFields() override;
  void stopRefresh();

  VemoViewItems tableViewFields_;
  std::optional<std::string> firstSelection_;
  std::optional<std::string> seguedThroughRow_;
  std::shared_ptr<ui::TableViewCell> currentCell_;
  std::shared_ptr<MetricValidator> myMetricValidator_;

  std::shared_ptr<platform::RepeatingTimer> refreshTimer_;
};
