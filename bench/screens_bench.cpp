// A full reload of the largest second-level screen (every table callback for every row) after one
// report of each handled metric ID, as the refresh timer causes it every five seconds; beside it,
// the main thread's work for one metric event.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/view_controller.h"
#include "scenario.h"
#include "screens/second_level_view_controller.h"
#include "screens/vemo_view_items.h"

namespace {

std::shared_ptr<SecondLevelViewController> screenFor(const std::string& group,
                                                     const std::string& item) {
  ui::Coder description;
  description.className = "SecondLevelViewController";
  description.prototypes = {{"SecondClickView", ui::TableViewCellStyle::Value1, "", ""}};
  auto screen = std::make_shared<SecondLevelViewController>();
  screen->initWithCoder(description);
  screen->setFirstSelection(group);
  screen->setSeguedThroughRow(item);
  screen->loadViewIfNeeded();
  return screen;
}

// Sends standard output nowhere while alive: the decoder's lines are not what is measured.
class Silenced {
 public:
  Silenced() {
    std::fflush(stdout);
    ::dup2(nowhere_, STDOUT_FILENO);
  }
  ~Silenced() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(nowhere_);
  }
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  int saved_ = ::dup(STDOUT_FILENO);
  int nowhere_ = ::open("/dev/null", O_WRONLY);
};

// The 29 events of one report of each handled metric ID, or only the one of the ID `only`.
std::vector<std::shared_ptr<const platform::Dictionary>> events(std::int64_t only = 0) {
  std::vector<std::shared_ptr<const platform::Dictionary>> all;
  scenario::World world;
  scenario::reportRoundOne(world, [&](std::int64_t id, const WireCodable& record) {
    if (only != 0 && id != only) return;
    all.push_back(std::make_shared<const platform::Dictionary>(scenario::metricEvent(id, record)));
  });
  return all;
}

std::size_t rowsShown(const ui::TableView& table) {
  std::size_t rows = 0;
  for (const auto& section : table.sections()) rows += section.cells.size();
  return rows;
}

// The measured loops, apart from their set-up, so that callgrind can count them alone
// (--toggle-collect='*measured*').
[[gnu::noinline]] void measuredReloads(benchmark::State& state, ui::TableView& table) {
  for (auto _ : state) {
    table.reloadData();
    benchmark::DoNotOptimize(table.sections().data());
  }
}

[[gnu::noinline]] void measuredEvents(
    benchmark::State& state, MetricValidator& hub,
    const std::vector<std::shared_ptr<const platform::Dictionary>>& all) {
  std::size_t next = 0;
  for (auto _ : state) {
    hub.metricsDidUpdate(all[next]);
    next = next + 1 == all.size() ? 0 : next + 1;
  }
}

void BM_ReloadLargestScreen(benchmark::State& state) {
  auto hub = MetricValidator::sharedInstance();
  {
    Silenced quiet;
    for (const auto& event : events()) hub->metricsDidUpdate(event);
  }

  std::shared_ptr<SecondLevelViewController> largest;
  std::string name;
  for (const std::string& group : launchViewItems().launchViewItemNames) {
    for (const std::string& item : launchViewItems().firstLevelViewItems.at(group)) {
      auto screen = screenFor(group, item);
      if (!largest || rowsShown(*screen->tableView()) > rowsShown(*largest->tableView())) {
        largest = screen;
        name = group + " " + item;
      }
    }
  }

  ui::TableView& table = *largest->tableView();
  measuredReloads(state, table);
  state.SetLabel(name + ", " + std::to_string(table.sections().size()) + " sections, " +
                 std::to_string(rowsShown(table)) + " rows");
  state.counters["rows"] = static_cast<double>(rowsShown(table));
}

// For comparison: what the main thread does with one metric event (decode, store, convert,
// post-process, print), averaged over the 29 events; and for the event whose entries the largest
// screen shows (its 34 fields), alone.
void BM_OneMetricEvent(benchmark::State& state) {
  auto hub = MetricValidator::sharedInstance();
  const auto all = events();
  Silenced quiet;
  measuredEvents(state, *hub, all);
}

void BM_ShownMetricEvent(benchmark::State& state) {
  auto hub = MetricValidator::sharedInstance();
  const auto shown = events(MetricValidator::K_GSM_IDLE_CONFIG);
  Silenced quiet;
  measuredEvents(state, *hub, shown);
}

}  // namespace

// With VEMO_BENCH_ITERATIONS set, each benchmark runs exactly that many iterations, so that
// instruction counts (callgrind) divide evenly.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* fixed = std::getenv("VEMO_BENCH_ITERATIONS");
  for (const auto& [name, run] : {std::pair{"BM_ReloadLargestScreen", &BM_ReloadLargestScreen},
                                  std::pair{"BM_OneMetricEvent", &BM_OneMetricEvent},
                                  std::pair{"BM_ShownMetricEvent", &BM_ShownMetricEvent}}) {
    auto* registered = benchmark::RegisterBenchmark(name, run);
    if (fixed != nullptr) registered->Iterations(std::atoll(fixed));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
