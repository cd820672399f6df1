// One scrolling list of a table screen: its entries (section titles and rows), the selected row
// and the scroll offset. It lays the entries out for its width (a row's title and detail wrap
// onto as many lines as they need), draws them and moves the selection. Nothing else knows about
// scrolling.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/view_controller.h"
#include "platform/terminal/surface.h"

namespace ui::terminal {

struct PanelEntry {
  bool header = false;  // a section title: drawn, never selected
  std::string title;
  std::string detail;   // rows only; a row without one gives its title the whole width
  IndexPath indexPath;  // rows only
};

enum class Move { Up, Down, PageUp, PageDown, Home, End };

class Panel {
 public:
  // Replaces the entries, as after a reload: the selected row (by its index among the rows) and
  // the scroll offset stay where they were, clamped to the new entries.
  void setEntries(std::vector<PanelEntry> entries);
  // The size of the panel's area in columns and lines.
  void setSize(int width, int height);

  // Answers whether the selection or the scroll offset changed.
  bool move(Move move);

  // Draws the visible lines into rows [top, top + height) of `surface`.
  void draw(Surface& surface, int top) const;

  // The selected row, none when the panel has no rows.
  std::optional<IndexPath> selectedIndexPath() const;
  std::size_t selectedRow() const { return selected_; }
  // The first line shown, counted in laid-out lines from the top of the list.
  int scrollOffset() const { return scroll_; }

 private:
  struct Placed {
    std::vector<std::string> title;
    std::vector<std::string> detail;
    int top = 0;  // first line, in laid-out lines
    int height = 1;
  };
  void layOut();
  void clamp();
  // Scrolls the least that shows the selected row; after a move also its section title right
  // above it, when that fits too.
  void reveal(bool withHeader);
  int maxScroll() const;
  const Placed& selectedPlace() const { return placed_[rows_[selected_]]; }

  std::vector<PanelEntry> entries_;
  std::vector<Placed> placed_;     // one per entry
  std::vector<std::size_t> rows_;  // the entries that are rows
  int lines_ = 0;                  // laid-out lines of all entries
  int detailColumn_ = 0;
  std::size_t selected_ = 0;
  int scroll_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ui::terminal
