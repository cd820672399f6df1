/*
 * Connects the navigation stack to what the terminal shows: a key is looked up in a table and acts
 * on the navigation or the top panel, and a frame is drawn from the same state. Both paths first
 * bring the list of screens in line with the stack and copy the table's entries if it has
 * reloaded, so a key acts on current rows. Drawing also records the panel size, which screens
 * opened later start with. The title path and the key help are shortened to the width at hand.
 */
#include "platform/terminal/screen_manager.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "platform/terminal/crt.h"

namespace ui::terminal {

namespace {

enum class Action { Move, Open, Back, ToggleLog, Quit, Redraw };

struct Binding {
  Action action;
  Move move;                // for Action::Move
  std::array<int, 3> keys;  // key::None fills the rest
  int named;                // how many of the keys, from the first, the help line names
};

// The one table of keys: what each does and which of them the help line names.
constexpr Binding kBindings[] = {
    {Action::Move, Move::Up, {key::Up, 'k', key::None}, 1},
    {Action::Move, Move::Down, {key::Down, 'j', key::None}, 1},
    {Action::Move, Move::PageUp, {key::PageUp, key::None, key::None}, 1},
    {Action::Move, Move::PageDown, {key::PageDown, key::None, key::None}, 1},
    {Action::Move, Move::Home, {key::Home, key::None, key::None}, 0},
    {Action::Move, Move::End, {key::End, key::None, key::None}, 0},
    {Action::Open, {}, {key::Enter, key::Right, key::None}, 2},
    {Action::Back, {}, {key::Left, key::Backspace, key::Escape}, 3},
    {Action::ToggleLog, {}, {'l', key::None, key::None}, 1},
    {Action::Quit, {}, {'q', key::None, key::None}, 1},
    {Action::Redraw, {}, {key::Resize, key::None, key::None}, 0},
};

// The help line's hints in the order shown, each its action's named keys and a word. Where not
// all fit, the least needed go first: the moving keys users know without help, then Enter.
struct Hint {
  Action action;
  const char* word;
  // Values run from 0 without gaps, since helpLine raises its threshold by one at a time up to the
  // number of hints.
  int need;  // the higher, the longer it stays
};
constexpr Hint kHints[] = {
    {Action::Move, "move", 0},     {Action::Open, "open", 1}, {Action::Back, "back", 3},
    {Action::ToggleLog, "log", 2}, {Action::Quit, "quit", 4},
};

struct KeyName {
  int key;
  const char* name;
};
constexpr KeyName kKeyNames[] = {
    {key::Up, "Up"},       {key::Down, "Down"},      {key::Left, "Left"},  {key::Right, "Right"},
    {key::PageUp, "PgUp"}, {key::PageDown, "PgDn"},  {key::Home, "Home"},  {key::End, "End"},
    {key::Enter, "Enter"}, {key::Backspace, "Bksp"}, {key::Escape, "Esc"},
};

// A key missing from kKeyNames is taken to be a character and named by itself, as 'q' is. A
// special key that the help line is to name therefore needs an entry there.
std::string nameOf(int key) {
  for (const KeyName& name : kKeyNames) {
    if (name.key == key) return name.name;
  }
  return std::string(1, static_cast<char>(key));
}

const Binding* bindingFor(int key) {
  // The first binding that holds the key wins, so a key listed twice would act only through the
  // earlier one.
  for (const Binding& binding : kBindings) {
    if (std::find(binding.keys.begin(), binding.keys.end(), key) != binding.keys.end()) {
      return &binding;
    }
  }
  return nullptr;
}

// A missing label and a label without text both give an empty string, which for a detail means
// that the panel gives the title the whole width.
std::string textOf(const Label* label) {
  return label != nullptr && label->text() ? *label->text() : std::string();
}

}  // namespace

std::vector<PanelEntry> entriesOf(const TableView& table) {
  std::vector<PanelEntry> entries;
  const auto& sections = table.sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const TableView::Section& section = sections[s];
    if (section.title && !section.title->empty()) {
      entries.push_back(PanelEntry{true, *section.title, {}, {}});
    }
    for (std::size_t r = 0; r < section.cells.size(); ++r) {
      const TableViewCell* cell = section.cells[r].get();
      // A null cell still gets an entry, with empty texts. The index path is made of the table's
      // own section and row numbers, so titles added or skipped in the list do not shift it.
      entries.push_back(PanelEntry{false, textOf(cell ? cell->textLabel() : nullptr),
                                   textOf(cell ? cell->detailTextLabel() : nullptr),
                                   IndexPath{static_cast<Integer>(s), static_cast<Integer>(r)}});
    }
  }
  return entries;
}

ScreenManager::ScreenManager(std::shared_ptr<NavigationController> navigation,
                             std::shared_ptr<const LogRing> log)
    : navigation_(std::move(navigation)), log_(std::move(log)) {}

std::string ScreenManager::helpLine(int width) {
  // The hints do not depend on the width, so they are built once, on the first call. Bindings of
  // one action are merged: Move becomes "Up/Down/PgUp/PgDn move", as Home and End have no named
  // keys.
  static const std::vector<std::string> hints = [] {
    std::vector<std::string> built;
    for (const Hint& hint : kHints) {
      std::string text;
      for (const Binding& binding : kBindings) {
        if (binding.action != hint.action) continue;
        for (int i = 0; i < binding.named; ++i) {
          text += (text.empty() ? "" : "/") + nameOf(binding.keys[static_cast<std::size_t>(i)]);
        }
      }
      built.push_back(text + " " + hint.word);
    }
    return built;
  }();
  // The most needed hints that fit, fewer and fewer, each whole.
  for (int least = 0; least <= static_cast<int>(std::size(kHints)); ++least) {
    std::string line;
    for (std::size_t i = 0; i < std::size(kHints); ++i) {
      if (kHints[i].need < least) continue;
      line += (line.empty() ? "" : "  ") + hints[i];
    }
    // All hints together take 75 columns. For a width of 60 the first round fails and the second,
    // without the moving keys, returns a line of 51. In the last round no hint is left and the
    // empty line fits any width from 0 up; a negative width falls through to the return below.
    if (displayWidth(line) <= width) return line;
  }
  return {};
}

std::string pathLine(const std::vector<std::string>& titles, int width) {
  static constexpr std::string_view kSeparator = " \u203A ";
  static constexpr std::string_view kEllipsis = "\u2026";
  // These views point into `titles`, which outlives them; what is returned is a string of its own.
  std::vector<std::string_view> shown;
  for (const std::string& title : titles) {
    if (!title.empty()) shown.push_back(title);
  }
  if (shown.empty() || width <= 0) return {};
  // The whole path, then without its first titles, then the end of the last.
  for (std::size_t first = 0; first < shown.size(); ++first) {
    std::string line(first > 0 ? kEllipsis : std::string_view());
    for (std::size_t i = first; i < shown.size(); ++i) {
      if (!line.empty()) line += kSeparator;
      line += shown[i];
    }
    // With an arrow and an ellipsis one column wide each, "Home", "Music" and "Jazz" take 19
    // columns. For width 16 the first title gives way to the ellipsis and the line fits exactly.
    if (displayWidth(line) <= width) return line;
  }
  // Reached when even the last title behind an ellipsis and an arrow is too wide. The arrow is
  // dropped and one column is kept for the ellipsis: "Jazz" in 4 columns ends as the ellipsis and
  // "azz".
  return std::string(kEllipsis) + std::string(fitTailToWidth(shown.back(), width - 1));
}

// Screens that match the stack from the bottom up are kept with their selection and scroll offset;
// from the first difference on they are rebuilt. If the stack goes from A, B to A, C, A stays, B
// is erased and C starts fresh. A controller that no longer exists locks to null and so does not
// match a live one. The pointer returned is good only until a later call changes the list, so
// callers fetch it anew for each key or frame.
ScreenManager::Screen* ScreenManager::top() {
  const auto& stack = navigation_->viewControllers();
  std::size_t same = 0;
  while (same < screens_.size() && same < stack.size() &&
         screens_[same].controller.lock() == stack[same]) {
    ++same;
  }
  screens_.erase(screens_.begin() + static_cast<std::ptrdiff_t>(same), screens_.end());
  for (std::size_t i = same; i < stack.size(); ++i) {
    screens_.push_back(Screen{stack[i], {}, 0});
    // Laid out for the latest frame's size from the start, not once more at the next draw.
    screens_.back().panel.setSize(panelSize_.first, panelSize_.second);
  }
  if (screens_.empty()) return nullptr;

  Screen& screen = screens_.back();
  // A screen that is no table controller, or has no table view, leaves `table` null and its panel
  // without entries.
  const auto* controller = dynamic_cast<const TableViewController*>(stack.back().get());
  const TableView* table = controller != nullptr ? controller->tableView().get() : nullptr;
  // Entries are copied only when the count differs from the one seen last, which starts at 0.
  // Between reloads the panel keeps its own copy.
  if (table != nullptr && table->reloadCount() != screen.reloadsSeen) {
    screen.reloadsSeen = table->reloadCount();
    screen.panel.setEntries(entriesOf(*table));
  }
  return &screen;
}

Result ScreenManager::handleKey(int key) {
  const Binding* binding = bindingFor(key);
  if (binding == nullptr) return Result::Ignored;
  // This comes before the action so that a move or an open works on the table's latest rows, not
  // on those of the last frame.
  Screen* screen = top();
  switch (binding->action) {
    case Action::Move:
      return screen != nullptr && screen->panel.move(binding->move) ? Result::Redraw
                                                                    : Result::Ignored;
    case Action::Open: {
      const auto row = screen != nullptr ? screen->panel.selectedIndexPath() : std::nullopt;
      // Opening and going back change only the navigation stack; the list of screens follows at
      // the next call of top().
      return row && navigation_->selectRowAtIndexPath(*row) ? Result::Redraw : Result::Ignored;
    }
    case Action::Back:
      // The root screen is never popped from here, so Back does nothing on it.
      if (navigation_->viewControllers().size() < 2) return Result::Ignored;
      navigation_->popViewController();
      return Result::Redraw;
    case Action::ToggleLog:
      logShown_ = !logShown_;
      return Result::Redraw;
    case Action::Quit:
      return Result::Quit;
    case Action::Redraw:
      return Result::Redraw;
  }
  return Result::Ignored;
}

void ScreenManager::draw(Surface& surface) {
  const int rows = surface.rows();
  if (rows <= 0) return;
  Screen* screen = top();
  surface.fill(0, Style::Title);
  std::vector<std::string> titles;
  for (const auto& shown : navigation_->viewControllers()) {
    // A missing controller or title becomes an empty string, which pathLine leaves out.
    titles.push_back(shown && shown->title() ? printableLine(*shown->title()) : std::string());
  }
  surface.put(0, 1, pathLine(titles, surface.columns() - 2), Style::Title);
  const int helpRow = rows - 1;
  // On a surface of one row the title line has it, and there is no help line.
  if (helpRow > 0) {
    surface.fill(helpRow, Style::Help);
    surface.put(helpRow, 1, helpLine(surface.columns() - 2), Style::Help);
  }
  const int bodyTop = 1;
  int bodyEnd = std::max(bodyTop, helpRow);
  if (logShown_ && log_) {
    // The bottom third, below a title line of its own.
    const int logLines = std::max(1, (bodyEnd - bodyTop) / 3);
    const int logTitle = bodyEnd - logLines - 1;
    // With 3 rows the log's title would fall on row 0, over the title line, so the log is left out
    // and the panel keeps its one line.
    if (logTitle >= bodyTop) {
      surface.fill(logTitle, Style::Title);
      surface.put(logTitle, 1, "Log", Style::Title);
      drawLog(*log_, surface, logTitle + 1, logLines);
      bodyEnd = logTitle;
    }
  }
  if (screen != nullptr) {
    // The size is taken after the log had its share and set before drawing, because the panel
    // wraps and scrolls for it.
    panelSize_ = {surface.columns(), bodyEnd - bodyTop};
    screen->panel.setSize(panelSize_.first, panelSize_.second);
    screen->panel.draw(surface, bodyTop);
  }
}

}  // namespace ui::terminal
