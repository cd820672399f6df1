// The drill-down screens, headless, through the callbacks the table and the navigation make:
// launch and first-level rows, transitions, all 42 second-level screens before any metric and
// after one report of every handled metric ID, content that changes under a reload, and the
// refresh timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/view_controller.h"
#include "platform/services/dispatch.h"
#include "scenario.h"
#include "screens/first_level_view_controller.h"
#include "screens/second_level_view_controller.h"
#include "screens/third_level_view_controller.h"
#include "screens/vemo_view_controller.h"
#include "stepping_clock.h"

using namespace std::chrono_literals;
using namespace scenario;
using ui::CellPrototype;
using ui::Coder;
using ui::IndexPath;
using ui::TableViewCellStyle;

namespace {

// Prototype texts that no screen writes, so an untouched label shows as "T" / "D".
CellPrototype prototype(std::string identifier,
                        TableViewCellStyle style = TableViewCellStyle::Default) {
  // A detail text is given to the Value1 style alone, so with the other styles the prototype
  // leaves it unset. The tests rely on "T" and "D" to tell a label nobody wrote from one set to
  // empty text.
  return {std::move(identifier), style, "T",
          style == TableViewCellStyle::Value1 ? std::optional<std::string>("D") : std::nullopt};
}

std::shared_ptr<const Coder> coder(std::string className, std::vector<CellPrototype> cells,
                                   std::vector<ui::SegueDeclaration> segues = {}) {
  auto c = std::make_shared<Coder>();
  c->className = std::move(className);
  // The pushed screen takes its title from the row that was chosen, which the launch and hand-over
  // tests check through title().
  c->titleFromSender = true;
  c->prototypes = std::move(cells);
  c->segues = std::move(segues);
  return c;
}

// The screens as the main interface resource declares them; transition names are arbitrary,
// since no screen compares them.
std::map<std::string, std::shared_ptr<const Coder>, std::less<>> descriptions(
    TableViewCellStyle secondStyle = TableViewCellStyle::Value1) {
  // Each level names the next through the prototype cell that starts the transition, so choosing a
  // row finds its destination here. The second and third levels declare none. The second level's
  // style is a parameter so that tests can give it cells lacking one or both labels.
  return {
      {"VemoViewController", coder("VemoViewController", {prototype("LaunchView")},
                                   {{"x", "LaunchView", "FirstLevelViewController"}})},
      {"FirstLevelViewController", coder("FirstLevelViewController", {prototype("FirstClickView")},
                                         {{"y", "FirstClickView", "SecondLevelViewController"}})},
      {"SecondLevelViewController",
       coder("SecondLevelViewController", {prototype("SecondClickView", secondStyle)})},
      {"ThirdLevelViewController",
       coder("ThirdLevelViewController", {prototype("ThirdClickView")})},
  };
}

std::string text(const ui::Label* label) {
  // A missing label and a label without text give different words, so a test can tell a cell style
  // without a detail line from a detail that was never set.
  if (label == nullptr) return "<no label>";
  return label->text() ? *label->text() : "<none>";
}

// What a table shows: one "[title]" line per section, then one "key = value" line per row;
// `sortRows` orders the rows of each section, for content whose entry order is not given.
std::string shown(const ui::TableView& table, bool sortRows = false) {
  std::string out;
  for (const ui::TableView::Section& section : table.sections()) {
    out += "[" + section.title.value_or("<untitled>") + "]\n";
    std::vector<std::string> rows;
    for (const auto& cell : section.cells) {
      rows.push_back("  " + text(cell->textLabel()) + " = " + text(cell->detailTextLabel()) + "\n");
    }
    // Sorting stays within a section. The order of the sections is still part of the comparison,
    // which matters for the numbered list titles.
    if (sortRows) std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows) out += row;
  }
  return out;
}

// Runs all sections together; the navigation tests need just the titles, in order.
std::vector<std::string> rowTitles(const ui::TableView& table) {
  std::vector<std::string> titles;
  for (const auto& section : table.sections()) {
    for (const auto& cell : section.cells) titles.push_back(text(cell->textLabel()));
  }
  return titles;
}

// Empties the stores and puts the four aggregates back to their defaults. A default aggregate is
// not empty: its parameter tables already list their names and its lists already hold a
// placeholder row, which the test of the screens before any metric depends on.
void resetHub() {
  auto hub = MetricValidator::sharedInstance();
  for (std::size_t i = 0; i < kMetricStoreCount; ++i)
    hub->store(static_cast<MetricStore>(i)).reset();
  hub->setMyLTE(LTE{});
  hub->setMyUMTS(UMTS{});
  hub->setMyGSM(GSM{});
  hub->setMyCommon(Common{});
}

// Fixture for the screen tests. The hub is shared, so it is reset around each test, and the two
// helpers build screens either through navigation or directly.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The class names in the screen descriptions must be registered before a description is turned
    // into a screen.
    ui::registerApplicationClasses();
    resetHub();
    // Runs whatever is still queued, so that the tests which count main loop tasks start from an
    // empty queue and see just their own.
    platform::runMainLoopUntilIdle();
  }
  // Leaves the shared hub at its defaults for tests of other fixtures, and runs the queue dry so
  // that no task of this test reaches the next one.
  void TearDown() override {
    resetHub();
    platform::runMainLoopUntilIdle();
  }

  // A navigation stack with the launch screen loaded.
  std::shared_ptr<ui::NavigationController> navigation(
      TableViewCellStyle secondStyle = TableViewCellStyle::Value1) {
    auto nav = std::make_shared<ui::NavigationController>();
    auto root = std::make_shared<Coder>();
    root->className = "NavigationController";
    auto all = descriptions(secondStyle);
    // The root description is looked up before the map is moved into the controller two lines
    // below; afterwards `all` can no longer be used.
    root->rootViewController = all.at("VemoViewController");
    nav->initWithCoder(*root);
    nav->setDescriptions(std::move(all));
    // The launch rows exist once the view is loaded, and a test can choose a row right after this
    // helper returns.
    nav->topViewController()->loadViewIfNeeded();
    return nav;
  }

  // The second-level screen for `group` / `item`, loaded as the first level's transition makes
  // it; what it printed while loading goes to `printed`.
  std::shared_ptr<SecondLevelViewController> second(
      std::optional<std::string> group, std::optional<std::string> item,
      std::string* printed = nullptr, TableViewCellStyle style = TableViewCellStyle::Value1) {
    auto screen = std::make_shared<SecondLevelViewController>();
    screen->initWithCoder(*descriptions(style).at("SecondLevelViewController"));
    // Both selections are set before loading, because loading already fills the table from them.
    screen->setFirstSelection(std::move(group));
    screen->setSeguedThroughRow(std::move(item));
    // Output is captured even when the caller does not ask for it, which keeps loading messages
    // out of the test log.
    testing::internal::CaptureStdout();
    screen->loadViewIfNeeded();
    // Pushes buffered output into the capture before it is closed, so the text belongs to this
    // load.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    return screen;
  }
};

// ---- Launch and first level ----

TEST_F(Screens, LaunchShowsTheGroupsAndEachGroupItsItems) {
  auto nav = navigation();
  auto& launch = static_cast<ui::TableViewController&>(*nav->topViewController());
  EXPECT_EQ(rowTitles(*launch.tableView()),
            (std::vector<std::string>{"Device Info", "LTE", "UMTS", "GSM"}));

  const std::vector<std::pair<ui::Integer, std::vector<std::string>>> groups = {
      {0, {"IMSI", "IMEISV", "SIM Files"}},
      {1,
       {"NAS", "RRC State", "Serving Cell Info", "Serving Cell Meas", "Tx Power",
        "Sel Resel Parameters", "EUTRA Neighbor Info", "C-DRX", "LTE Neighbor Cell Meas",
        "UMTS Neighbor Cell Meas", "GSM Neighbor Cell Meas", "CA Status", "Active Bearers"}},
  };
  for (const auto& [row, items] : groups) {
    // Must succeed before the cast below makes sense: it replaces the top screen with the group's
    // item list.
    ASSERT_TRUE(nav->selectRowAtIndexPath({0, row}));
    auto first = std::dynamic_pointer_cast<FirstLevelViewController>(nav->topViewController());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->seguedThroughRow(), launchViewItems().launchViewItemNames[std::size_t(row)]);
    EXPECT_EQ(first->title(), first->seguedThroughRow());
    EXPECT_EQ(rowTitles(*first->tableView()), items);
    // Back to the launch screen, since the next row index refers to its table and not to the item
    // list.
    nav->popViewController();
  }
}

TEST_F(Screens, FirstLevelWithoutAKnownGroupShowsNothing) {
  // Two ways to have no items: no group was handed over at all, or the name is not in the
  // navigation table. Both must give zero rows and not fail in the lookup.
  for (std::optional<std::string> group :
       {std::optional<std::string>(), std::optional<std::string>("WiFi")}) {
    auto first = std::make_shared<FirstLevelViewController>();
    first->initWithCoder(*descriptions().at("FirstLevelViewController"));
    first->setSeguedThroughRow(group);
    first->loadViewIfNeeded();
    EXPECT_EQ(first->numberOfRowsInSection(*first->tableView(), 0), 0);
    // Asked all the same, a cell comes without text.
    EXPECT_EQ(text(first->cellForRowAtIndexPath(*first->tableView(), {0, 0})->textLabel()), "T");
  }
}

TEST_F(Screens, ChoosingAGroupAndAnItemHandsBothToTheSecondLevel) {
  auto nav = navigation();
  // Each choice acts on the screen that is on top at that moment. Row 2 of the launch list opens
  // UMTS, and row 6 is then counted in the UMTS items, where it is "Tx Power".
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 2}));  // UMTS
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 6}));  // Tx Power
  auto screen = std::dynamic_pointer_cast<SecondLevelViewController>(nav->topViewController());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->firstSelection(), "UMTS");
  EXPECT_EQ(screen->seguedThroughRow(), "Tx Power");
  EXPECT_EQ(screen->title(), "Tx Power");
  // With nothing reported, the aggregate's default list has one placeholder element, hence one
  // section numbered 0 with one row.
  EXPECT_EQ(shown(*screen->tableView()), "[TxPowerInfo 0]\n  Come Back Later = Come Back Later\n");
}

TEST_F(Screens, TransitionsPassOnlyFromACellToTheNextLevel) {
  // The hand-over is called directly, without a navigation stack, so that senders can be tried
  // which a real table would not produce.
  auto source = std::make_shared<FirstLevelViewController>();
  source->initWithStyle(ui::TableViewStyle::Plain);
  source->setSeguedThroughRow("GSM");
  auto launch = std::make_shared<VemoViewController>();

  ui::TableViewCell titled(prototype("Any"));
  titled.textLabel()->setText("Idle Config");
  // The Custom style has no text label. The group must still be handed on, while the item stays
  // unset.
  ui::TableViewCell untitled(prototype("Any", TableViewCellStyle::Custom));
  ui::Label notACell;

  struct Case {
    const char* what;
    ui::Object* sender;
    std::optional<std::string> first, item;  // what the second level receives
  };
  // The group comes from the source screen and the item from the sender's label, but the sender
  // decides about both: if it is not a cell, or is null, neither is passed on.
  const Case cases[] = {
      {"a titled cell", &titled, "GSM", "Idle Config"},
      {"a cell without a title label", &untitled, "GSM", std::nullopt},
      {"a sender that is not a cell", &notACell, std::nullopt, std::nullopt},
      {"no sender", nullptr, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto destination = std::make_shared<SecondLevelViewController>();
    destination->initWithStyle(ui::TableViewStyle::Plain);
    // A new destination is made for each case, so an unset value means it was not passed and is
    // not left over from the case before.
    source->prepareForSegue(ui::StoryboardSegue("", source, destination), c.sender);
    EXPECT_EQ(destination->firstSelection(), c.first);
    EXPECT_EQ(destination->seguedThroughRow(), c.item);

    // The launch screen passes the title, and only from a cell, and only to a first level.
    auto first = std::make_shared<FirstLevelViewController>();
    first->initWithStyle(ui::TableViewStyle::Plain);
    launch->prepareForSegue(ui::StoryboardSegue("showItem", launch, first), c.sender);
    // The launch screen hands its title to the field that the item goes to one level further down,
    // so the same expected value serves for both.
    EXPECT_EQ(first->seguedThroughRow(), c.item);
  }

  // Another class of destination receives nothing.
  auto third = std::make_shared<ThirdLevelViewController>();
  third->initWithStyle(ui::TableViewStyle::Plain);
  source->prepareForSegue(ui::StoryboardSegue("showGroup", source, third), &titled);
  launch->prepareForSegue(ui::StoryboardSegue("showGroup", launch, third), &titled);
  // The class of the destination is what counts. The sender is a titled cell that would pass its
  // text to a matching screen, so unset fields here come from the destination check alone.
  EXPECT_EQ(third->firstSelection(), std::nullopt);
  EXPECT_EQ(third->seguedThroughRow(), std::nullopt);
  auto otherSecond = std::make_shared<SecondLevelViewController>();
  otherSecond->initWithStyle(ui::TableViewStyle::Plain);
  // The launch screen must not skip a level: a second-level screen is known to the first level but
  // receives nothing from here.
  launch->prepareForSegue(ui::StoryboardSegue("showGroup", launch, otherSecond), &titled);
  EXPECT_EQ(otherSecond->seguedThroughRow(), std::nullopt);
}

TEST_F(Screens, ThirdLevelShowsItsPrototypeCellUnchanged) {
  auto third = std::make_shared<ThirdLevelViewController>();
  third->initWithCoder(*descriptions().at("ThirdLevelViewController"));
  third->loadViewIfNeeded();
  // One row straight from the prototype: "T" was not overwritten, and the Default style has no
  // detail label.
  EXPECT_EQ(shown(*third->tableView()), "[<untitled>]\n  T = <no label>\n");
}

// ---- The 42 second-level screens ----

enum class Shape { Store, Parameters, List, FirstElement, Fallback };

// A screen key as the drill-down's table gives it, with the source in `World` that it shows.
struct Expected {
  std::string_view group, item;
  // Decides which of the sources below is read. The helper functions set the one that fits and
  // leave the function pointers of the others null, so a new shape must not read a source that its
  // entries do not set.
  Shape shape;
  MetricStore store = MetricStore::LTERRCState;
  // A plain function pointer instead of the data itself, so one table of screens serves both the
  // default world and the one after a round of reports.
  const Dictionary& (*parameters)(const World&) = nullptr;
  const RowList& (*rows)(const World&) = nullptr;
  std::string_view prefix = {};
  bool common = false;  // a list of Common, whose placeholder says "Come back later"
};

// Reaches a field of one aggregate through two member pointers given at compile time, for example
// the LTE aggregate and then its power list. Each instance is an ordinary function, so its address
// fits the pointers in `Expected`. The reference points into `w`, which has to outlive its use.
template <auto aggregate, auto field>
const auto& fieldOf(const World& w) {
  return (w.*aggregate).*field;
}
Expected store(std::string_view group, std::string_view item, MetricStore which) {
  return {group, item, Shape::Store, which};
}
template <auto aggregate, auto field>
Expected parameters(std::string_view group, std::string_view item) {
  return {group, item, Shape::Parameters, {}, &fieldOf<aggregate, field>};
}
template <auto aggregate, auto field>
Expected listed(std::string_view group, std::string_view item, std::string_view prefix) {
  // The empty braces fill the store, which a list does not read. The last value is worked out from
  // the aggregate's type: a list taken from Common gets the flag for the differently capitalised
  // placeholder, so no entry has to state it.
  return {group,       item,
          Shape::List, {},
          nullptr,     &fieldOf<aggregate, field>,
          prefix,      std::is_same_v<decltype(aggregate), Common World::*>};
}
Expected fallback(std::string_view group, std::string_view item) {
  return {group, item, Shape::Fallback};
}

const std::vector<Expected>& allScreens() {
  using W = World;
  // The order matters: it follows the groups and items of the navigation table, and the key test
  // compares the two as sequences. A new screen has to be put in its place here, not at the end.
  static const std::vector<Expected> screens = {
      fallback("Device Info", "IMSI"),
      fallback("Device Info", "IMEISV"),
      listed<&W::common, &Common::simContents>("Device Info", "SIM Files", "SIM Content "),
      store("LTE", "NAS", S::LTEEMMContext),
      store("LTE", "RRC State", S::LTERRCState),
      store("LTE", "Serving Cell Info", S::LTESCellInfo),
      {"LTE",
       "Serving Cell Meas",
       Shape::FirstElement,
       {},
       nullptr,
       &fieldOf<&W::lte, &LTE::RsrpRsrqSinr>},
      listed<&W::lte, &LTE::TxPower>("LTE", "Tx Power", "TxPowerInfo "),
      parameters<&W::lte, &LTE::SelReselCellInfo>("LTE", "Sel Resel Parameters"),
      listed<&W::lte, &LTE::EutraNbrs>("LTE", "EUTRA Neighbor Info", "EUTRA Neighbor "),
      store("LTE", "C-DRX", S::LTECDRXConfig),
      listed<&W::lte, &LTE::EutraNbrsMeas>("LTE", "LTE Neighbor Cell Meas", "LTE Neighbor "),
      listed<&W::lte, &LTE::UtraNbrsMeas>("LTE", "UMTS Neighbor Cell Meas", "UMTS Neighbor "),
      listed<&W::lte, &LTE::GeraNbrsMeas>("LTE", "GSM Neighbor Cell Meas", "GSM Neighbor "),
      listed<&W::lte, &LTE::CAStatusList>("LTE", "CA Status", "Component Carrier "),
      listed<&W::common, &Common::activeBearer>("LTE", "Active Bearers", "PDP "),
      store("UMTS", "NAS GMM", S::GMMContext),
      store("UMTS", "NAS MM", S::MMContext),
      store("UMTS", "RRC State", S::UMTSRRCState),
      store("UMTS", "RRC Configuration", S::UMTSRRCConfig),
      store("UMTS", "Serving Cell Info", S::UMTSCellInfo),
      listed<&W::umts, &UMTS::rXInfo>("UMTS", "Serving Cell Meas", "RxInfo "),
      listed<&W::umts, &UMTS::TxPower>("UMTS", "Tx Power", "TxPowerInfo "),
      parameters<&W::umts, &UMTS::SelReselCellInfo>("UMTS", "Sel Resel Parameters"),
      listed<&W::umts, &UMTS::eUtraNbrs>("UMTS", "EUTRA Neighbor Info", "EUTRA Neighbor "),
      listed<&W::umts, &UMTS::utraNbrs>("UMTS", "UTRA Neighbor Info", "UTRA Neighbor "),
      listed<&W::umts, &UMTS::geraNbrs>("UMTS", "GSM Neighbor Info", "GSM Neighbor "),
      listed<&W::umts, &UMTS::eUtraNbrMeas>("UMTS", "LTE Neighbor Cell Meas", "LTE Neighbor "),
      listed<&W::umts, &UMTS::utraNbrMeas>("UMTS", "UMTS Neighbor Cell Meas", "UMTS Neighbor "),
      listed<&W::umts, &UMTS::geraNbrMeas>("UMTS", "GSM Neighbor Cell Meas", "GSM Neighbor "),
      listed<&W::common, &Common::activeBearer>("UMTS", "Active Bearers", "PDP "),
      store("GSM", "NAS GMM", S::GMMContext),
      store("GSM", "NAS MM", S::MMContext),
      store("GSM", "Serving Cell Info", S::GSMScellInfo),
      store("GSM", "Idle Config", S::GSMIdleConfigInfo),
      store("GSM", "Idle Serv Cell Meas", S::GSMIdleScellMeas),
      store("GSM", "Connected Serv Cell Meas", S::GSMConnRfMeas),
      store("GSM", "GSM GPRS Config", S::GSMGPRSConfig),
      listed<&W::gsm, &GSM::eUtraNbrMeas>("GSM", "LTE Neighbor Cell Meas", "LTE Neighbor "),
      listed<&W::gsm, &GSM::utraNbrMeas>("GSM", "UMTS Neighbor Cell Meas", "UMTS Neighbor "),
      listed<&W::gsm, &GSM::geraNbrMeas>("GSM", "GSM Neighbor Cell Meas", "GSM Neighbor "),
      listed<&W::common, &Common::activeBearer>("GSM", "Active Bearers", "PDP "),
  };
  return screens;
}

// How the detail label shows a value; its forms are checked one by one below.
std::string detail(const Value& v) {
  // A top-level text is shown bare, while a text nested in a list or dictionary is quoted by
  // textForm. Hence texts are handled before the general form.
  if (const platform::Text* t = v.text()) return std::string(t->view());
  // Booleans are shown as 1 and 0, which is why they are taken out before textForm.
  if (v.kind() == Value::Kind::Bool) return *v.int64Value() != 0 ? "1" : "0";
  return v.textForm();
}

void appendEntries(std::string& out, const Dictionary& entries) {
  std::vector<std::string> rows;
  for (const auto& [key, value] : entries) {
    rows.push_back("  " + std::string(key.view()) + " = " + detail(value) + "\n");
  }
  // Sorts finished lines, as shown() does when asked to, so both sides end up in the same order.
  // The two functions must also build a line in the same way, or equal content would compare as
  // different.
  std::sort(rows.begin(), rows.end());
  for (const std::string& row : rows) out += row;
}

// What the screen must show for `world`, rows sorted within each section.
std::string expectedShown(const Expected& e, const World& world) {
  std::string out;
  switch (e.shape) {
    case Shape::Store: {
      const MetricStoreValue& s = world.stores[static_cast<std::size_t>(e.store)];
      out = "[<untitled>]\n";
      // An absent store and an empty one differ: without a store the screen has one row with the
      // prototype's texts, while a store without entries would give no row.
      if (s) {
        appendEntries(out, *s);
      } else {
        out += "  T = D\n";
      }
      break;
    }
    case Shape::Parameters:
      out = "[<untitled>]\n";
      appendEntries(out, e.parameters(world));
      break;
    case Shape::List: {
      const RowList& rows = e.rows(world);
      // Each element is a section whose title is the prefix and the index from 0. An empty list
      // gives no section at all, and an element without entries gives a title alone.
      for (std::size_t i = 0; i < rows.size(); ++i) {
        out += "[" + std::string(e.prefix) + std::to_string(i) + "]\n";
        appendEntries(out, rows[i]);
      }
      break;
    }
    case Shape::FirstElement:
      out = "[<untitled>]\n";
      // Just the first element is shown, without a title of its own. An empty list leaves the
      // untitled section without rows, and the check keeps front() from being called on it.
      if (!e.rows(world).empty()) appendEntries(out, e.rows(world).front());
      break;
    case Shape::Fallback:
      out = "[<untitled>]\n  Come back later = Come back later\n";
      break;
  }
  return out;
}

TEST_F(Screens, TheScreenKeysAreTheNavigationTablesItems) {
  std::vector<std::string> keys;
  for (const std::string& group : launchViewItems().launchViewItemNames) {
    for (const std::string& item : launchViewItems().firstLevelViewItems.at(group)) {
      // Group and item are joined by one space. All keys are compared, in order, so an item added
      // on one side alone fails here and cannot stay untested.
      keys.push_back(group + " " + item);
    }
  }
  std::vector<std::string> listed;
  for (const Expected& e : allScreens())
    listed.push_back(std::string(e.group) + " " + std::string(e.item));
  EXPECT_EQ(keys, listed);
}

TEST_F(Screens, EveryScreenBeforeAnyMetricShowsItsPlaceholder) {
  for (const Expected& e : allScreens()) {
    SCOPED_TRACE(std::string(e.group) + " " + std::string(e.item));
    std::string printed;
    auto screen = second(std::string(e.group), std::string(e.item), &printed);
    const std::string prefix0 = "[" + std::string(e.prefix) + "0]\n";
    // Written out by shape instead of using expectedShown throughout, so the placeholders are
    // checked as literal text. The list placeholders come from the hub's default aggregates, which
    // resetHub has just restored.
    switch (e.shape) {
      case Shape::Store:  // one untouched row
        EXPECT_EQ(shown(*screen->tableView()), "[<untitled>]\n  T = D\n");
        break;
      case Shape::Parameters: {  // every template name with an empty detail
        const auto& rows = screen->tableView()->sections().at(0).cells;
        // The sizes of the two fixed parameter tables. Counting the cells catches a name missing
        // from both the hub and World{}, which the comparison below could not see, since both
        // would then agree.
        EXPECT_EQ(rows.size(), e.group == "LTE" ? 20u : 14u);
        EXPECT_EQ(shown(*screen->tableView(), true), expectedShown(e, World{}));
        // Empty text is something the screen wrote. An untouched label would read "D".
        for (const auto& cell : rows) EXPECT_EQ(text(cell->detailTextLabel()), "");
        break;
      }
      case Shape::List:
        EXPECT_EQ(shown(*screen->tableView()),
                  prefix0 + (e.common ? "  Come back later = Come back later\n"
                                      : "  Come Back Later = Come Back Later\n"));
        break;
      case Shape::FirstElement:
        EXPECT_EQ(shown(*screen->tableView()),
                  "[<untitled>]\n  Come Back Later = Come Back Later\n");
        break;
      case Shape::Fallback:
        EXPECT_EQ(shown(*screen->tableView()),
                  "[<untitled>]\n  Come back later = Come back later\n");
        break;
    }
    // One row count, one line, and only for the LTE serving cell.
    EXPECT_EQ(printed,
              e.group == "LTE" && e.item == "Serving Cell Info" ? "You are screwed\n" : "");
  }
}

TEST_F(Screens, EveryScreenAfterOneReportOfEachMetricShowsTheHubsContent) {
  World world;
  auto hub = MetricValidator::sharedInstance();
  testing::internal::CaptureStdout();
  // The same records go to the hub and, as hand-written expectations, into `world`. The screens
  // are thus compared with the expected content and not with what the hub happens to hold. The
  // messages printed for each report are captured and thrown away.
  reportRoundOne(world, [&](std::int64_t id, const WireCodable& record) {
    hub->metricsDidUpdate(std::make_shared<const Dictionary>(metricEvent(id, record)));
  });
  testing::internal::GetCapturedStdout();

  std::map<std::string, std::string, std::less<>> byItem;  // item -> what its first screen shows
  for (const Expected& e : allScreens()) {
    SCOPED_TRACE(std::string(e.group) + " " + std::string(e.item));
    std::string printed;
    auto screen = second(std::string(e.group), std::string(e.item), &printed);
    // Sorted, because the order of entries in a store is not what this test is about;
    // expectedShown sorts as well.
    const std::string now = shown(*screen->tableView(), true);
    EXPECT_EQ(now, expectedShown(e, world));
    EXPECT_EQ(printed, "");
    // Shared sources: the same item of another group shows the same.
    if (e.item == "NAS GMM" || e.item == "NAS MM" || e.item == "Active Bearers") {
      // The first screen with this item stores its text, and emplace then leaves that text alone
      // and reports that the key exists. Later groups are compared with it, for example "Active
      // Bearers" of UMTS and GSM with that of LTE.
      auto [seen, fresh] = byItem.emplace(std::string(e.item), now);
      if (!fresh) {
        EXPECT_EQ(now, seen->second);
      }
    }
  }
  // Makes sure the comparison above was really reached for all three shared items.
  EXPECT_EQ(byItem.size(), 3u);

  // Two receiver elements: two sections, each with the entries the decoder adds.
  auto rx = second("UMTS", "Serving Cell Meas");
  const std::string rxShown = shown(*rx->tableView(), true);
  // Literal text for one screen, independent of expectedShown, so that a mistake in the helper
  // that matches a mistake in the screen does not go unnoticed.
  EXPECT_EQ(rxShown,
            "[RxInfo 0]\n  connected_mode = 1\n  rsrp_range = 30\n  rsrq_range = 20\n"
            "  rssi = -67\n  snr = -2\n  timestamp = 2023-11-14 22:13:32 UTC\n"
            "[RxInfo 1]\n  connected_mode = 1\n  rsrp_range = 12\n  rsrq_range = 5\n"
            "  rssi = -80\n  snr = 9\n  timestamp = 2023-11-14 22:13:32 UTC\n");
}

TEST_F(Screens, DetailLabelsShowEachKindOfValue) {
  auto hub = MetricValidator::sharedInstance();
  // Pairs that look alike are told apart: the float -90 keeps its ".0" and the integer -90 has
  // none, and the largest unsigned 64-bit number must not turn negative. Dictionaries and bytes
  // have forms of their own, and an empty dictionary shows as "[:]".
  hub->setMyLTERRCStateDict(Dictionary{
      {"text", txt("KLTE_RRC_STATE_CONNECTED")},
      {"level", f32(-19.5f)},
      {"whole", f32(-90.0f)},
      {"negative", i64(-90)},
      {"large", u64(18446744073709551615u)},
      {"on", boolean(true)},
      {"off", boolean(false)},
      {"bytes", Value(bytes({0x0a, 0xff}))},
      {"list", scenario::list({u32(1), u32(2)})},
      {"nested", Value(Dictionary{{"k", txt("v")}})},
      {"empty", Value(Dictionary{})},
  });
  auto screen = second("LTE", "RRC State");
  // Not sorted here, so the rows must also follow the order in which the entries were written
  // above.
  EXPECT_EQ(shown(*screen->tableView()),
            "[<untitled>]\n"
            "  text = KLTE_RRC_STATE_CONNECTED\n"
            "  level = -19.5\n"
            "  whole = -90.0\n"
            "  negative = -90\n"
            "  large = 18446744073709551615\n"
            "  on = 1\n"
            "  off = 0\n"
            "  bytes = <0aff>\n"
            "  list = [1, 2]\n"
            "  nested = [\"k\": \"v\"]\n"
            "  empty = [:]\n");
}

TEST_F(Screens, ListShapesAndFallbacks) {
  auto hub = MetricValidator::sharedInstance();
  // The element in the middle is empty on purpose. It must keep its number, so that the third
  // bearer is still titled "PDP 2" and not moved up.
  hub->editMyCommon().activeBearer = {Dictionary{{"cid", u32(1)}}, Dictionary{},
                                      Dictionary{{"cid", u32(3)}, {"apn", txt("ims")}}};
  hub->editMyLTE().RsrpRsrqSinr = {};
  hub->editMyLTE().TxPower = {};
  struct Case {
    std::optional<std::string> group, item;
    std::string shows;
  };
  const std::string later = "[<untitled>]\n  Come back later = Come back later\n";
  // The last cases show that the screen looks up the joined text. "LTE RRC" with "State" gives the
  // same key as "LTE" with "RRC State" and finds its store, which is absent here, hence the
  // untouched row. "LTE " with a trailing space gives two spaces and matches nothing. A missing
  // half also leads to the fallback.
  const Case cases[] = {
      // Sections count from 0; an element without entries is a titled section without rows.
      {"GSM", "Active Bearers", "[PDP 0]\n  cid = 1\n[PDP 1]\n[PDP 2]\n  cid = 3\n  apn = ims\n"},
      {"LTE", "Tx Power", ""},                          // an empty list: no section at all
      {"LTE", "Serving Cell Meas", "[<untitled>]\n"},   // first element of an empty list: no rows
      {"LTE", "RRC Stat", later},                       // a key the table does not list
      {"GSM", "Idle Confih", later},                    // as long as a key of the table
      {"GSM", std::string(300, 'x'), later},            // longer than every key
      {"LTE RRC", "State", "[<untitled>]\n  T = D\n"},  // forms "LTE RRC State"
      {"LTE ", "RRC State", later},
      {std::nullopt, "RRC State", later},
      {"LTE", std::nullopt, later},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group.value_or("<none>") + " / " + c.item.value_or("<none>"));
    EXPECT_EQ(shown(*second(c.group, c.item)->tableView()), c.shows);
  }
}

TEST_F(Screens, ContentThatShrinksBetweenCountAndCellLeavesTheCellUntouched) {
  auto hub = MetricValidator::sharedInstance();
  hub->setMyGSMIdleConfigInfoDict(Dictionary{{"a", u32(1)}, {"b", u32(2)}, {"c", u32(3)}});
  hub->editMyUMTS().TxPower = {Dictionary{{"p", i32(1)}}, Dictionary{{"p", i32(2)}, {"q", i32(3)}}};
  auto dictionary = second("GSM", "Idle Config");
  auto list = second("UMTS", "Tx Power");
  ui::TableView& dictionaryTable = *dictionary->tableView();
  ui::TableView& listTable = *list->tableView();
  // Confirms the starting counts, so that row 2 and section 1 asked for below were valid when the
  // table counted them.
  ASSERT_EQ(dictionary->numberOfRowsInSection(dictionaryTable, 0), 3);
  ASSERT_EQ(list->numberOfSectionsInTableView(listTable), 2);

  // A newer record with fewer entries, and a list with one element, arrive before the cells.
  hub->setMyGSMIdleConfigInfoDict(Dictionary{{"z", u32(9)}});
  hub->editMyUMTS().TxPower = {Dictionary{{"p", i32(7)}}};
  auto cellText = [](const std::shared_ptr<ui::TableViewCell>& cell) {
    return text(cell->textLabel()) + " = " + text(cell->detailTextLabel());
  };
  // The callbacks are asked directly, as a table would do that had counted before the change. Row
  // 0 still exists and must show the new entry, not the one present at counting time.
  EXPECT_EQ(cellText(dictionary->cellForRowAtIndexPath(dictionaryTable, {0, 0})), "z = 9");
  // Row 2 lies past the single entry left. The cell comes back with the prototype's texts instead
  // of an access beyond the end.
  EXPECT_EQ(cellText(dictionary->cellForRowAtIndexPath(dictionaryTable, {0, 2})), "T = D");
  EXPECT_EQ(cellText(list->cellForRowAtIndexPath(listTable, {0, 1})), "T = D");
  // Here the whole section is gone: index 1 of a list with one element. The row count for that
  // section must be 0 in the same way.
  EXPECT_EQ(cellText(list->cellForRowAtIndexPath(listTable, {1, 0})), "T = D");
  EXPECT_EQ(list->numberOfRowsInSection(listTable, 1), 0);
  // Negative indices have to be caught as well; a check against the size alone would let them
  // through or turn them into huge unsigned numbers.
  EXPECT_EQ(cellText(list->cellForRowAtIndexPath(listTable, {-1, -1})), "T = D");

  // The store gone again: one untouched row.
  hub->setMyGSMIdleConfigInfoDict(std::nullopt);
  EXPECT_EQ(dictionary->numberOfRowsInSection(dictionaryTable, 0), 1);
  EXPECT_EQ(cellText(dictionary->cellForRowAtIndexPath(dictionaryTable, {0, 0})), "T = D");

  // The next reload shows the new content.
  listTable.reloadData();
  EXPECT_EQ(shown(listTable), "[TxPowerInfo 0]\n  p = 7\n");
}

TEST_F(Screens, AReloadThatReusesACellShowsOnlyTheNewContent) {
  auto hub = MetricValidator::sharedInstance();
  // Two rows, one with a long text, so the cells have real content to lose when they are used
  // again.
  hub->setMyGSMIdleConfigInfoDict(
      Dictionary{{"a", u32(1)}, {"b", txt("a text too long for the string's inline room")}});
  auto screen = second("GSM", "Idle Config");
  ui::TableView& table = *screen->tableView();
  // A weak pointer, so the test itself does not keep the cell alive. If the table dropped the cell
  // instead of reusing it, lock() would give null and the identity check below would fail.
  const std::weak_ptr<ui::TableViewCell> first = table.cellForRowAtIndexPath({0, 0});

  // The store gone: the one row's reused cell shows the prototype's texts, not the old entry.
  hub->setMyGSMIdleConfigInfoDict(std::nullopt);
  table.reloadData();
  EXPECT_EQ(table.cellForRowAtIndexPath({0, 0}), first.lock());
  EXPECT_EQ(shown(table), "[<untitled>]\n  T = D\n");

  // Grows from one row to two again. Both must be filled from the new entries, with nothing left
  // of the long text or of the placeholder.
  hub->setMyGSMIdleConfigInfoDict(Dictionary{{"c", txt("short")}, {"d", u32(4)}});
  table.reloadData();
  EXPECT_EQ(shown(table), "[<untitled>]\n  c = short\n  d = 4\n");
}

TEST_F(Screens, CellsWithoutALabelGetTheOtherOne) {
  auto hub = MetricValidator::sharedInstance();
  hub->setMyUMTSRRCStateDict(Dictionary{{"state", txt("CELL_DCH")}});
  // The Default style has a text label but no detail label: the key is still written and the value
  // is dropped.
  EXPECT_EQ(shown(*second("UMTS", "RRC State", nullptr, TableViewCellStyle::Default)->tableView()),
            "[<untitled>]\n  state = <no label>\n");
  // The Custom style has neither label. The row still exists, and filling it must cope with both
  // being null.
  EXPECT_EQ(shown(*second("Device Info", "IMSI", nullptr, TableViewCellStyle::Custom)->tableView()),
            "[<untitled>]\n  <no label> = <no label>\n");
}

TEST_F(Screens, RowsFollowTheirContentsHeight) {
  auto screen = second("LTE", "C-DRX");
  EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableView(), {0, 0}),
            ui::TableViewAutomaticDimension);
  EXPECT_EQ(screen->estimatedHeightForRowAtIndexPath(*screen->tableView(), {0, 0}),
            ui::TableViewAutomaticDimension);
}

// ---- Refresh ----

TEST_F(Screens, UpdateQueuesOneReload) {
  auto screen = second("LTE", "RRC State");
  // Loading may already have reloaded the table, so the test compares with this count and not with
  // zero.
  const auto before = screen->tableView()->reloadCount();
  MetricValidator::sharedInstance()->setMyLTERRCStateDict(Dictionary{{"rrc_state", txt("IDLE")}});
  screen->update();
  EXPECT_EQ(screen->tableView()->reloadCount(), before);  // queued, not run
  // Exactly one task: update() queued it, and the store's setter queued none. A setter that
  // scheduled refreshes of its own would make this 2.
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 1u);
  EXPECT_EQ(screen->tableView()->reloadCount(), before + 1);
  EXPECT_EQ(shown(*screen->tableView()), "[<untitled>]\n  rrc_state = IDLE\n");

  // Without a table the task does nothing.
  auto unloaded = std::make_shared<SecondLevelViewController>();
  unloaded->initWithStyle(ui::TableViewStyle::Plain);
  // update() does not look for a table itself. The task is queued all the same, and the check
  // happens when it runs, which is why one task is counted here too.
  unloaded->update();
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 1u);
}

TEST_F(Screens, TheTimerReloadsEveryFiveSecondsUntilTheScreenIsPopped) {
  const SteppingClock clock;
  auto nav = navigation();
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 1}));  // LTE
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 1}));  // RRC State
  std::shared_ptr<ui::TableView> table =
      std::static_pointer_cast<ui::TableViewController>(nav->topViewController())->tableView();
  const auto loadedAt = clock.now();
  const auto loaded = table->reloadCount();
  // Runs the loop up to `t` after the screen loaded and what is due then; answers the reloads.
  const auto reloadsBy = [&](std::chrono::milliseconds t) {
    platform::runMainLoopFor(
        std::chrono::ceil<std::chrono::milliseconds>(loadedAt + t - clock.now()));
    platform::runMainLoopUntilIdle();
    return table->reloadCount() - loaded;
  };
  EXPECT_EQ(reloadsBy(4999ms), 0u);
  EXPECT_EQ(reloadsBy(5000ms), 1u);
  EXPECT_EQ(reloadsBy(9999ms), 1u);
  EXPECT_EQ(reloadsBy(10000ms), 2u);
  EXPECT_EQ(reloadsBy(60000ms), 12u);

  // Popped but kept alive here: the timer has stopped all the same.
  std::shared_ptr<ui::ViewController> popped = nav->popViewController();
  EXPECT_EQ(reloadsBy(120000ms), 12u);
}

TEST_F(Screens, APoppedScreenIsReleased) {
  auto nav = navigation();
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 3}));  // GSM
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 0}));  // NAS GMM
  // Weak, so the test does not own the screen. The locked pointer on the next line lives until the
  // end of that statement and is gone before the pop.
  std::weak_ptr<ui::ViewController> screen = nav->topViewController();
  std::static_pointer_cast<SecondLevelViewController>(screen.lock())
      ->update();  // one reload queued
  nav->popViewController();
  // The popped screen is not kept by the test, so this holds only if neither the timer nor the
  // queued reload owns it. A strong reference captured in either would fail here.
  EXPECT_TRUE(screen.expired());
  EXPECT_EQ(platform::runMainLoopUntilIdle(), 1u);  // the queued reload finds no screen
}

}  // namespace
