/*
 * Shows a fixed table of one section and one row, whose cell is dequeued and returned without any
 * text set from the fields.
 */
#include "screens/third_level_view_controller.h"

void ThirdLevelViewController::initFields() {
  // Starts without selections, so an absent value stays distinct from an empty string.
  firstSelection_.reset();
  secondSelection_.reset();
  seguedThroughRow_.reset();
  tableViewFields_ = VemoViewItems();
}

ui::Integer ThirdLevelViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

ui::Integer ThirdLevelViewController::numberOfRowsInSection(ui::TableView&, ui::Integer) {
  return 1;
}

std::shared_ptr<ui::TableViewCell> ThirdLevelViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  return tableView.dequeueReusableCellWithIdentifier("ThirdClickView", indexPath);
}
