// What the terminal front end shows and how keys act on it: turns keys into actions through one
// table (which also gives the key help line), keeps one panel per screen of the navigation stack
// and draws the top one with its title line, the log pane when shown, and the help line.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/view_controller.h"
#include "platform/terminal/log_pane.h"
#include "platform/terminal/panel.h"
#include "platform/terminal/surface.h"

namespace ui::terminal {

// What handling a key asks of the loop.
enum class Result { Ignored, Redraw, Quit };

class ScreenManager {
 public:
  ScreenManager(std::shared_ptr<NavigationController> navigation,
                std::shared_ptr<const LogRing> log);

  // A key as Crt::readKey gives it.
  Result handleKey(int key);
  // Draws the whole surface; takes the table's latest rows first when it reloaded.
  void draw(Surface& surface);

  bool logShown() const { return logShown_; }
  // The key help for `width` columns, built from the key table: whole hints only, the least
  // needed left out where not all fit.
  static std::string helpLine(int width);

 private:
  struct Screen {
    std::weak_ptr<ViewController> controller;  // never keeps a popped screen alive
    Panel panel;
    std::uint64_t reloadsSeen = 0;
  };
  // The top screen's state, after following the navigation stack and the table's reloads.
  Screen* top();

  std::shared_ptr<NavigationController> navigation_;
  std::shared_ptr<const LogRing> log_;
  std::vector<Screen> screens_;          // one per screen on the stack, bottom first
  std::pair<int, int> panelSize_{0, 0};  // columns and lines of the latest frame's panel
  bool logShown_ = false;
};

// A table's rows as a panel shows them: section titles, then each row's title and detail.
std::vector<PanelEntry> entriesOf(const TableView& table);

// Where the user is, for `width` columns: the screens' titles (printable, empty ones left out)
// from the root on, joined by arrows; the first titles, then the start of the last, give way to
// an ellipsis where it does not fit.
std::string pathLine(const std::vector<std::string>& titles, int width);

}  // namespace ui::terminal
