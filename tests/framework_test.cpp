// The application framework's objects: class registry, table screens, cells and navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ui_object.h"
#include "platform/framework/view_controller.h"

namespace {

using ui::CellPrototype;
using ui::Coder;
using ui::IndexPath;
using ui::TableViewCellStyle;

// Shared by the screens of this file. Navigation::SetUp clears it, and a test that looks at a
// single step clears it again just before that step.
std::vector<std::string> events;  // what the test screens saw, in order

// A table screen whose rows the test sets; tapping a row leads wherever the coder says.
class ListScreen : public ui::TableViewController {
 public:
  std::vector<std::string> rows{"alpha", "beta", "gamma"};
  std::string cellIdentifier = "Row";
  // While true, row 0 overwrites its detail label. That leaves a changed cell behind, with which
  // the tests check that reuse brings back the prototype's text.
  bool changesFirstDetail = true;
  std::optional<std::string> received;  // set by the screen before it, like a selection
  // Copied from `received` in viewDidLoad, so a value that arrived after loading would leave this
  // empty.
  std::optional<std::string> receivedAtViewDidLoad;

  void viewDidLoad() override {
    TableViewController::viewDidLoad();
    receivedAtViewDidLoad = received;
    events.push_back("viewDidLoad " + className());
  }
  void didMoveToParentViewController(ui::ViewController* parent) override {
    // A null parent means that the screen was taken off the stack.
    events.push_back(std::string(parent ? "moved onto " : "moved off ") + className());
  }
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer) override {
    return static_cast<ui::Integer>(rows.size());
  }
  // The row goes straight into `rows` as an index, so this relies on being asked for rows below
  // numberOfRowsInSection.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const IndexPath& at) override {
    auto cell = table.dequeueReusableCellWithIdentifier(cellIdentifier, at);
    // Labels may be null, depending on the cell's style: "Plain" cells have no detail label, for
    // instance.
    if (cell->textLabel()) cell->textLabel()->setText(rows[static_cast<std::size_t>(at.row)]);
    // Only the first row touches its detail; the others must show the prototype's.
    if (changesFirstDetail && at.row == 0 && cell->detailTextLabel()) {
      cell->detailTextLabel()->setText("changed");
    }
    return cell;
  }
  void prepareForSegue(const ui::StoryboardSegue& segue, ui::Object* sender) override {
    events.push_back("prepare " + className());
    lastSegueSource = segue.sourceViewController().get();
    lastDestination = segue.destinationViewController();
    lastSender = sender;
    // DetailScreen derives from ListScreen, so this cast succeeds for it and the fields below can
    // be recorded and handed over.
    if (auto next = std::dynamic_pointer_cast<ListScreen>(segue.destinationViewController())) {
      destinationLoadedAtPrepare = next->isViewLoaded();
      destinationTitleAtPrepare = next->title();
      // Hands over the first row, not the tapped one; `front` needs at least one row.
      next->received = rows.front();
    }
  }

  ui::ViewController* lastSegueSource = nullptr;
  // Weak, so that this record does not keep a popped screen alive; PopTellsTheScreenAndReleasesIt
  // expects it to be gone.
  std::weak_ptr<ui::ViewController> lastDestination;
  ui::Object* lastSender = nullptr;
  // Starts true because the tests expect false: a preparation that did not run cannot pass for a
  // correct one.
  bool destinationLoadedAtPrepare = true;
  std::optional<std::string> destinationTitleAtPrepare;
};

// Behaves like ListScreen, but as a type of its own it lets a dynamic cast tell which registered
// class was created.
class DetailScreen : public ListScreen {};

std::shared_ptr<const Coder> listCoder() {
  auto coder = std::make_shared<Coder>();
  coder->className = "ListScreen";
  coder->title = "List";
  // "Row" has both texts and "Plain" has neither, so a cell made from the wrong prototype is easy
  // to tell.
  coder->prototypes = {
      {"Row", TableViewCellStyle::Value1, "prototype title", "prototype detail"},
      {"Plain", TableViewCellStyle::Default, std::nullopt, std::nullopt},
  };
  // The transition belongs to the prototype identifier, not to a row index, so tapping row 0, 1 or
  // 2 leads to DetailScreen alike.
  coder->segues = {{"show", "Row", "DetailScreen"}};
  coder->origin = "test: screens.ListScreen";
  return coder;
}

// Declares no segues, so taps on this screen lead nowhere, and no fixed title: after a tap on row
// 1 of the list the title is "beta".
std::shared_ptr<const Coder> detailCoder() {
  auto coder = std::make_shared<Coder>();
  coder->className = "DetailScreen";
  coder->titleFromSender = true;
  coder->prototypes = {{"Row", TableViewCellStyle::Default, "detail row", std::nullopt}};
  coder->origin = "test: screens.DetailScreen";
  return coder;
}

// Gives each test a navigation controller whose root is a loaded ListScreen with three rows.
class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    // Registering the same names again for each test is fine, since a later registration replaces
    // the earlier factory.
    ui::registerClass<ListScreen>("ListScreen");
    ui::registerClass<DetailScreen>("DetailScreen");
    ui::registerClass<ui::NavigationController>("TestNavigation");
    Coder navigationCoder;
    navigationCoder.className = "TestNavigation";
    navigationCoder.rootViewController = listCoder();
    nav = std::dynamic_pointer_cast<ui::NavigationController>(
        ui::ClassRegistry::create("TestNavigation"));
    // A fatal failure in SetUp keeps the test body from running, so the tests use `nav` and `root`
    // without checking them.
    ASSERT_TRUE(nav);
    nav->initWithCoder(navigationCoder);
    // Keyed by class name, the same name by which the transition in listCoder gives its target.
    // Must be in place before a test taps a row.
    nav->setDescriptions({{"ListScreen", listCoder()}, {"DetailScreen", detailCoder()}});
    nav->loadViewIfNeeded();
    // Being the root does not by itself load a screen's view, as InitialisersWithoutADescription
    // checks, so it is asked for here.
    nav->topViewController()->loadViewIfNeeded();
    root = std::dynamic_pointer_cast<ListScreen>(nav->topViewController());
    ASSERT_TRUE(root);
  }

  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<ListScreen> root;
};

TEST(ClassRegistry, CreatesRegisteredClassesByNameAndNothingForUnknownNames) {
  // The registry is reached through static calls and shared by the whole test program, hence a
  // name that the other tests do not use.
  ui::registerClass<ListScreen>("RegistryScreen");
  EXPECT_TRUE(ui::ClassRegistry::contains("RegistryScreen"));
  const auto names = ui::ClassRegistry::names();
  EXPECT_NE(std::find(names.begin(), names.end(), "RegistryScreen"), names.end());
  const auto a = ui::ClassRegistry::create("RegistryScreen");
  const auto b = ui::ClassRegistry::create("RegistryScreen");
  EXPECT_TRUE(std::dynamic_pointer_cast<ListScreen>(a));
  // Each call must make a new object, not hand out a shared one.
  EXPECT_NE(a, b);

  ui::registerClass<DetailScreen>("RegistryScreen");  // replaces the factory
  EXPECT_TRUE(std::dynamic_pointer_cast<DetailScreen>(ui::ClassRegistry::create("RegistryScreen")));

  EXPECT_FALSE(ui::ClassRegistry::contains("NoSuchScreen"));
  EXPECT_EQ(ui::ClassRegistry::create("NoSuchScreen"), nullptr);
  EXPECT_EQ(ui::ClassRegistry::create(""), nullptr);
}

// The style decides which labels exist: Value1 has both, Default the title alone, Custom none. A
// text for a label that the style lacks is dropped. A null label (no such label) differs from a
// label whose text is none (nothing set).
TEST(TableViewCell, StylesGiveTheirLabelsWithThePrototypeTexts) {
  const ui::TableViewCell value1({"A", TableViewCellStyle::Value1, "t", std::nullopt});
  ASSERT_TRUE(value1.textLabel() && value1.detailTextLabel());
  EXPECT_EQ(value1.textLabel()->text(), "t");
  EXPECT_EQ(value1.detailTextLabel()->text(), std::nullopt);
  const ui::TableViewCell title({"B", TableViewCellStyle::Default, std::nullopt, "ignored"});
  ASSERT_TRUE(title.textLabel());
  EXPECT_EQ(title.textLabel()->text(), std::nullopt);
  EXPECT_EQ(title.detailTextLabel(), nullptr);
  const ui::TableViewCell custom({"C", TableViewCellStyle::Custom, "x", "y"});
  EXPECT_EQ(custom.textLabel(), nullptr);
  EXPECT_EQ(custom.detailTextLabel(), nullptr);
  EXPECT_EQ(custom.reuseIdentifier(), "C");
}

TEST_F(Navigation, LoadingTheRootScreenReloadsItsTableOnce) {
  // The screen hears of its parent before its view loads.
  EXPECT_EQ(events, (std::vector<std::string>{"moved onto ListScreen", "viewDidLoad ListScreen"}));
  ASSERT_TRUE(root->tableView());
  EXPECT_EQ(root->tableView()->reloadCount(), 1u);
  EXPECT_EQ(root->tableView()->ownerName(), "ListScreen");
  EXPECT_EQ(root->title(), "List");
  EXPECT_EQ(root->navigationController(), nav);
  // ListScreen overrides the row callbacks alone, so the single untitled section comes from the
  // base class.
  ASSERT_EQ(root->tableView()->sections().size(), 1u);
  EXPECT_EQ(root->tableView()->sections()[0].title, std::nullopt);
  EXPECT_EQ(root->tableView()->sections()[0].cells.size(), 3u);
}

TEST_F(Navigation, DequeueGivesPrototypeTextsAfterAnotherRowChangedItsCell) {
  const ui::TableView& table = *root->tableView();
  const auto first = table.cellForRowAtIndexPath({0, 0});
  const auto second = table.cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(first && second);
  // Both rows use the prototype "Row", yet within one reload each must get a cell of its own.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->detailTextLabel()->text(), "changed");
  EXPECT_EQ(second->textLabel()->text(), "beta");
  EXPECT_EQ(second->detailTextLabel()->text(), "prototype detail");
  // Row 3 is one past the last of three rows. Like a missing or negative section, it gives null
  // instead of failing.
  EXPECT_EQ(table.cellForRowAtIndexPath({0, 3}), nullptr);
  EXPECT_EQ(table.cellForRowAtIndexPath({1, 0}), nullptr);
  EXPECT_EQ(table.cellForRowAtIndexPath({-1, 0}), nullptr);
}

TEST_F(Navigation, ReloadReusesOnlyCellsNobodyHoldsAndGivesThemInTheirPrototypeState) {
  ui::TableView& table = *root->tableView();
  // Weak on purpose: a strong pointer here would count as a holder and keep the cell from being
  // reused. `held` is strong for the opposite reason.
  const std::weak_ptr<ui::TableViewCell> changed = table.cellForRowAtIndexPath({0, 0});
  const std::shared_ptr<ui::TableViewCell> held = table.cellForRowAtIndexPath({0, 1});
  // With this off, nothing in the screen writes the detail label, so the text checked below can
  // come from the reset alone.
  root->changesFirstDetail = false;
  root->rows = {"alpha", "delta", "gamma"};
  table.reloadData();

  // The cell whose detail the first row changed is reused, back in the prototype's state.
  const auto first = table.cellForRowAtIndexPath({0, 0});
  // The lock is non-null only if the cell outlived the reload, so equality shows that the same
  // object was reused.
  EXPECT_EQ(first, changed.lock());
  EXPECT_EQ(first->detailTextLabel()->text(), "prototype detail");
  // A cell held outside the table keeps what it showed; its row gets another cell.
  EXPECT_NE(table.cellForRowAtIndexPath({0, 1}), held);
  // Row 1 is now "delta" in the table while the held cell still shows "beta".
  EXPECT_EQ(held->textLabel()->text(), "beta");

  // Cells are reused only for their own prototype.
  root->cellIdentifier = "Plain";
  table.reloadData();
  for (const auto& cell : table.sections().at(0).cells) {
    EXPECT_EQ(cell->reuseIdentifier(), "Plain");
    // A recycled "Row" cell would still have its detail label; the Default style of "Plain" has
    // none.
    EXPECT_EQ(cell->detailTextLabel(), nullptr);
  }
}

TEST_F(Navigation, ReloadAsksEveryCallbackAfresh) {
  root->rows = {"only"};
  root->tableView()->reloadData();
  // One reload from loading the view in SetUp and one from the line above.
  EXPECT_EQ(root->tableView()->reloadCount(), 2u);
  ASSERT_EQ(root->tableView()->sections()[0].cells.size(), 1u);
  EXPECT_EQ(root->tableView()->sections()[0].cells[0]->textLabel()->text(), "only");
}

TEST_F(Navigation, TapPreparesTheDestinationBeforeItsViewLoads) {
  events.clear();
  // Fetched before the tap, so that its address can be compared with the sender that the screen
  // recorded.
  const auto tapped = root->tableView()->cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 1}));

  // The order is the contract: the source screen prepares, the destination joins the stack, and
  // then its view loads.
  EXPECT_EQ(events, (std::vector<std::string>{"prepare ListScreen", "moved onto DetailScreen",
                                              "viewDidLoad DetailScreen"}));
  const auto detail = std::dynamic_pointer_cast<DetailScreen>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(root->lastSegueSource, root.get());
  EXPECT_EQ(root->lastDestination.lock(), detail);
  EXPECT_EQ(root->lastSender, tapped.get());
  EXPECT_FALSE(root->destinationLoadedAtPrepare);
  // The title comes from the tapped cell before preparation; the field set there is seen when
  // the view loads.
  EXPECT_EQ(root->destinationTitleAtPrepare, "beta");
  EXPECT_EQ(detail->title(), "beta");
  // "alpha" is the root's first row while the title "beta" is the tapped one, so the two ways of
  // passing data cannot be mixed up.
  EXPECT_EQ(detail->receivedAtViewDidLoad, "alpha");
  EXPECT_TRUE(detail->isViewLoaded());
  EXPECT_EQ(detail->navigationController(), nav);
  EXPECT_EQ(detail->tableView()->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "gamma");
}

TEST_F(Navigation, RowsWithoutATransitionOrOutsideTheTableDoNothing) {
  // Moves to the detail screen; the taps below then go to that screen, which is now on top.
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 0}));
  events.clear();
  // The detail screen's prototype declares no transition.
  EXPECT_FALSE(nav->selectRowAtIndexPath({0, 0}));
  EXPECT_FALSE(nav->selectRowAtIndexPath({0, 7}));
  EXPECT_FALSE(nav->selectRowAtIndexPath({3, 0}));
  // Not even prepareForSegue ran for the refused taps.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(Navigation, PopTellsTheScreenAndReleasesIt) {
  // Weak pointers, because the test must not own what it expects to be released.
  std::weak_ptr<ui::ViewController> weakDetail;
  std::weak_ptr<ui::TableView> weakTable;
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 2}));
  weakDetail = nav->topViewController();
  weakTable =
      std::dynamic_pointer_cast<ui::TableViewController>(nav->topViewController())->tableView();
  events.clear();

  // The returned owner is a temporary that dies with this statement, so the expiry checks below
  // show that nothing else holds the screen.
  EXPECT_EQ(nav->popViewController(), weakDetail.lock());
  EXPECT_EQ(events, std::vector<std::string>{"moved off DetailScreen"});
  EXPECT_TRUE(weakDetail.expired());
  EXPECT_TRUE(weakTable.expired());
  EXPECT_EQ(nav->topViewController(), root);
  // The root stays.
  EXPECT_EQ(nav->popViewController(), nullptr);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(Navigation, PoppedScreenKeptByItsCallerIsOffTheStack) {
  ASSERT_TRUE(nav->selectRowAtIndexPath({0, 0}));
  auto popped = nav->popViewController();
  ASSERT_TRUE(popped);
  EXPECT_EQ(popped->navigationController(), nullptr);
  // Its table no longer reloads once the screen is gone.
  const auto table = std::dynamic_pointer_cast<ui::TableViewController>(popped)->tableView();
  const std::weak_ptr<ui::ViewController> weak = popped;
  popped.reset();
  EXPECT_TRUE(weak.expired());
  table->reloadData();
  // Still the one reload from loading: with its screen gone, the table must neither call back into
  // it nor count a reload.
  EXPECT_EQ(table->reloadCount(), 1u);
}

TEST_F(Navigation, UnknownReuseIdentifierAbortsNamingScreenAndIdentifier) {
  // This style starts the test program afresh for the death check instead of going on from a plain
  // fork, which is unreliable once threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  root->cellIdentifier = "Nope";
  // The abort happens in the child process. The text is a pattern searched for in what the child
  // wrote to standard error.
  EXPECT_DEATH(root->tableView()->reloadData(),
               "ListScreen: no prototype cell with the reuse identifier \"Nope\"");
}

TEST(NavigationController, InitialisersWithoutADescription) {
  auto first = std::make_shared<ListScreen>();
  first->initWithStyle(ui::TableViewStyle::Grouped);
  auto nav = std::make_shared<ui::NavigationController>();
  nav->initWithRootViewController(first);
  EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<ui::ViewController>>{first});
  EXPECT_EQ(first->navigationController(), nav);
  // Becoming the root does not load the view, whereas the push further down does.
  EXPECT_FALSE(first->isViewLoaded());

  auto empty = std::make_shared<ui::NavigationController>();
  empty->initWithNavigationBarClass(std::nullopt, std::nullopt);
  // With an empty stack the top is null, and both popping and tapping do nothing.
  EXPECT_EQ(empty->topViewController(), nullptr);
  EXPECT_EQ(empty->popViewController(), nullptr);
  EXPECT_FALSE(empty->selectRowAtIndexPath({0, 0}));
  // A screen made in code loads an empty table.
  auto second = std::make_shared<ListScreen>();
  second->initWithNibName(std::nullopt, std::nullopt);
  // Must come before the push, since pushing loads the view and asks for the rows.
  second->rows.clear();
  empty->pushViewController(second);
  EXPECT_TRUE(second->isViewLoaded());
  EXPECT_EQ(second->tableView()->sections()[0].cells.size(), 0u);
  // No description gave this screen a class name, so the table falls back to a general wording.
  EXPECT_EQ(second->tableView()->ownerName(), "an unnamed table screen");
}

}  // namespace
