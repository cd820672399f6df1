// Screens of the application framework: view controllers, the navigation controller that stacks
// them, table screens with their table view, reusable cells and labels, and the archived
// interface description (Coder) that the main interface resource hands to a screen it creates.
//
// Objects are owned by shared pointers; a screen's table holds its screen weakly, and the
// navigation stack is the only owner of the screens on it. Everything here runs on the main
// thread.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/ui_object.h"

namespace ui {

class NavigationController;
class TableView;
class TableViewController;
class ViewController;

struct IndexPath {
  Integer section = 0;
  Integer row = 0;
  friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

// What a table answers for a row height that follows the cell's content.
inline constexpr double TableViewAutomaticDimension = -1.0;

enum class TableViewStyle { Plain, Grouped };

// Cell styles of the prototypes: title only, title and detail, or no labels at all.
enum class TableViewCellStyle { Default, Value1, Custom };

// One line of text in a view; no text is different from empty text.
class Label : public Responder {
 public:
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  // Writing in place keeps the string's room, so a reused cell's label takes a row's text without
  // allocating. The text to write into, made empty where there was none:
  std::string& editText() { return text_ ? *text_ : text_.emplace(); }
  // and `text` written over it (appended to the cleared string: the library's assign is an
  // out-of-line call that first checks for overlap, and this runs for every label of a reload).
  void assignText(std::string_view text) {
    std::string& to = editText();
    to.clear();
    if (!text.empty()) to.append(text);
  }

 private:
  std::optional<std::string> text_;
};

// A reusable prototype cell as the main interface resource declares it.
struct CellPrototype {
  std::string reuseIdentifier;
  TableViewCellStyle style = TableViewCellStyle::Default;
  std::optional<std::string> title;   // the title label's text in the prototype state
  std::optional<std::string> detail;  // the detail label's text (Value1 only)
};

class TableViewCell : public Responder {
 public:
  TableViewCell() = default;
  // A cell in the prototype's state: its labels as the style gives them, with the default texts.
  explicit TableViewCell(const CellPrototype& prototype);

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  // None where the style has no such label.
  Label* textLabel() const { return textLabel_.get(); }
  Label* detailTextLabel() const { return detailTextLabel_.get(); }

 private:
  friend class TableView;
  // Back to the prototype's state for reuse: the labels' texts the prototype's, written in place.
  // Only for a cell of that prototype's style.
  void resetToPrototype(const CellPrototype& prototype);

  // The table that made the cell by dequeueing (0: none) and the prototype it was made from, so
  // the table knows its own cells again without comparing identifiers.
  std::uint64_t madeByTable_ = 0;
  std::size_t prototypeIndex_ = 0;
  std::string reuseIdentifier_;
  TableViewCellStyle style_ = TableViewCellStyle::Custom;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
};

// The rows of one screen. It asks its screen (the data source and delegate, held weakly) for
// sections, titles, rows and cells whenever it is (re)loaded.
class TableView : public Responder {
 public:
  // `ownerName` names the screen in messages (its class name).
  TableView(std::weak_ptr<TableViewController> owner, std::string ownerName,
            std::vector<CellPrototype> prototypes);

  // A cell for `indexPath` in the prototype state of `identifier`, never one still holding
  // another row's texts: during a reload, a cell of the previous load that nobody else holds,
  // reset; otherwise a new one. An identifier that the screen does not declare is a programming
  // error: a message that names the screen and the identifier, then abort.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(std::string_view identifier,
                                                                   const IndexPath& indexPath);

  // Asks every callback afresh and redraws. Does nothing once the screen is gone. The cells of
  // the previous load are offered for reuse meanwhile; those not taken are let go at the end.
  void reloadData();

  // What the table shows, as its screen's callbacks answered at the latest reload.
  struct Section {
    std::optional<std::string> title;
    std::vector<std::shared_ptr<TableViewCell>> cells;
  };
  const std::vector<Section>& sections() const { return sections_; }
  // The cell shown at `indexPath`, none outside the table.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
  // Counts the reloads, so observers (the front end) can tell the rows changed.
  std::uint64_t reloadCount() const { return reloadCount_; }

  const std::string& ownerName() const { return ownerName_; }
  const std::vector<CellPrototype>& prototypes() const { return prototypes_; }

 private:
  // Cells of the load being replaced that dequeueing may hand out again, taken in row order.
  struct ReusePool {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    std::size_t next = 0;
  };

  // The index of the prototype `identifier`, prototypes_.size() for none.
  std::size_t prototypeIndex(std::string_view identifier) const;
  // Offers a shown cell for reuse, when this table made it.
  void offerForReuse(std::shared_ptr<TableViewCell> cell);

  // Unique among all tables of the process, never 0; a table's address may be reused.
  std::uint64_t id_;
  std::weak_ptr<TableViewController> owner_;
  std::string ownerName_;
  std::vector<CellPrototype> prototypes_;
  std::vector<ReusePool> reusePools_;  // one per prototype, in the same order
  std::vector<Section> sections_;
  // The sections of the load before, without cells: the next reload is built into them, so the
  // vectors keep their room from one reload to the next.
  std::vector<Section> spareSections_;
  std::uint64_t reloadCount_ = 0;
};

// A transition the main interface resource declares: tapping a cell of a prototype leads to a
// new screen of the destination class.
struct SegueDeclaration {
  std::string identifier;        // may be empty; screens never compare it
  std::string fromPrototype;     // the reuse identifier of the tapped cell
  std::string destinationClass;  // a registered class name
};

// The archived interface description of one object: what the main interface resource says
// about the object it creates.
class Coder {
 public:
  std::string className;
  std::optional<std::string> title;
  // The screen takes the tapped cell's title text as its title when a transition makes it.
  bool titleFromSender = false;
  std::vector<CellPrototype> prototypes;
  std::vector<SegueDeclaration> segues;
  // For a navigation controller: the description of its root screen.
  std::shared_ptr<const Coder> rootViewController;
  // Where the description came from, for messages ("Main.json: screens.FirstLevelViewController").
  std::string origin;
};

class StoryboardSegue : public Object {
 public:
  StoryboardSegue(std::string identifier, std::shared_ptr<ViewController> source,
                  std::shared_ptr<ViewController> destination);
  const std::string& identifier() const { return identifier_; }
  const std::shared_ptr<ViewController>& sourceViewController() const { return source_; }
  const std::shared_ptr<ViewController>& destinationViewController() const { return destination_; }

 private:
  std::string identifier_;
  std::shared_ptr<ViewController> source_;
  std::shared_ptr<ViewController> destination_;
};

class ViewController : public Responder {
 public:
  // Initialisers: the object is first made by its class's default constructor, then exactly one
  // of these runs. Subclasses override them to set their own fields first and then call the
  // same initialiser of their base.
  virtual void initWithNibName(std::optional<std::string> nibName,
                               std::optional<std::string> bundlePath);
  virtual void initWithCoder(const Coder& coder);

  // Loads the view on first use: makes it, then calls viewDidLoad.
  void loadViewIfNeeded();
  bool isViewLoaded() const { return viewLoaded_; }

  // Hooks.
  virtual void viewDidLoad() {}
  virtual void didReceiveMemoryWarning() {}
  // Before a transition from this screen runs: the destination is made and initialised, its view
  // not loaded yet. `sender` is the tapped cell, or whatever started the transition.
  virtual void prepareForSegue(const StoryboardSegue& segue, Object* sender);
  // After this screen was put on a navigation stack (parent) or taken off it (none).
  virtual void didMoveToParentViewController(ViewController* parent);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  // The navigation controller whose stack holds this screen, none once popped.
  std::shared_ptr<NavigationController> navigationController() const;

  // From the archived description: the cells and transitions the resource declares.
  const std::vector<CellPrototype>& prototypes() const { return prototypes_; }
  const std::vector<SegueDeclaration>& segues() const { return segues_; }
  const std::string& className() const { return className_; }

 protected:
  // Makes the screen's view; the table view controller makes its table here.
  virtual void loadView() {}

 private:
  friend class NavigationController;
  std::optional<std::string> title_;
  std::string className_;
  std::vector<CellPrototype> prototypes_;
  std::vector<SegueDeclaration> segues_;
  std::weak_ptr<NavigationController> navigationController_;
  bool viewLoaded_ = false;
};

// A stack of screens; the bottom one is the root.
class NavigationController : public ViewController {
 public:
  // The platform's four initialisers. The archive initialiser makes the root screen from the
  // description's root (through its class and initWithCoder) and puts it on the stack.
  void initWithCoder(const Coder& coder) override;
  virtual void initWithRootViewController(std::shared_ptr<ViewController> rootViewController);
  virtual void initWithNavigationBarClass(std::optional<std::string> navigationBarClass,
                                          std::optional<std::string> toolbarClass);
  void initWithNibName(std::optional<std::string> nibName,
                       std::optional<std::string> bundlePath) override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const;

  // Puts `viewController` on top and loads its view.
  void pushViewController(std::shared_ptr<ViewController> viewController);
  // Takes the top screen off (never the root), tells it, and lets go of it. Answers it, so the
  // caller decides whether it lives on; the framework drops it at once.
  std::shared_ptr<ViewController> popViewController();

  // Taps row `indexPath` of the top screen (a table screen): when the tapped cell's prototype
  // declares a transition, makes the destination by its class and initWithCoder from its
  // description, calls the top screen's prepareForSegue with the destination and the cell as
  // sender, pushes the destination and then loads its view. Answers whether a transition ran.
  bool selectRowAtIndexPath(const IndexPath& indexPath);

  // The descriptions of the classes the resource declares, for transitions to them.
  void setDescriptions(std::map<std::string, std::shared_ptr<const Coder>, std::less<>> coders);

 protected:
  void loadView() override;

 private:
  // Puts `viewController` on the stack and tells it, without loading its view.
  void attach(std::shared_ptr<ViewController> viewController);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::map<std::string, std::shared_ptr<const Coder>, std::less<>> coders_;
};

class TableViewController : public ViewController {
 public:
  // The platform's three initialisers.
  virtual void initWithStyle(TableViewStyle style);
  void initWithNibName(std::optional<std::string> nibName,
                       std::optional<std::string> bundlePath) override;
  void initWithCoder(const Coder& coder) override;

  // None until the view has loaded.
  const std::shared_ptr<TableView>& tableView() const { return tableView_; }

  // Data source and delegate callbacks.
  virtual Integer numberOfSectionsInTableView(TableView& tableView);
  virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, Integer section);
  virtual Integer numberOfRowsInSection(TableView& tableView, Integer section);
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                               const IndexPath& indexPath);
  virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
  virtual double estimatedHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);

 protected:
  // Makes the table with this screen's prototypes, then loads it once.
  void loadView() override;

 private:
  TableViewStyle style_ = TableViewStyle::Plain;
  std::shared_ptr<TableView> tableView_;
};

}  // namespace ui
