#include "platform/terminal/screen_manager.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/terminal/crt.h"

namespace ui::terminal {

namespace {

enum class Action { Move, Open, Back, ToggleLog, Quit, Redraw };

struct Binding {
  Action action;
  Move move;                // for Action::Move
  std::array<int, 3> keys;  // key::None fills the rest
  const char* help;         // its word in the help line, shared by neighbours; none: not shown
};

// The one table of keys: what each does and how the help line names it.
constexpr Binding kBindings[] = {
    {Action::Move, Move::Up, {key::Up, 'k', key::None}, "move"},
    {Action::Move, Move::Down, {key::Down, 'j', key::None}, "move"},
    {Action::Move, Move::PageUp, {key::PageUp, key::None, key::None}, "move"},
    {Action::Move, Move::PageDown, {key::PageDown, key::None, key::None}, "move"},
    {Action::Move, Move::Home, {key::Home, key::None, key::None}, "move"},
    {Action::Move, Move::End, {key::End, key::None, key::None}, "move"},
    {Action::Open, {}, {key::Enter, key::Right, key::None}, "open"},
    {Action::Back, {}, {key::Left, key::Backspace, key::Escape}, "back"},
    {Action::ToggleLog, {}, {'l', key::None, key::None}, "log"},
    {Action::Quit, {}, {'q', key::None, key::None}, "quit"},
    {Action::Redraw, {}, {key::Resize, key::None, key::None}, nullptr},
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

std::string nameOf(int key) {
  for (const KeyName& name : kKeyNames) {
    if (name.key == key) return name.name;
  }
  return std::string(1, static_cast<char>(key));
}

const Binding* bindingFor(int key) {
  for (const Binding& binding : kBindings) {
    if (std::find(binding.keys.begin(), binding.keys.end(), key) != binding.keys.end()) {
      return &binding;
    }
  }
  return nullptr;
}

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
  // One group per help word: the keys of the neighbouring bindings that share it, then the word.
  static const std::vector<std::string> groups = [] {
    std::vector<std::string> built;
    const char* word = nullptr;
    for (const Binding& binding : kBindings) {
      if (binding.help == nullptr) continue;
      if (word != nullptr && std::strcmp(word, binding.help) == 0) {
        built.back() += " ";
      } else {
        if (word != nullptr) built.back() += std::string(" ") + word;
        built.emplace_back();
      }
      for (std::size_t i = 0; i < binding.keys.size() && binding.keys[i] != key::None; ++i) {
        built.back() += (i > 0 ? "/" : "") + nameOf(binding.keys[i]);
      }
      word = binding.help;
    }
    if (word != nullptr) built.back() += std::string(" ") + word;
    return built;
  }();
  // Where not all fit, the moving keys go first: users know them without help.
  for (std::size_t first = 0; first < groups.size(); ++first) {
    std::string line;
    for (std::size_t i = first; i < groups.size(); ++i) line += (i > first ? "  " : "") + groups[i];
    if (displayWidth(line) <= width || first + 1 == groups.size()) return line;
  }
  return {};
}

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
  const auto* controller = dynamic_cast<const TableViewController*>(stack.back().get());
  const TableView* table = controller != nullptr ? controller->tableView().get() : nullptr;
  if (table != nullptr && table->reloadCount() != screen.reloadsSeen) {
    screen.reloadsSeen = table->reloadCount();
    screen.panel.setEntries(entriesOf(*table));
  }
  return &screen;
}

Result ScreenManager::handleKey(int key) {
  const Binding* binding = bindingFor(key);
  if (binding == nullptr) return Result::Ignored;
  Screen* screen = top();
  switch (binding->action) {
    case Action::Move:
      return screen != nullptr && screen->panel.move(binding->move) ? Result::Redraw
                                                                    : Result::Ignored;
    case Action::Open: {
      const auto row = screen != nullptr ? screen->panel.selectedIndexPath() : std::nullopt;
      return row && navigation_->selectRowAtIndexPath(*row) ? Result::Redraw : Result::Ignored;
    }
    case Action::Back:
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
  const auto controller = screen != nullptr ? screen->controller.lock() : nullptr;
  surface.fill(0, Style::Title);
  if (controller && controller->title()) {
    surface.put(0, 1, printableLine(*controller->title()), Style::Title);
  }
  const int helpRow = rows - 1;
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
    if (logTitle >= bodyTop) {
      surface.fill(logTitle, Style::Title);
      surface.put(logTitle, 1, "Log", Style::Title);
      drawLog(*log_, surface, logTitle + 1, logLines);
      bodyEnd = logTitle;
    }
  }
  if (screen != nullptr) {
    panelSize_ = {surface.columns(), bodyEnd - bodyTop};
    screen->panel.setSize(panelSize_.first, panelSize_.second);
    screen->panel.draw(surface, bodyTop);
  }
}

}  // namespace ui::terminal
