// The launch screen: the radio-technology groups.
#pragma once

#include <memory>

#include "platform/framework/view_controller.h"

class VemoViewController : public ui::TableViewController {
 public:
  ui::Integer numberOfSectionsInTableView(ui::TableView& tableView) override;
  ui::Integer numberOfRowsInSection(ui::TableView& tableView, ui::Integer section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  // Hands the tapped group to a first-level screen.
  void prepareForSegue(const ui::StoryboardSegue& segue, ui::Object* sender) override;
};
