/*
 * Lists the group names as rows and, when a row is tapped, passes the text of its label on to the
 * next screen.
 */
#include "screens/vemo_view_controller.h"

#include "screens/first_level_view_controller.h"
#include "screens/table_screen.h"
#include "screens/vemo_view_items.h"

ui::Integer VemoViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

ui::Integer VemoViewController::numberOfRowsInSection(ui::TableView&, ui::Integer) {
  return static_cast<ui::Integer>(launchViewItems().launchViewItemNames.size());
}

std::shared_ptr<ui::TableViewCell> VemoViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  return screens::itemCell(tableView, "LaunchView", indexPath,
                           launchViewItems().launchViewItemNames);
}

void VemoViewController::prepareForSegue(const ui::StoryboardSegue& segue, ui::Object* sender) {
  auto [cell, destination] = screens::cellAndDestination<FirstLevelViewController>(segue, sender);
  // The helper gives both pointers or neither, so this one test also covers destination.
  if (cell == nullptr) return;
  // A cell without a label leaves the destination's row unset.
  if (const ui::Label* label = cell->textLabel()) destination->setSeguedThroughRow(label->text());
}
