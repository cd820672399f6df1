// The third level: one row, given nothing; no screen leads to it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "screens/table_screen.h"
#include "screens/vemo_view_items.h"

class ThirdLevelViewController : public FieldsFirstTableViewController {
 public:
  VEMO_PROPERTY(std::optional<std::string>, firstSelection, FirstSelection)
  VEMO_PROPERTY(std::optional<std::string>, secondSelection, SecondSelection)
  VEMO_PROPERTY(std::optional<std::string>, seguedThroughRow, SeguedThroughRow)
  const VemoViewItems& tableViewFields() const { return tableViewFields_; }

  ui::Integer numberOfSectionsInTableView(ui::TableView& tableView) override;
  ui::Integer numberOfRowsInSection(ui::TableView& tableView, ui::Integer section) override;
  // The "ThirdClickView" cell exactly as the table gives it.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;

 private:
  // The fields' initial values, in declaration order; every initialiser runs it first.
  void initFields() override;
  std::optional<std::string> firstSelection_;
  std::optional<std::string> secondSelection_;
  std::optional<std::string> seguedThroughRow_;
  VemoViewItems tableViewFields_;
};
