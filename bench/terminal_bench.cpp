// The terminal front end's share of a refresh: a table reload taken into its panel (rows laid out
// and wrapped) and a whole frame drawn, here into a text grid in place of the terminal; and what
// printing one line costs the printer while the log pane captures standard output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/framework/view_controller.h"
#include "platform/terminal/log_pane.h"
#include "platform/terminal/screen_manager.h"
#include "platform/terminal/surface.h"

namespace {

using namespace ui::terminal;

// Rows like the viewer's keys and values: short titles, details of 10 to 130 characters.
class Rows : public ui::TableViewController {
 public:
  ui::Integer count = 0;
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer) override { return count; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& at) override {
    auto cell = table.dequeueReusableCellWithIdentifier("Row", at);
    cell->textLabel()->setText("key " + std::to_string(at.row));
    std::string detail;
    for (ui::Integer i = 0; i <= at.row % 13; ++i) detail += "value " + std::to_string(i) + " ";
    cell->detailTextLabel()->setText(detail);
    return cell;
  }
};

void BM_ReloadAndDraw(benchmark::State& state) {
  auto screen = std::make_shared<Rows>();
  screen->count = state.range(0);
  ui::Coder description;
  description.className = "Rows";
  description.prototypes = {{"Row", ui::TableViewCellStyle::Value1, "", ""}};
  screen->initWithCoder(description);
  auto navigation = std::make_shared<ui::NavigationController>();
  navigation->initWithRootViewController(screen);
  screen->loadViewIfNeeded();
  ScreenManager manager(navigation, std::make_shared<LogRing>(500));
  TextGrid grid(50, 120);
  for (auto _ : state) {
    screen->tableView()->reloadData();
    manager.draw(grid);
    benchmark::DoNotOptimize(grid);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReloadAndDraw)->Arg(20)->Arg(200);

void BM_PrintLineWhileCaptured(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto capture = OutputCapture::start(fd, std::make_shared<LogRing>(500));
  const std::string line(79, 'x');
  const std::string text = line + "\n";
  for (auto _ : state) {
    if (::write(fd, text.data(), text.size()) < 0) state.SkipWithError("write failed");
  }
  capture->stop();
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PrintLineWhileCaptured);

}  // namespace

BENCHMARK_MAIN();
