/*
 * Fills the cells that list screens show, so that a row without a matching item is left as it
 * came.
 */
#include "screens/table_screen.h"

namespace screens {

std::shared_ptr<ui::TableViewCell> itemCell(ui::TableView& tableView, std::string_view identifier,
                                            const ui::IndexPath& indexPath,
                                            std::span<const std::string> items) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier, indexPath);
  ui::Label* label = cell->textLabel();
  // Row is signed; a negative one is refused before the unsigned conversion. With three items,
  // rows 0 to 2 get a text.
  if (label != nullptr && indexPath.row >= 0 &&
      static_cast<std::size_t>(indexPath.row) < items.size()) {
    label->assignText(items[static_cast<std::size_t>(indexPath.row)]);
  }
  return cell;
}

}  // namespace screens
