/*
 * Lays a list of entries out as wrapped lines counted from the top of the list, then keeps the
 * selection and scroll offset consistent with them. Entries or a width go in first, the layout
 * follows from both, and drawing and moving only read that layout. Whatever changes the entries,
 * size or selection ends by clamping both positions and then scrolling the selected row into view.
 * The selection is an index among the selectable rows, which a separate list maps to indexes among
 * all entries.
 */
#include "platform/terminal/panel.h"

#include <algorithm>

namespace ui::terminal {

namespace {

constexpr int kRowColumn = 2;  // column 0 holds the selection mark
constexpr int kHeaderColumn = 1;
constexpr int kGap = 2;  // between a row's title and its detail
constexpr int kRightMargin = 1;

}  // namespace

// The order matters: clamp needs the new row and line counts, and reveal looks up the selected
// row's place, which is valid only after the clamp.
void Panel::setEntries(std::vector<PanelEntry> entries) {
  entries_ = std::move(entries);
  layOut();
  clamp();
  reveal(false);
}

void Panel::setSize(int width, int height) {
  height_ = std::max(height, 0);
  // Wrapping depends on the width alone, so a change of height skips the layout and only adjusts
  // the scroll offset.
  if (width != width_) {
    width_ = width;
    layOut();
  }
  clamp();
  reveal(false);
}

void Panel::layOut() {
  const int textWidth = std::max(1, width_ - kRowColumn - kRightMargin);
  // The titles of rows with a detail share one column, so the details line up; a title never
  // takes more than half of the line from its detail.
  int longestTitle = 0;
  for (const PanelEntry& entry : entries_) {
    if (!entry.header && !entry.detail.empty()) {
      longestTitle = std::max(longestTitle, displayWidth(entry.title));
    }
  }
  // With width 40 the text has 37 columns, so a title gets at most (37 - 2) / 2 = 17. If the
  // longest title takes 10, details start at column 2 + 10 + 2 = 14 and have 25 columns. The inner
  // max keeps the upper bound at 1 or more, as std::clamp needs.
  const int titleWidth = std::clamp(longestTitle, 1, std::max(1, (textWidth - kGap) / 2));
  detailColumn_ = kRowColumn + titleWidth + kGap;
  const int detailWidth = std::max(1, width_ - kRightMargin - detailColumn_);

  placed_.clear();
  rows_.clear();
  int line = 0;
  // Headers are placed too, so one index serves both entries_ and placed_; rows_ holds the indexes
  // of those that can be selected.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const PanelEntry& entry = entries_[i];
    Placed place;
    if (entry.header) {
      place.title = wrapText(entry.title, std::max(1, width_ - kHeaderColumn - kRightMargin));
    } else if (entry.detail.empty()) {
      place.title = wrapText(entry.title, textWidth);
      rows_.push_back(i);
    } else {
      place.title = wrapText(entry.title, titleWidth);
      place.detail = wrapText(entry.detail, detailWidth);
      rows_.push_back(i);
    }
    place.top = line;
    // The longer of the two columns sets the height. wrapText gives at least one line even for
    // empty text, so no entry has height 0.
    place.height = static_cast<int>(std::max(place.title.size(), place.detail.size()));
    line += place.height;
    placed_.push_back(std::move(place));
  }
  lines_ = line;
}

int Panel::maxScroll() const { return std::max(0, lines_ - height_); }

void Panel::clamp() {
  // The empty case is apart because size() - 1 would wrap around for an unsigned size.
  selected_ = rows_.empty() ? 0 : std::min(selected_, rows_.size() - 1);
  scroll_ = std::clamp(scroll_, 0, maxScroll());
}

void Panel::reveal(bool withHeader) {
  if (rows_.empty() || height_ == 0) return;
  const Placed& place = selectedPlace();
  const int bottom = place.top + place.height;
  int first = place.top;
  const std::size_t entry = rows_[selected_];
  // The section title counts only if it is directly above the row and both fit together; otherwise
  // the row alone is revealed.
  if (withHeader && entry > 0 && entries_[entry - 1].header &&
      bottom - placed_[entry - 1].top <= height_) {
    first = placed_[entry - 1].top;
  }
  if (bottom - first <= height_) {
    if (first < scroll_) {
      scroll_ = first;
    } else if (bottom > scroll_ + height_) {
      scroll_ = bottom - height_;
    }
  } else {
    // Taller than the panel: any offset that stays inside the row shows it.
    scroll_ = std::clamp(scroll_, place.top, bottom - height_);
  }
}

// Each case may leave the scroll offset out of range; the clamp and reveal at the end put it
// right, and the result compares against the values saved here.
bool Panel::move(Move move) {
  if (rows_.empty()) return false;
  const std::size_t selectedBefore = selected_;
  const int scrollBefore = scroll_;
  const int page = std::max(1, height_);
  const Placed& place = selectedPlace();  // where the selected row stood before the move
  const int bottom = place.top + place.height;
  const auto topOf = [&](std::size_t row) { return placed_[rows_[row]].top; };
  switch (move) {
    // Up and Down first scroll through a row taller than the panel, then leave it.
    case Move::Up:
      if (place.top < scroll_) {
        --scroll_;
      } else if (selected_ > 0) {
        --selected_;
      } else {
        scroll_ = 0;
      }
      break;
    case Move::Down:
      if (bottom > scroll_ + height_) {
        ++scroll_;
      } else if (selected_ + 1 < rows_.size()) {
        ++selected_;
      }
      break;
    // A page moves the selection and the list together, so the selection keeps its line.
    case Move::PageUp:
      if (place.top < scroll_) {
        scroll_ = std::max(place.top, scroll_ - page);
        break;
      }
      while (selected_ > 0 && topOf(selected_ - 1) >= place.top - page) --selected_;
      // When the neighbouring row starts more than a page away the loop takes no step, so one is
      // forced to keep the key from getting stuck.
      if (selected_ == selectedBefore && selected_ > 0) --selected_;
      scroll_ += topOf(selected_) - place.top;
      break;
    case Move::PageDown:
      if (bottom > scroll_ + height_) {
        scroll_ = std::min(scroll_ + page, bottom - height_);
        break;
      }
      while (selected_ + 1 < rows_.size() && topOf(selected_ + 1) <= place.top + page) {
        ++selected_;
      }
      if (selected_ == selectedBefore && selected_ + 1 < rows_.size()) ++selected_;
      scroll_ += topOf(selected_) - place.top;
      break;
    case Move::Home:
      selected_ = 0;
      scroll_ = 0;
      break;
    case Move::End:
      selected_ = rows_.size() - 1;
      scroll_ = maxScroll();
      break;
  }
  clamp();
  reveal(true);
  return selected_ != selectedBefore || scroll_ != scrollBefore;
}

void Panel::draw(Surface& surface, int top) const {
  // Without rows this is one past the last index, which matches no entry in the loop.
  const std::size_t selectedEntry = rows_.empty() ? entries_.size() : rows_[selected_];
  for (std::size_t i = 0; i < placed_.size(); ++i) {
    const Placed& place = placed_[i];
    if (place.top + place.height <= scroll_) continue;
    // Tops increase with the index, so nothing after the first entry below the visible part can be
    // visible.
    if (place.top >= scroll_ + height_) break;
    const bool selected = i == selectedEntry;
    for (int k = 0; k < place.height; ++k) {
      const int line = place.top + k;
      if (line < scroll_ || line >= scroll_ + height_) continue;
      const int row = top + line - scroll_;
      // Title and detail may differ in line count; the shorter one answers empty text for the
      // remaining lines of the row.
      const auto lineOf = [k](const std::vector<std::string>& lines) -> std::string_view {
        return static_cast<std::size_t>(k) < lines.size() ? lines[static_cast<std::size_t>(k)]
                                                          : std::string_view();
      };
      if (entries_[i].header) {
        surface.put(row, kHeaderColumn, lineOf(place.title), Style::Header);
        continue;
      }
      if (selected) {
        surface.fill(row, Style::Selected);
        if (k == 0) surface.put(row, 0, ">", Style::Selected);
      }
      surface.put(row, kRowColumn, lineOf(place.title), selected ? Style::Selected : Style::Normal);
      surface.put(row, detailColumn_, lineOf(place.detail),
                  selected ? Style::Selected : Style::Detail);
    }
  }
}

std::optional<IndexPath> Panel::selectedIndexPath() const {
  if (rows_.empty()) return std::nullopt;
  return entries_[rows_[selected_]].indexPath;
}

}  // namespace ui::terminal
