// The terminal front end's pieces, drawn into a text grid: text wrapping, the panel's layout and
// scrolling, the screen manager's keys over a real navigation stack, the log pane's ring and
// output capture, and the relay of standard output to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/view_controller.h"
#include "platform/terminal/crt.h"
#include "platform/terminal/escape_sequence.h"
#include "platform/terminal/log_pane.h"
#include "platform/terminal/output_relay.h"
#include "platform/terminal/panel.h"
#include "platform/terminal/screen_manager.h"
#include "platform/terminal/surface.h"

namespace {

using namespace ui::terminal;

// --- text -------------------------------------------------------------------------------------

struct WrapCase {
  // The label printed with each failed expectation, so that a failure in the loop names its case.
  const char* name;
  std::string text;
  int width;
  std::vector<std::string> lines;
};

// The expected lines also fix the small rules. A space at the break is dropped, so "abcd efgh" at
// width 4 gives two lines of four. A tab becomes a space, other control characters become "?", and
// the closing "\r" leaves nothing. Each byte that is not part of valid UTF-8 becomes its own "?".
// A closing newline adds no empty line, but empty text still gives one.
TEST(WrapText, BreaksAtSpacesThenInsideLongWordsAndNeverLetsControlsThrough) {
  const WrapCase cases[] = {
      {"fits", "short", 10, {"short"}},
      {"at a space", "hello wide world", 11, {"hello wide", "world"}},
      {"space at the edge", "abcd efgh", 4, {"abcd", "efgh"}},
      {"word longer than a line", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"word after a space", "ab cdefgh", 4, {"ab", "cdef", "gh"}},
      {"newlines", "one\n\ntwo\n", 20, {"one", "", "two"}},
      {"controls",
       "a\tb\x01"
       "c\x1b[2J\r",
       20,
       {"a b?c?[2J"}},
      {"not UTF-8",
       "\xff\xc3(ok\xe2\x82",
       10,
       {"?"
        "?(ok??"}},
      {"multi-byte characters stay whole",
       "gr\xc3\xbc\xc3\x9f"
       "e gr\xc3\xbc\xc3\x9f"
       "e",
       6,
       {"gr\xc3\xbc\xc3\x9f"
        "e",
        "gr\xc3\xbc\xc3\x9f"
        "e"}},
      {"empty", "", 5, {""}},
      {"no width", "x y", 0, {"x", "y"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(wrapText(c.text, c.width), c.lines) << c.name;
    for (const std::string& line : wrapText(c.text, c.width)) {
      // Width is counted in columns, not bytes: "grüße" takes 7 bytes but 5 columns, so it fits a
      // width of 6 unbroken. The lower bound of 1 is for the case of width 0, where each line
      // still has to hold one character.
      EXPECT_LE(displayWidth(line), std::max(c.width, 1)) << c.name;
    }
  }
}

// --- panel ------------------------------------------------------------------------------------

std::vector<PanelEntry> rows(int count, const std::string& detail = "value") {
  std::vector<PanelEntry> entries;
  for (int i = 0; i < count; ++i) {
    // The leading false marks an ordinary row; true makes a section title, which cannot be
    // selected. The index path ties entry i to row i of section 0.
    entries.push_back({false, "row " + std::to_string(i), detail, {0, i}});
  }
  return entries;
}

// The row that carries the selection mark, -1 when none does.
int markedRow(const TextGrid& grid) {
  for (int row = 0; row < grid.rows(); ++row) {
    // With a start position of 0, rfind looks at the beginning of the line alone, so a "> "
    // further along in the text does not count.
    if (grid.line(row).rfind("> ", 0) == 0) return row;
  }
  return -1;
}

TEST(Panel, WrapsALongDetailOntoFurtherLinesAndCutsNothing) {
  std::string detail;
  // Single spaces between the words let the test rebuild the text by joining the drawn lines with
  // one space. At 203 characters it cannot fit on fewer than six lines of a 40-column panel.
  for (int i = 0; i < 30; ++i) detail += "word" + std::to_string(i) + " ";
  detail += "END";
  Panel panel;
  panel.setEntries({{true, "Section", {}, {}},
                    {false, "Key", detail, {0, 0}},
                    {false, "Next", "short", {0, 1}}});
  panel.setSize(40, 20);
  TextGrid grid(20, 40);
  panel.draw(grid, 0);

  EXPECT_EQ(grid.line(0), " Section");
  EXPECT_EQ(grid.line(1).rfind("> Key ", 0), 0u);
  // The detail column holds the whole text, line after line, up to the next row.
  const std::size_t column = grid.line(1).find("word0");
  std::string shown;
  int row = 1;
  for (; grid.line(row).find("Next") == std::string::npos; ++row) {
    const std::string line = grid.line(row);
    // Stops the test before substr is given a start beyond the end of the line, and prints the
    // whole grid to show what was drawn instead.
    ASSERT_GT(line.size(), column) << grid.text();
    if (row > 1) {
      // The search starts at column 2 to pass over the place of the selection mark; from there up
      // to the detail column everything must be blank.
      EXPECT_EQ(line.find_first_not_of(' ', 2), column);  // only the detail goes on
    }
    shown += (shown.empty() ? "" : " ") + line.substr(column);
  }
  EXPECT_GT(row, 3);
  EXPECT_EQ(shown, detail);
  EXPECT_EQ(grid.style(1, 0), Style::Selected);
  EXPECT_EQ(grid.style(2, 20), Style::Selected);  // every line of the selected row
  EXPECT_EQ(grid.style(row, 10), Style::Detail);
}

TEST(Panel, AReloadKeepsTheSelectionAndTheScrollOffsetClampedToTheNewRows) {
  Panel panel;
  panel.setEntries(rows(30));
  panel.setSize(40, 10);
  for (int i = 0; i < 15; ++i) panel.move(Move::Down);
  ASSERT_EQ(panel.selectedRow(), 15u);
  const int scroll = panel.scrollOffset();
  // Row 15 is the last of ten visible rows, so the first one shown is 15 - 10 + 1 = 6.
  ASSERT_EQ(scroll, 6);

  panel.setEntries(rows(30, "changed"));  // the periodic refresh
  EXPECT_EQ(panel.selectedRow(), 15u);
  EXPECT_EQ(panel.scrollOffset(), scroll);

  // Twelve rows in a panel of ten allow an offset of at most 12 - 10 = 2, and the selection drops
  // from 15 to the last index, 11.
  panel.setEntries(rows(12));  // fewer rows: the last one, still in view
  EXPECT_EQ(panel.selectedRow(), 11u);
  EXPECT_EQ(panel.scrollOffset(), 2);
  EXPECT_EQ(panel.selectedIndexPath(), (ui::IndexPath{0, 11}));

  // With no rows there is no selection and a move reports false. Rows that arrive later start
  // again at the first one; the old position is not brought back.
  panel.setEntries({});
  EXPECT_EQ(panel.selectedIndexPath(), std::nullopt);
  EXPECT_FALSE(panel.move(Move::Down));
  panel.setEntries(rows(3));
  EXPECT_EQ(panel.selectedIndexPath(), (ui::IndexPath{0, 0}));
}

TEST(Panel, PagesHomeAndEndMoveSelectionAndListTogether) {
  struct Step {
    Move move;
    std::size_t selected;
    int scroll;
  };
  // The steps run in order on one panel, each from where the last one ended. The third page down
  // would reach row 30 and stops at 29, while the offset stays at its limit of 30 - 10 = 20. Up to
  // row 28 leaves the offset alone because that row is already in view.
  const Step steps[] = {
      {Move::PageDown, 10, 10}, {Move::PageDown, 20, 20}, {Move::PageDown, 29, 20},
      {Move::PageUp, 19, 10},   {Move::Home, 0, 0},       {Move::End, 29, 20},
      {Move::Up, 28, 20},       {Move::PageUp, 18, 10},
  };
  Panel panel;
  panel.setEntries(rows(30));
  panel.setSize(40, 10);
  for (const Step& step : steps) {
    panel.move(step.move);
    EXPECT_EQ(panel.selectedRow(), step.selected) << static_cast<int>(step.move);
    EXPECT_EQ(panel.scrollOffset(), step.scroll) << static_cast<int>(step.move);
  }
}

TEST(Panel, ARowTallerThanThePanelScrollsLineByLineAndItsSectionTitleShowsAbove) {
  Panel panel;
  std::vector<PanelEntry> entries{{true, "First", {}, {}}, {false, "top", "x", {0, 0}}};
  std::string tall;
  // The newline after the last piece adds no line, so this row is exactly 12 lines tall.
  for (int i = 0; i < 12; ++i) tall += "line" + std::to_string(i) + "\n";
  entries.push_back({false, "tall", tall, {0, 1}});
  entries.push_back({false, "after", "y", {0, 2}});
  panel.setEntries(entries);
  panel.setSize(30, 5);

  panel.move(Move::Down);  // onto the tall row: its top shows
  EXPECT_EQ(panel.scrollOffset(), 2);
  int downs = 0;
  // The limit of 20 ends the loop if the selection gets stuck on the tall row; the count below
  // then fails instead of the test hanging.
  while (panel.selectedRow() == 1 && downs < 20) {
    panel.move(Move::Down);
    ++downs;
  }
  EXPECT_EQ(downs, 12 - 5 + 1);  // through to its last line, then on to the next row
  panel.move(Move::Home);
  EXPECT_EQ(panel.scrollOffset(), 0);
  TextGrid grid(5, 30);
  panel.draw(grid, 0);
  EXPECT_EQ(grid.line(0), " First");
  EXPECT_EQ(markedRow(grid), 1);
}

// --- screen manager ---------------------------------------------------------------------------

// A table screen with two sections; rows of the first lead to a DetailScreen.
class RowsScreen : public ui::TableViewController {
 public:
  // Tests change this and then call reloadData on the table; the new count shows at the next draw.
  int count = 5;
  ui::Integer numberOfSectionsInTableView(ui::TableView&) override { return 2; }
  std::optional<std::string> titleForHeaderInSection(ui::TableView&, ui::Integer section) override {
    return section == 0 ? "Counted" : "";
  }
  ui::Integer numberOfRowsInSection(ui::TableView&, ui::Integer section) override {
    return section == 0 ? count : 1;
  }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& at) override {
    // The identifier picks the prototype declared in coderFor. "Row" has a detail label and
    // "Plain" has none, which is why the detail label is checked for null before use.
    auto cell = table.dequeueReusableCellWithIdentifier(at.section == 0 ? "Row" : "Plain", at);
    cell->textLabel()->setText("item " + std::to_string(at.row));
    if (cell->detailTextLabel())
      cell->detailTextLabel()->setText("detail " + std::to_string(at.row));
    return cell;
  }
};
// A type of its own, so that it can be registered under the name that the segue leads to; its rows
// are those of RowsScreen.
class DetailScreen : public RowsScreen {};

std::shared_ptr<const ui::Coder> coderFor(const std::string& className) {
  auto coder = std::make_shared<ui::Coder>();
  coder->className = className;
  coder->title = className == "RowsScreen" ? std::optional<std::string>("Rows") : std::nullopt;
  // The detail screen has no title of its own and takes the text of the tapped row, which is how
  // "item 2" comes to stand in the path line.
  coder->titleFromSender = className == "DetailScreen";
  coder->prototypes = {{"Row", ui::TableViewCellStyle::Value1, std::nullopt, std::nullopt},
                       {"Plain", ui::TableViewCellStyle::Default, std::nullopt, std::nullopt}};
  // The segue belongs to the "Row" prototype. The row of the second section uses "Plain", so Enter
  // on it opens nothing.
  coder->segues = {{"open", "Row", "DetailScreen"}};
  return coder;
}

class ScreenManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registered names must match the class names in the descriptions and the target of the
    // segue, since the pushed screen is found by name.
    ui::registerClass<RowsScreen>("RowsScreen");
    ui::registerClass<DetailScreen>("DetailScreen");
    root = std::make_shared<RowsScreen>();
    root->initWithCoder(*coderFor("RowsScreen"));
    nav = std::make_shared<ui::NavigationController>();
    nav->initWithRootViewController(root);
    nav->setDescriptions(
        {{"RowsScreen", coderFor("RowsScreen")}, {"DetailScreen", coderFor("DetailScreen")}});
    nav->loadViewIfNeeded();
    root->loadViewIfNeeded();
    manager = std::make_unique<ScreenManager>(nav, log);
  }

  std::string draw() {
    // A new grid for each draw keeps text of an earlier one from showing through. It is stored in
    // the fixture so that tests can look at single lines and styles afterwards.
    grid = TextGrid(24, 100);
    manager->draw(grid);
    return grid.text();
  }

  std::shared_ptr<RowsScreen> root;
  std::shared_ptr<ui::NavigationController> nav;
  // Room for 10 lines, fewer than the 12 that the log pane test adds.
  std::shared_ptr<LogRing> log = std::make_shared<LogRing>(10);
  std::unique_ptr<ScreenManager> manager;
  TextGrid grid{1, 1};
};

TEST_F(ScreenManagerTest, DrawsTitleSectionsRowsAndTheHelpLine) {
  draw();
  EXPECT_EQ(grid.line(0), " Rows");
  // Column 30 lies far beyond the text " Rows", so this checks that the title style covers the
  // line and not just its letters. The help line is checked in the same way at its last column,
  // 99.
  EXPECT_EQ(grid.style(0, 30), Style::Title);
  EXPECT_EQ(grid.line(1), " Counted");
  EXPECT_EQ(grid.line(2), "> item 0  detail 0");
  EXPECT_EQ(grid.line(6), "  item 4  detail 4");
  EXPECT_EQ(grid.line(7), "  item 0");  // the second section has no title and no detail
  EXPECT_EQ(grid.line(23),
            " Up/Down/PgUp/PgDn move  Enter/Right open  Left/Bksp/Esc back  l log  q quit");
  EXPECT_EQ(grid.style(23, 99), Style::Help);
}

TEST(HelpLine, FitsEightyColumnsWholeAndNarrowerDropsTheLeastNeededHintsWhole) {
  const std::string move = "Up/Down/PgUp/PgDn move", open = "Enter/Right open",
                    back = "Left/Bksp/Esc back", log = "l log", quit = "q quit";
  const auto join = [](std::vector<std::string> hints) {
    std::string line;
    for (const std::string& hint : hints) line += (line.empty() ? "" : "  ") + hint;
    return line;
  };
  const std::string all = join({move, open, back, log, quit});
  EXPECT_EQ(ScreenManager::helpLine(78), all);  // what an 80-column terminal has room for
  struct Case {
    int width;
    std::string line;
  };
  // Each width is one column too small for the line before it, so one more hint has to go. The
  // full line is 75 columns wide: at 74 the move hint goes, at 50 open, at 32 log, at 25 back, and
  // at 5 even quit.
  const Case cases[] = {
      {displayWidth(all) - 1, join({open, back, log, quit})},
      {displayWidth(join({open, back, log, quit})) - 1, join({back, log, quit})},
      {displayWidth(join({back, log, quit})) - 1, join({back, quit})},
      {displayWidth(join({back, quit})) - 1, quit},
      {displayWidth(quit) - 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenManager::helpLine(c.width), c.line) << c.width;
}

TEST(PathLine, JoinsTheTitlesFromTheRootAndCutsFromTheLeft) {
  const std::vector<std::string> deep = {"Vemo", "LTE", "LTE Neighbor Cell Meas"};
  struct Case {
    std::vector<std::string> titles;
    int width;
    std::string line;
  };
  // The full path is 4 + 3 + 3 + 3 + 22 = 35 columns wide. At 34 the root gives way to the
  // ellipsis, which leaves 32; at 31 the second title goes as well, which leaves 26. At 25 the
  // separator is dropped, and below 23 the last title loses characters from its left. An empty
  // title is skipped together with its separator.
  const Case cases[] = {
      {deep, 78, "Vemo \u203A LTE \u203A LTE Neighbor Cell Meas"},
      {{"Vemo"}, 78, "Vemo"},
      {{"Rows", "", "item"}, 78, "Rows \u203A item"},  // a screen without a title
      {deep, 34, "\u2026 \u203A LTE \u203A LTE Neighbor Cell Meas"},
      {deep, 31, "\u2026 \u203A LTE Neighbor Cell Meas"},
      {deep, 25, "\u2026LTE Neighbor Cell Meas"},  // the parents give way first
      {deep, 15, "\u2026hbor Cell Meas"},
      {deep, 1, "\u2026"},
      {deep, 0, ""},
      {{}, 78, ""},
  };
  for (const Case& c : cases) {
    const std::string line = pathLine(c.titles, c.width);
    EXPECT_EQ(line, c.line) << c.width;
    EXPECT_LE(displayWidth(line), std::max(c.width, 0)) << c.width;
  }
}

TEST_F(ScreenManagerTest, KeysMoveTapGoBackAndQuit) {
  draw();
  EXPECT_EQ(manager->handleKey('j'), Result::Redraw);
  EXPECT_EQ(manager->handleKey(key::Down), Result::Redraw);
  draw();
  EXPECT_EQ(markedRow(grid), 4);

  EXPECT_EQ(manager->handleKey(key::Enter), Result::Redraw);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  // A weak pointer, because a shared one would itself keep the screen alive and make the check for
  // its release below fail.
  std::weak_ptr<ui::ViewController> detail = nav->topViewController();
  draw();
  EXPECT_EQ(grid.line(0), " Rows \u203A item 2");  // the path to the tapped row
  EXPECT_EQ(markedRow(grid), 2);

  for (const int back : {key::Left, key::Backspace, key::Escape}) {
    // The screen opened above is still there for the first back key. For the other two it is
    // opened again with Right, from the selection that survived the pop.
    if (nav->viewControllers().size() == 1) {
      EXPECT_EQ(manager->handleKey(key::Right), Result::Redraw);
    }
    EXPECT_EQ(manager->handleKey(back), Result::Redraw);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
  }
  draw();
  EXPECT_TRUE(detail.expired());                              // nothing here keeps a popped screen
  EXPECT_EQ(markedRow(grid), 4);                              // back where the user was
  EXPECT_EQ(manager->handleKey(key::Left), Result::Ignored);  // never the root
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  manager->handleKey(key::End);  // the second section's row has no transition
  EXPECT_EQ(manager->handleKey(key::Enter), Result::Ignored);
  EXPECT_EQ(manager->handleKey('x'), Result::Ignored);
  EXPECT_EQ(manager->handleKey(key::Resize), Result::Redraw);
  EXPECT_EQ(manager->handleKey('q'), Result::Quit);
}

TEST_F(ScreenManagerTest, AReloadKeepsTheCursorOnItsRowClampedWhenRowsGo) {
  draw();
  for (int i = 0; i < 3; ++i) manager->handleKey('j');
  root->count = 9;
  root->tableView()->reloadData();
  draw();
  EXPECT_EQ(grid.line(markedRow(grid)), "> item 3  detail 3");
  root->count = 2;  // row 3 is gone: the last row, the second section's
  root->tableView()->reloadData();
  draw();
  EXPECT_EQ(grid.line(markedRow(grid)), "> item 0");
  EXPECT_EQ(markedRow(grid), 4);
}

TEST_F(ScreenManagerTest, TheLogPaneShowsTheLatestLinesAndHides) {
  for (int i = 0; i < 12; ++i) log->add("printed " + std::to_string(i));
  // The pane starts hidden, although the ring has been filling all along.
  EXPECT_EQ(draw().find("printed"), std::string::npos);
  EXPECT_EQ(manager->handleKey('l'), Result::Redraw);
  draw();
  EXPECT_EQ(grid.line(15), " Log");
  // The ring has kept "printed 2" to "printed 11". The pane has seven text lines, 16 to 22,
  // between its title and the help line, so the latest seven are shown.
  EXPECT_EQ(grid.line(16), " printed 5");
  EXPECT_EQ(grid.line(22), " printed 11");
  EXPECT_EQ(grid.line(2), "> item 0  detail 0");  // the rows above it
  manager->handleKey('l');
  EXPECT_EQ(draw().find("printed"), std::string::npos);
}

TEST_F(ScreenManagerTest, ATinyTerminalGetsWhatFitsAndKeysStillWork) {
  manager->handleKey('l');
  log->add("a line of the log that is longer than any of these terminals");
  // One manager goes through these sizes, so the selection and offset left by one are carried into
  // the next. The keys between the two draws make it move and scroll while there may be no room
  // for a single row.
  const std::pair<int, int> sizes[] = {{0, 0}, {1, 1}, {2, 4}, {3, 3}, {4, 12}, {6, 2}};
  for (const auto& [rows, columns] : sizes) {
    TextGrid tiny(rows, columns);
    manager->draw(tiny);
    for (const int key : {key::PageDown, key::End, key::Up, key::PageUp}) manager->handleKey(key);
    manager->draw(tiny);
    // A grid with no rows has no cell to check, and for a single column no title style is
    // demanded.
    if (rows > 0 && columns > 1) {
      EXPECT_EQ(tiny.style(0, 0), Style::Title) << rows << "x" << columns;
    }
  }
}

// --- keys ---------------------------------------------------------------------------------------

TEST(EscapeSequence, IsReadWholeAsOneKeyOrNone) {
  constexpr int None = key::None;
  struct Case {
    const char* name;
    // A None in this list stands for no further key arriving, which is how a lone Esc is told from
    // the start of a sequence.
    std::vector<int> after;  // the keys after the Esc, the last one completing the sequence
    int key;
    // True when the last key does not belong to the sequence and still has to be handled itself,
    // as with a second Esc.
    bool keepLast;
  };
  const Case cases[] = {
      {"Esc alone", {None}, key::Escape, false},
      {"Esc twice: each goes back", {key::Escape}, key::Escape, true},
      {"keypad Enter", {'O', 'M'}, key::Enter, false},
      {"Alt and a letter", {'q'}, None, false},
      {"Alt and a function key", {key::Up}, None, false},
      {"an unknown single shift", {'O', 'x'}, None, false},
      {"an unknown control sequence", {'[', '1', ';', '3', 'A'}, None, false},
      {"a control sequence cut short", {'[', '2', None}, None, false},
      {"Esc in a control sequence starts anew", {'[', '2', key::Escape}, None, true},
      {"Alt and O, then nothing", {'O', None}, None, false},
  };
  for (const Case& c : cases) {
    // Every shorter beginning must be reported as incomplete, so a sequence ends exactly at its
    // last key. For '[', '1', ';', '3', 'A' these are the beginnings of one to four keys.
    for (std::size_t n = 1; n < c.after.size(); ++n) {
      EXPECT_FALSE(readEscapeSequence(std::span<const int>(c.after.data(), n)).complete) << c.name;
    }
    const EscapeSequence read = readEscapeSequence(c.after);
    EXPECT_TRUE(read.complete) << c.name;
    EXPECT_EQ(read.key, c.key) << c.name;
    EXPECT_EQ(read.keepLast, c.keepLast) << c.name;
  }
  // A sequence that never ends is over at its longest: its last character is not taken as a key.
  std::vector<int> endless(kLongestEscapeSequence, '1');
  // '[' opens a control sequence and the digits after it are parameters, none of which can end it.
  // Without a limit on the length, such input would swallow every key that follows.
  endless.front() = '[';
  const EscapeSequence over = readEscapeSequence(endless);
  EXPECT_TRUE(over.complete);
  EXPECT_EQ(over.key, key::None);
}

// --- log ring and output capture --------------------------------------------------------------

TEST(LogRing, KeepsTheLatestLinesAndSplitsLongOnes) {
  LogRing ring(3);
  ring.add("a\nb\nc\nd");
  // "a" was pushed out by the fourth line. Asking for more lines than the ring holds returns those
  // it has, oldest first.
  EXPECT_EQ(ring.latest(10), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(ring.latest(1), (std::vector<std::string>{"d"}));

  // The single "x" puts each two-byte character at an odd offset, so a cut after an even number of
  // bytes would go through the middle of one.
  std::string longLine = "x";
  for (int i = 0; i < 600; ++i) longLine += "\xc3\xa9";  // two-byte characters
  ring.add(longLine);
  const auto pieces = ring.latest(2);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_LE(pieces[0].size(), LogRing::kMaxLineBytes);
  EXPECT_EQ(static_cast<unsigned char>(pieces[1][0]), 0xC3);  // split between characters
  // Joining the pieces shows that the split lost and added no byte.
  EXPECT_EQ(pieces[0] + pieces[1], longLine);
}

class OutputCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(target), 0);
    // A second descriptor for the write end, so that fd can be redirected while target[1] still
    // leads to the pipe.
    fd = ::dup(target[1]);  // stands in for standard output
    ::fcntl(target[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    // A descriptor already closed by a test must be set to -1 there; closing -1 merely fails,
    // while an old number might by now belong to something else.
    for (const int f : {target[0], target[1], fd}) ::close(f);
  }
  void write(const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string readTarget() {
    char buffer[256];
    const ssize_t n = ::read(target[0], buffer, sizeof buffer);
    // The read end does not block, so an empty pipe gives -1 and therefore an empty string instead
    // of a wait. One call returns at most 256 bytes.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  int target[2] = {-1, -1};
  int fd = -1;
  std::shared_ptr<LogRing> ring = std::make_shared<LogRing>(500);
};

TEST_F(OutputCaptureTest, TakesEveryLineUntilStoppedThenPutsTheDescriptorBack) {
  auto capture = OutputCapture::start(fd, ring);
  ASSERT_TRUE(capture);
  // The third line arrives in two writes and without a newline. Stopping has to join the parts and
  // hand over the unfinished line as "three".
  write("one\ntwo\nthr");
  write("ee");
  capture->stop();
  // A second stop must do nothing, since the descriptor has already been put back.
  capture->stop();
  EXPECT_EQ(ring->latest(10), (std::vector<std::string>{"one", "two", "three"}));
  // Nothing written during the capture may reach the original target.
  EXPECT_EQ(readTarget(), "");
  write("after\n");
  EXPECT_EQ(readTarget(), "after\n");
}

TEST_F(OutputCaptureTest, AWriterNeverWaitsForTheScreenAndTheRingStaysBounded) {
  auto capture = OutputCapture::start(fd, ring);
  ASSERT_TRUE(capture);
  const std::string line(99, 'x');
  // The writes block once the pipe is full, so the loop finishes only if the capture keeps
  // reading.
  for (int i = 0; i < 40000; ++i) write(line + "\n");  // 4 MB, far beyond any pipe buffer
  write("last\n");
  // Destroying the capture must first take in what is still in the pipe, or "last" could be absent
  // from the ring.
  capture.reset();
  const auto kept = ring->latest(1000);
  EXPECT_EQ(kept.size(), 500u);
  EXPECT_EQ(kept.back(), "last");
}

// --- relay of standard output to a pipe -----------------------------------------------------

class OutputRelayTest : public OutputCaptureTest {
 protected:
  void SetUp() override {
    OutputCaptureTest::SetUp();
    // Needs the fd made by the base SetUp just before. The buffer holds 65536 bytes, the size on
    // which the test of the overlong line builds its numbers.
    relay = OutputRelay::start(fd, 1 << 16, [this] { ++gone; });
    ASSERT_TRUE(relay);
  }
  void TearDown() override {
    // The relay goes first, while fd is still open and the counter used by its callback still
    // exists.
    relay.reset();
    OutputCaptureTest::TearDown();
  }
  std::string readAll() {
    std::string all;
    // Ends at the first empty read, so it gives the full output only after the relay has been
    // stopped and has passed everything on.
    for (std::string part = readTarget(); !part.empty(); part = readTarget()) all += part;
    return all;
  }

  // Atomic because the callback may run on another thread while the test polls the value.
  std::atomic<int> gone{0};
  std::unique_ptr<OutputRelay> relay;
};

TEST_F(OutputRelayTest, PassesTheBytesOnAsTheyWereWritten) {
  const std::string longLine(5000, 'x');  // longer than the log pane's lines, kept whole
  write(longLine + "\none\n");
  write("la");
  write("st");  // no newline at the end
  relay->stop();
  EXPECT_EQ(readAll(), longLine + "\none\nlast");
  write("after\n");  // the descriptor points at the pipe again
  EXPECT_EQ(readAll(), "after\n");
  EXPECT_EQ(gone, 0);
}

// A line longer than the relay's whole buffer (64 KiB here) is left out whole and counted, however
// its pieces arrive: never passed on with a part missing. Each piece is taken before the next is
// written, so that the line has just room left for its end once a piece would not fit.
TEST_F(OutputRelayTest, ALineLongerThanTheBufferIsLeftOutWholeAndCounted) {
  const auto taken = [this] {
    int waiting = 1;
    for (int tries = 0; waiting > 0 && tries < 5000; ++tries) {
      // FIONREAD gives the number of bytes that the relay has not yet read from its pipe; zero
      // means that the last piece was taken. An ioctl that fails ends the wait, and so do 5000
      // tries.
      if (::ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
      if (waiting > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  write("short\n");
  write(std::string(62000, 'x'));
  taken();
  // 62000 + 4096 = 66096 bytes exceed the buffer of 65536, but the 3 bytes of "zz\n" would still
  // fit after the first piece. The relay must therefore remember that the line is being dropped
  // until its newline comes, or a mutilated line would pass.
  write(std::string(4096, 'y'));  // one piece, which no longer fits
  taken();
  write("zz\n");
  write("after\n");
  relay->stop();
  const std::string passed = readAll();
  // The notice stands where the line was, with a count of 1. Comparing inside EXPECT_TRUE keeps a
  // failure from printing tens of thousands of characters.
  EXPECT_TRUE(passed == "short\n(1" + std::string(OutputRelay::kLeftOut) + "\nafter\n")
      << passed.size() << " bytes passed on, from: " << passed.substr(0, 80);
}

TEST_F(OutputRelayTest, AReaderThatIsGoneIsToldOnceAndTheWriterGoesOn) {
  struct sigaction ignore {
  }, previous{};
  // By default SIGPIPE would end the test process at the first write to a pipe without a reader;
  // when ignored, the write fails with an error that the relay can act on.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  ::close(target[0]);
  // Keeps TearDown from closing this number a second time.
  target[0] = -1;
  const std::string line(99, 'x');
  for (int i = 0; i < 40000; ++i) write(line + "\n");  // 4 MB, far beyond the pipe and buffer
  // The notice may come some time after the writes, so the test waits for it for about five
  // seconds at most.
  for (int tries = 0; gone == 0 && tries < 500; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  relay->stop();
  EXPECT_EQ(gone, 1);
  // Written before the old SIGPIPE handling is restored, so a descriptor that wrongly led back to
  // the pipe would fail the write check instead of killing the process.
  write("after\n");  // to the null device now, not to the pipe without a reader
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
