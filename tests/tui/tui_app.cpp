// A small program on the application framework for the terminal front end's test in tmux: a row
// whose detail must wrap, a transition to a second screen, a section whose row count changes at
// every reload (a repeating timer), a screen that prints to standard output and the log, and
// screens that end the program in the ways a program can go wrong.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/framework/application.h"
#include "platform/services/dispatch.h"
#include "platform/services/log.h"
#include "platform/terminal/terminal_front_end.h"

namespace {

// Does no more than hold the window: launch is accepted and the other life cycle calls are empty,
// so what the test sees comes from the view controllers.
class TuiAppDelegate : public ui::Responder, public ui::ApplicationDelegate {
 public:
  bool application(ui::Application&, const ui::LaunchOptions&) override { return true; }
  void applicationDidBecomeActive(ui::Application&) override {}
  void applicationWillResignActive(ui::Application&) override {}
  void applicationDidEnterBackground(ui::Application&) override {}
  void applicationWillEnterForeground(ui::Application&) override {}
  void applicationWillTerminate(ui::Application&) override {}
  std::shared_ptr<ui::Window> window() const override { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) override { window_ = std::move(window); }

 private:
  std::shared_ptr<ui::Window> window_;
};

// Fixed rows, then a section that alternates between 4 and 7 rows, reloaded every 300 ms.
class TuiRootViewController : public ui::TableViewController {
 public:
  void viewDidLoad() override {
    TableViewController::viewDidLoad();
    // One line by each route, standard output and the log, so that both have something to show
    // right from the start.
    std::printf("tui test started\n");
    platform::log("tui test log line");
    // The controller owns the timer, so a strong pointer in the callback would form a cycle and
    // keep both alive. The weak one is locked at each tick, and a tick that finds the controller
    // gone does nothing.
    timer_ = platform::scheduleRepeatingTimer(
        std::chrono::milliseconds(300), [weak = std::weak_ptr<ui::Object>(shared_from_this())] {
          if (const auto self = std::static_pointer_cast<TuiRootViewController>(weak.lock())) {
            // Counted before the reload, because the table asks for row counts and cell texts that
            // depend on it.
            ++self->reloads_;
            self->tableView()->reloadData();
          }
        });
  }
  void didMoveToParentViewController(ui::ViewController* parent) override {
    // A null parent means the controller has been taken out of its container, so the ticking ends
    // there.
    if (parent == nullptr && timer_) timer_->stop();
  }

  ui::Integer numberOfSectionsInTableView(ui::TableView&) override { return 3; }
  std::optional<std::string> titleForHeaderInSection(ui::TableView&, ui::Integer section) override {
    static const char* const kHeaders[] = {"Fixed", "Ticking", "Going wrong"};
    return kHeaders[section];
  }
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer section) override {
    if (section == 2) return 1;
    return section == 0 ? 3 : (reloads_ % 2 == 0 ? 4 : 7);
  }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& at) override {
    static const char* const kFixed[] = {"Fixed", "Second", "Printer"};
    if (at.section == 0) {
      auto cell = table.dequeueReusableCellWithIdentifier(kFixed[at.row], at);
      if (at.row == 0) {
        cell->textLabel()->setText("Long detail");
        std::string detail = "START-OF-DETAIL";
        for (int i = 0; i < 40; ++i) detail += " word" + std::to_string(i);
        cell->detailTextLabel()->setText(detail + " END-OF-DETAIL");
      }
      return cell;
    }
    if (at.section == 2) return table.dequeueReusableCellWithIdentifier("WaysOut", at);
    auto cell = table.dequeueReusableCellWithIdentifier("Tick", at);
    cell->textLabel()->setText("Tick row " + std::to_string(at.row));
    cell->detailTextLabel()->setText("reload " + std::to_string(reloads_));
    return cell;
  }

 private:
  std::shared_ptr<platform::RepeatingTimer> timer_;
  // Its parity picks the row count of the second section, and its value is shown in that section's
  // details.
  int reloads_ = 0;
};

// Its titles come from the tapped row.
class TuiSecondViewController : public ui::TableViewController {
 public:
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer) override { return 2; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& at) override {
    // The cell is returned as dequeued, so its texts are not set in code.
    return table.dequeueReusableCellWithIdentifier("Row", at);
  }
};

// Prints when it opens, as the system prints its diagnostics: stdio without a flush, and the log.
class TuiPrintViewController : public ui::TableViewController {
 public:
  void viewDidLoad() override {
    TableViewController::viewDidLoad();
    // Each pass writes one line by each route, and the shared number shows which lines belong
    // together. The row below stays fixed, so the numbered lines can be found in the output alone.
    for (int i = 1; i <= 3; ++i) {
      std::printf("printed line %d\n", i);
      platform::logf("logged line %d", i);
    }
  }
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer) override { return 1; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& at) override {
    auto cell = table.dequeueReusableCellWithIdentifier("Row", at);
    cell->textLabel()->setText("Printed 3 lines");
    return cell;
  }
};

int deeper(int depth);
int (*volatile deeperStill)(int) = deeper;  // called through this, so it stays a recursion
int deeper(int depth) {
  volatile char frame[512] = {};
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return frame[0];  // never: the stack runs out first
  return deeperStill(depth + 1) + frame[0];
}

// What each row of the "Ways out" screen does when it is opened, on the main thread.
struct WayOut {
  std::string_view title;
  void (*run)(ui::TableViewController& screen);
};
constexpr int kFloodLines = 40000;
constexpr WayOut kWaysOut[] = {
    {"Flood standard output",
     [](ui::TableViewController&) {
       for (int i = 1; i <= kFloodLines; ++i) std::printf("flood line %d of %d\n", i, kFloodLines);
       std::printf("flood done\n");
     }},
    {"Block the main thread",
     [](ui::TableViewController&) {
       for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
     }},
    {"Break a framework rule",
     [](ui::TableViewController& screen) {
       screen.tableView()->dequeueReusableCellWithIdentifier("Missing", {0, 0});
     }},
    {"Overflow the stack", [](ui::TableViewController&) { deeper(0); }},
};

class TuiWaysOutViewController : public ui::TableViewController {
 public:
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer) override {
    return static_cast<ui::Integer>(std::size(kWaysOut));
  }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& at) override {
    auto cell = table.dequeueReusableCellWithIdentifier("Way", at);
    cell->textLabel()->setText(std::string(kWaysOut[at.row].title));
    return cell;
  }
};

// Titled by the row that opened it; does what that row says.
class TuiWayOutViewController : public ui::TableViewController {
 public:
  void viewDidLoad() override {
    TableViewController::viewDidLoad();
    for (const WayOut& way : kWaysOut) {
      if (title() == way.title) way.run(*this);
    }
  }
};

}  // namespace

void ui::registerApplicationClasses() {
  ui::registerClass<TuiAppDelegate>("TuiAppDelegate");
  ui::registerClass<ui::NavigationController>("TuiNavigationController");
  ui::registerClass<TuiRootViewController>("TuiRootViewController");
  ui::registerClass<TuiSecondViewController>("TuiSecondViewController");
  ui::registerClass<TuiPrintViewController>("TuiPrintViewController");
  ui::registerClass<TuiWaysOutViewController>("TuiWaysOutViewController");
  ui::registerClass<TuiWayOutViewController>("TuiWayOutViewController");
}

int main(int argc, char* argv[]) {
  ui::setFrontEnd(ui::makeTerminalFrontEnd);
  return ui::ApplicationMain(argc, argv, std::nullopt, "TuiAppDelegate");
}
