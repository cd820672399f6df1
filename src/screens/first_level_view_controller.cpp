/*
 * Lists the item names filed under the chosen group and passes that group and the tapped name on
 * to the next screen. Row count and cells both read items(), which looks the group up anew at each
 * call.
 */
#include "screens/first_level_view_controller.h"

#include "screens/second_level_view_controller.h"

void FirstLevelViewController::initFields() {
  seguedThroughRow_.reset();
  tableViewFields_ = VemoViewItems();
  myMetricValidator_ = MetricValidator::sharedInstance();
}

std::span<const std::string> FirstLevelViewController::items() const {
  if (!seguedThroughRow_) return {};
  auto group = tableViewFields_.firstLevelViewItems.find(*seguedThroughRow_);
  if (group == tableViewFields_.firstLevelViewItems.end()) return {};
  // The span views the vector inside tableViewFields_, so it must not be kept across a
  // reassignment of that member.
  return group->second;
}

ui::Integer FirstLevelViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

ui::Integer FirstLevelViewController::numberOfRowsInSection(ui::TableView&, ui::Integer) {
  return static_cast<ui::Integer>(items().size());
}

std::shared_ptr<ui::TableViewCell> FirstLevelViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  return screens::itemCell(tableView, "FirstClickView", indexPath, items());
}

void FirstLevelViewController::prepareForSegue(const ui::StoryboardSegue& segue,
                                               ui::Object* sender) {
  auto [cell, destination] = screens::cellAndDestination<SecondLevelViewController>(segue, sender);
  if (cell == nullptr) return;
  destination->setFirstSelection(seguedThroughRow_);
  // The cell's text doubles as the item half of the second level's lookup key: group "LTE" and
  // label "NAS" form "LTE NAS", so a changed display text would no longer match there.
  if (const ui::Label* label = cell->textLabel()) destination->setSeguedThroughRow(label->text());
}
