/*
 * Builds screens from archived descriptions, stacks them for navigation and fills their tables. A
 * tap enters through selectRowAtIndexPath, which finds the cell's transition, makes the
 * destination by class name, initialises it, lets the source prepare it and pushes it. Pushing
 * loads the view; for a table screen that makes its TableView, and the table's first reload pulls
 * sections and cells back out of the screen's callbacks. Those callbacks usually dequeue cells, so
 * reloadData and dequeueReusableCellWithIdentifier share the reuse pools, which hold cells only
 * while a reload runs. Initialisation has to come before the view loads, because the table copies
 * the screen's prototypes at that moment.
 */
#include "platform/framework/view_controller.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/framework/front_end.h"

namespace ui {

namespace {

// Gives `label` the prototype's `text`, in place where it has one already.
void resetText(Label& label, const std::optional<std::string>& text) {
  if (text) {
    label.assignText(*text);
  } else if (label.text()) {
    // None and empty text differ, so a prototype without text takes the label back to none instead
    // of clearing the string.
    label.setText(std::nullopt);
  }
}

// Incremented before use, so the first table gets id 1 and 0 stays free to mark cells that no
// table dequeued.
std::atomic<std::uint64_t> tablesMade{0};

std::shared_ptr<Label> makeLabel(const std::optional<std::string>& text) {
  auto label = std::make_shared<Label>();
  resetText(*label, text);
  return label;
}

}  // namespace

// The style alone decides which labels exist: Default gets the title label, Value1 both, Custom
// neither. A label is made even when the prototype has no text for it, so a screen can fill it in
// later.
TableViewCell::TableViewCell(const CellPrototype& prototype)
    : reuseIdentifier_(prototype.reuseIdentifier), style_(prototype.style) {
  if (style_ != TableViewCellStyle::Custom) textLabel_ = makeLabel(prototype.title);
  if (style_ == TableViewCellStyle::Value1) detailTextLabel_ = makeLabel(prototype.detail);
}

void TableViewCell::resetToPrototype(const CellPrototype& prototype) {
  if (textLabel_) resetText(*textLabel_, prototype.title);
  if (detailTextLabel_) resetText(*detailTextLabel_, prototype.detail);
}

// The pools are sized from the member prototypes_, as the parameter has been moved from by then.
// This relies on prototypes_ being declared before reusePools_ in the class.
TableView::TableView(std::weak_ptr<TableViewController> owner, std::string ownerName,
                     std::vector<CellPrototype> prototypes)
    : id_(++tablesMade),
      owner_(std::move(owner)),
      ownerName_(std::move(ownerName)),
      prototypes_(std::move(prototypes)),
      reusePools_(prototypes_.size()) {}

// The first match wins, so of two prototypes with the same identifier the later one is never
// found.
std::size_t TableView::prototypeIndex(std::string_view identifier) const {
  std::size_t index = 0;
  while (index < prototypes_.size() && prototypes_[index].reuseIdentifier != identifier) ++index;
  return index;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    std::string_view identifier, const IndexPath& /*indexPath*/) {
  const std::size_t index = prototypeIndex(identifier);
  if (index == prototypes_.size()) {
    abortWithMessage(ownerName_ + ": no prototype cell with the reuse identifier \"" +
                     std::string(identifier) + "\"");
  }
  const CellPrototype& prototype = prototypes_[index];
  ReusePool& pool = reusePools_[index];
  while (pool.next < pool.cells.size()) {
    // Moving the cell out leaves this local as its only owner unless someone outside the pool has
    // it. A cell shown in two rows is offered twice: the first entry counts 2 owners and is
    // dropped, the second counts 1 and can be reused.
    std::shared_ptr<TableViewCell> cell = std::move(pool.cells[pool.next++]);
    // A cell that someone else still holds keeps the texts they see; it is not handed out again.
    if (cell.use_count() == 1) {
      cell->resetToPrototype(prototype);
      return cell;
    }
  }
  auto cell = std::make_shared<TableViewCell>(prototype);
  // These two marks are what offerForReuse later goes by; without them the cell would be let go at
  // the next reload instead of reused.
  cell->madeByTable_ = id_;
  cell->prototypeIndex_ = index;
  return cell;
}

void TableView::offerForReuse(std::shared_ptr<TableViewCell> cell) {
  // A cell the screen made itself, or another table's, is not ours to reset.
  if (!cell || cell->madeByTable_ != id_) return;
  // Needs no range check: the index was set by this same table, whose prototypes do not change
  // after construction.
  const std::size_t index = cell->prototypeIndex_;
  reusePools_[index].cells.push_back(std::move(cell));
}

void TableView::reloadData() {
  // The strong reference keeps the screen alive until the reload ends, whatever its callbacks let
  // go of.
  const std::shared_ptr<TableViewController> owner = owner_.lock();
  if (!owner) return;
  // The shown cells become the pool that this load's dequeueing takes from, in row order.
  for (Section& section : sections_) {
    // From here until the new sections are put in place, cellForRowAtIndexPath answers none for
    // every row, so callbacks cannot look up the old cells through it.
    for (std::shared_ptr<TableViewCell>& cell : section.cells) offerForReuse(std::move(cell));
    section.cells.clear();
  }
  // Built into the sections of the load before, which keep their vectors' room.
  std::vector<Section> sections = std::move(spareSections_);
  // A negative count is taken as 0; cast unchecked, -1 would become an enormous size.
  sections.resize(
      static_cast<std::size_t>(std::max<Integer>(0, owner->numberOfSectionsInTableView(*this))));
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const auto section = static_cast<Integer>(s);
    // Sections taken over from an earlier load still carry their old titles, so the title is
    // written even when the answer is none.
    sections[s].title = owner->titleForHeaderInSection(*this, section);
    const Integer rows = std::max<Integer>(0, owner->numberOfRowsInSection(*this, section));
    std::vector<std::shared_ptr<TableViewCell>>& cells = sections[s].cells;
    cells.clear();
    cells.reserve(static_cast<std::size_t>(rows));
    for (Integer row = 0; row < rows; ++row) {
      std::shared_ptr<TableViewCell> cell = owner->cellForRowAtIndexPath(*this, {section, row});
      // A screen that answers no cell gets an empty row rather than a hole in the table.
      if (!cell) cell = std::make_shared<TableViewCell>();
      cells.push_back(std::move(cell));
    }
  }
  // The two sets of sections trade places: the emptied old ones become the spare, then the new
  // ones are shown. The other order would overwrite the old vectors and lose their room.
  spareSections_ = std::move(sections_);
  sections_ = std::move(sections);
  // Cells not taken again are let go now, not kept for a later reload.
  for (Section& section : spareSections_) section.cells.clear();
  for (ReusePool& pool : reusePools_) {
    pool.cells.clear();
    // Must go back to 0 together with the clearing. Left at 5, it would make the next reload pass
    // over the first 5 cells offered.
    pool.next = 0;
  }
  ++reloadCount_;
  setNeedsDisplay();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
  // Checked before the casts, since a negative index would turn into a huge unsigned one.
  if (indexPath.section < 0 || indexPath.row < 0) return nullptr;
  const auto s = static_cast<std::size_t>(indexPath.section);
  const auto r = static_cast<std::size_t>(indexPath.row);
  if (s >= sections_.size() || r >= sections_[s].cells.size()) return nullptr;
  return sections_[s].cells[r];
}

StoryboardSegue::StoryboardSegue(std::string identifier, std::shared_ptr<ViewController> source,
                                 std::shared_ptr<ViewController> destination)
    : identifier_(std::move(identifier)),
      source_(std::move(source)),
      destination_(std::move(destination)) {}

// Nothing to set: a screen made in code has no title, cells or transitions. The initialisers
// without a description (with a style, with a root screen) rely on that and call no base one.
void ViewController::initWithNibName(std::optional<std::string> /*nibName*/,
                                     std::optional<std::string> /*bundlePath*/) {}

// Overwrites title, prototypes and transitions alike, so a title set earlier is lost.
void ViewController::initWithCoder(const Coder& coder) {
  className_ = coder.className;
  title_ = coder.title;
  prototypes_ = coder.prototypes;
  segues_ = coder.segues;
}

void ViewController::loadViewIfNeeded() {
  if (viewLoaded_) return;
  // Set first, so a hook that asks for the view does not load it twice.
  viewLoaded_ = true;
  // The table is made and loaded once before viewDidLoad runs, so that hook can already use it;
  // data that viewDidLoad itself prepares needs another reloadData to show.
  loadView();
  viewDidLoad();
}

void ViewController::prepareForSegue(const StoryboardSegue& /*segue*/, Object* /*sender*/) {}

void ViewController::didMoveToParentViewController(ViewController* /*parent*/) {}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  return navigationController_.lock();
}

// The root is initialised before it is attached, so its didMoveToParentViewController already sees
// its title and class name. Its view is not loaded here. Without a root description the stack
// stays empty.
void NavigationController::initWithCoder(const Coder& coder) {
  ViewController::initWithCoder(coder);
  if (!coder.rootViewController) return;
  const Coder& rootCoder = *coder.rootViewController;
  // Gives none both for an unregistered name and for a registered class that is not a screen.
  auto root = std::dynamic_pointer_cast<ViewController>(ClassRegistry::create(rootCoder.className));
  if (!root) {
    // The resource loader checks every class before anything is made; this is a caller's fault.
    abortWithMessage(rootCoder.origin + ": \"" + rootCoder.className +
                     "\" is not a registered screen class");
  }
  root->initWithCoder(rootCoder);
  attach(std::move(root));
}

void NavigationController::initWithRootViewController(
    std::shared_ptr<ViewController> rootViewController) {
  if (rootViewController) attach(std::move(rootViewController));
}

void NavigationController::initWithNavigationBarClass(
    std::optional<std::string> /*navigationBarClass*/,
    std::optional<std::string> /*toolbarClass*/) {}

void NavigationController::initWithNibName(std::optional<std::string> nibName,
                                           std::optional<std::string> bundlePath) {
  ViewController::initWithNibName(std::move(nibName), std::move(bundlePath));
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

// This controller must already be owned by a shared pointer, or shared_from_this throws; so it
// cannot be called from a constructor. The link back is weak, which avoids an ownership cycle with
// the stack. Link and stack are both set before the hook runs.
void NavigationController::attach(std::shared_ptr<ViewController> viewController) {
  viewController->navigationController_ =
      std::static_pointer_cast<NavigationController>(shared_from_this());
  stack_.push_back(viewController);
  viewController->didMoveToParentViewController(this);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> viewController) {
  if (!viewController) return;
  attach(viewController);
  // Loaded after attaching, so viewDidLoad can reach navigationController(). A screen that was
  // popped and is pushed again keeps the view it has.
  viewController->loadViewIfNeeded();
  setNeedsDisplay();
}

std::shared_ptr<ViewController> NavigationController::popViewController() {
  if (stack_.size() <= 1) return nullptr;
  std::shared_ptr<ViewController> top = std::move(stack_.back());
  stack_.pop_back();
  // Cleared before the hook, so the screen finds no navigation controller there; the local pointer
  // keeps it alive meanwhile.
  top->navigationController_.reset();
  top->didMoveToParentViewController(nullptr);
  setNeedsDisplay();
  return top;
}

bool NavigationController::selectRowAtIndexPath(const IndexPath& indexPath) {
  const auto source = std::dynamic_pointer_cast<TableViewController>(topViewController());
  if (!source || !source->tableView()) return false;
  // Holding the cell also protects it if prepareForSegue reloads the table: having a second owner,
  // it is not reset for another row.
  const std::shared_ptr<TableViewCell> cell = source->tableView()->cellForRowAtIndexPath(indexPath);
  if (!cell) return false;
  const auto& segues = source->segues();
  const auto segue = std::find_if(segues.begin(), segues.end(), [&](const auto& s) {
    return s.fromPrototype == cell->reuseIdentifier();
  });
  if (segue == segues.end()) return false;
  // Both a description and a registered screen class are needed. If either is lacking, the tap is
  // reported and answered with false, and the stack stays as it was.
  const auto description = coders_.find(segue->destinationClass);
  auto destination =
      description == coders_.end()
          ? nullptr
          : std::dynamic_pointer_cast<ViewController>(ClassRegistry::create(description->first));
  if (!destination) {
    std::fprintf(stderr, "%s: the transition to \"%s\" has no declared screen class\n",
                 source->className().c_str(), segue->destinationClass.c_str());
    return false;
  }
  destination->initWithCoder(*description->second);
  // Comes after initWithCoder, which would overwrite the title, and before prepareForSegue, which
  // may still change it. With a declared title "Detail" and a tapped row "Cheese", the screen is
  // titled "Cheese"; a cell without a title label leaves "Detail".
  if (description->second->titleFromSender && cell->textLabel()) {
    destination->setTitle(cell->textLabel()->text());
  }
  // The segue is a temporary that ends with this call, so a screen must not keep its address.
  source->prepareForSegue(StoryboardSegue(segue->identifier, source, destination), cell.get());
  pushViewController(std::move(destination));
  return true;
}

// Replaces the whole set. Until it is called, tapping a row with a transition finds no description
// and answers false.
void NavigationController::setDescriptions(
    std::map<std::string, std::shared_ptr<const Coder>, std::less<>> coders) {
  coders_ = std::move(coders);
}

// The navigation controller draws nothing of its own; its screens load when they are shown.
void NavigationController::loadView() {}

void TableViewController::initWithStyle(TableViewStyle style) { style_ = style; }

void TableViewController::initWithNibName(std::optional<std::string> nibName,
                                          std::optional<std::string> bundlePath) {
  ViewController::initWithNibName(std::move(nibName), std::move(bundlePath));
}

void TableViewController::initWithCoder(const Coder& coder) {
  ViewController::initWithCoder(coder);
}

// With the other defaults this gives one untitled section without rows, so a screen that overrides
// nothing shows an empty table.
Integer TableViewController::numberOfSectionsInTableView(TableView& /*tableView*/) { return 1; }

std::optional<std::string> TableViewController::titleForHeaderInSection(TableView& /*tableView*/,
                                                                        Integer /*section*/) {
  return std::nullopt;
}

Integer TableViewController::numberOfRowsInSection(TableView& /*tableView*/, Integer /*section*/) {
  return 0;
}

std::shared_ptr<TableViewCell> TableViewController::cellForRowAtIndexPath(
    TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
  // Made without dequeueing, so it belongs to no table and never enters a reuse pool.
  return std::make_shared<TableViewCell>();
}

double TableViewController::heightForRowAtIndexPath(TableView& /*tableView*/,
                                                    const IndexPath& /*indexPath*/) {
  return TableViewAutomaticDimension;
}

double TableViewController::estimatedHeightForRowAtIndexPath(TableView& /*tableView*/,
                                                             const IndexPath& /*indexPath*/) {
  return TableViewAutomaticDimension;
}

void TableViewController::loadView() {
  // Made here and not in a constructor, because shared_from_this needs an owner. The table is
  // stored before it is loaded, so callbacks that ask for tableView() during the first load get
  // it.
  tableView_ = std::make_shared<TableView>(
      std::static_pointer_cast<TableViewController>(shared_from_this()),
      className().empty() ? std::string("an unnamed table screen") : className(), prototypes());
  tableView_->reloadData();
}

}  // namespace ui
