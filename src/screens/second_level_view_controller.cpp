#include "screens/second_level_view_controller.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "metrics/aggregates.h"
#include "metrics/print_line.h"
#include "platform/services/value.h"

using platform::Dictionary;

namespace {

// How a second-level screen lays out its content source.
enum class Shape {
  Dictionary,    // one section, one row per entry of a dictionary (a store or parameters)
  List,          // one titled section per element of a list, one row per entry of the element
  FirstElement,  // one section with the entries of the list's first element
  Fallback,      // one row, "Come back later"
};

// Content sources, read in place from the hub each time they are needed.
using DictionarySource = const Dictionary* (*)(const MetricValidator& hub);  // none: store absent
using ListSource = const RowList& (*)(const MetricValidator& hub);

struct Content {
  Shape shape = Shape::Fallback;
  DictionarySource dictionary = nullptr;
  ListSource list = nullptr;
  std::string_view headerPrefix;  // list screens: the section title before its number
};

template <MetricStore which>
const Dictionary* storeOf(const MetricValidator& hub) {
  const MetricStoreValue& store = hub.store(which);
  return store ? &*store : nullptr;
}

template <auto field>
const Dictionary* parametersOf(const MetricValidator& hub) {
  return &metrics::aggregateField<field>(hub);
}

template <MetricStore which>
constexpr Content store() {
  return {Shape::Dictionary, &storeOf<which>, nullptr, {}};
}
template <auto field>
constexpr Content parameters() {
  return {Shape::Dictionary, &parametersOf<field>, nullptr, {}};
}
template <auto field>
constexpr Content list(std::string_view headerPrefix) {
  return {Shape::List, nullptr, &metrics::aggregateField<field>, headerPrefix};
}
template <auto field>
constexpr Content firstElement() {
  return {Shape::FirstElement, nullptr, &metrics::aggregateField<field>, {}};
}
constexpr Content fallback() { return {}; }

// One screen key (group, one blank, item) and what its screen shows.
struct ScreenKeyRow {
  std::string_view group;
  std::string_view item;
  Content content;
  // Printed on standard output each time the rows callback finds the store absent.
  std::string_view absentStoreLine = {};
};

using S = MetricStore;

// Every screen key of the drill-down, in the order of the navigation tables.
constexpr ScreenKeyRow kScreenKeys[] = {
    {"Device Info", "IMSI", fallback()},
    {"Device Info", "IMEISV", fallback()},
    {"Device Info", "SIM Files", list<&Common::simContents>("SIM Content ")},
    {"LTE", "NAS", store<S::LTEEMMContext>()},
    {"LTE", "RRC State", store<S::LTERRCState>()},
    {"LTE", "Serving Cell Info", store<S::LTESCellInfo>(), "You are screwed"},
    {"LTE", "Serving Cell Meas", firstElement<&LTE::RsrpRsrqSinr>()},
    {"LTE", "Tx Power", list<&LTE::TxPower>("TxPowerInfo ")},
    {"LTE", "Sel Resel Parameters", parameters<&LTE::SelReselCellInfo>()},
    {"LTE", "EUTRA Neighbor Info", list<&LTE::EutraNbrs>("EUTRA Neighbor ")},
    {"LTE", "C-DRX", store<S::LTECDRXConfig>()},
    {"LTE", "LTE Neighbor Cell Meas", list<&LTE::EutraNbrsMeas>("LTE Neighbor ")},
    {"LTE", "UMTS Neighbor Cell Meas", list<&LTE::UtraNbrsMeas>("UMTS Neighbor ")},
    {"LTE", "GSM Neighbor Cell Meas", list<&LTE::GeraNbrsMeas>("GSM Neighbor ")},
    {"LTE", "CA Status", list<&LTE::CAStatusList>("Component Carrier ")},
    {"LTE", "Active Bearers", list<&Common::activeBearer>("PDP ")},
    {"UMTS", "NAS GMM", store<S::GMMContext>()},
    {"UMTS", "NAS MM", store<S::MMContext>()},
    {"UMTS", "RRC State", store<S::UMTSRRCState>()},
    {"UMTS", "RRC Configuration", store<S::UMTSRRCConfig>()},
    {"UMTS", "Serving Cell Info", store<S::UMTSCellInfo>()},
    {"UMTS", "Serving Cell Meas", list<&UMTS::rXInfo>("RxInfo ")},
    {"UMTS", "Tx Power", list<&UMTS::TxPower>("TxPowerInfo ")},
    {"UMTS", "Sel Resel Parameters", parameters<&UMTS::SelReselCellInfo>()},
    {"UMTS", "EUTRA Neighbor Info", list<&UMTS::eUtraNbrs>("EUTRA Neighbor ")},
    {"UMTS", "UTRA Neighbor Info", list<&UMTS::utraNbrs>("UTRA Neighbor ")},
    {"UMTS", "GSM Neighbor Info", list<&UMTS::geraNbrs>("GSM Neighbor ")},
    {"UMTS", "LTE Neighbor Cell Meas", list<&UMTS::eUtraNbrMeas>("LTE Neighbor ")},
    {"UMTS", "UMTS Neighbor Cell Meas", list<&UMTS::utraNbrMeas>("UMTS Neighbor ")},
    {"UMTS", "GSM Neighbor Cell Meas", list<&UMTS::geraNbrMeas>("GSM Neighbor ")},
    {"UMTS", "Active Bearers", list<&Common::activeBearer>("PDP ")},
    {"GSM", "NAS GMM", store<S::GMMContext>()},
    {"GSM", "NAS MM", store<S::MMContext>()},
    {"GSM", "Serving Cell Info", store<S::GSMScellInfo>()},
    {"GSM", "Idle Config", store<S::GSMIdleConfigInfo>()},
    {"GSM", "Idle Serv Cell Meas", store<S::GSMIdleScellMeas>()},
    {"GSM", "Connected Serv Cell Meas", store<S::GSMConnRfMeas>()},
    {"GSM", "GSM GPRS Config", store<S::GSMGPRSConfig>()},
    {"GSM", "LTE Neighbor Cell Meas", list<&GSM::eUtraNbrMeas>("LTE Neighbor ")},
    {"GSM", "UMTS Neighbor Cell Meas", list<&GSM::utraNbrMeas>("UMTS Neighbor ")},
    {"GSM", "GSM Neighbor Cell Meas", list<&GSM::geraNbrMeas>("GSM Neighbor ")},
    {"GSM", "Active Bearers", list<&Common::activeBearer>("PDP ")},
};
static_assert(std::size(kScreenKeys) == 42);

constexpr std::string_view kComeBackLater = "Come back later";

// Writes the value as the detail label shows it over the label's text: text without quotes,
// booleans as 1 or 0, everything else (numbers, bytes, collections) in the platform's text form.
// Written into the label's own string, so a reused cell takes it without allocating.
void writeDetailText(ui::Label& label, const platform::Value& value) {
  if (const platform::Text* text = value.text()) {
    label.assignText(text->view());
  } else if (value.kind() == platform::Value::Kind::Bool) {
    label.assignText(value.int64Value().value_or(0) != 0 ? "1" : "0");
  } else {
    std::string& out = label.editText();
    out.clear();
    value.appendTextForm(out);
  }
}

// Element `index` of `items`, none outside it.
template <typename Items>
auto elementAt(const Items& items, ui::Integer index) -> decltype(&*std::begin(items)) {
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(items)) return nullptr;
  return &*(std::begin(items) + index);
}

void showEntry(ui::TableViewCell& cell, const Dictionary::Entry& entry) {
  if (ui::Label* title = cell.textLabel()) title->assignText(entry.key.view());
  if (ui::Label* detail = cell.detailTextLabel()) writeDetailText(*detail, entry.value);
}

// The list element that a list or first-element screen shows in `section`, none when the list
// has no such element.
const Row* elementOf(const Content& content, const MetricValidator& hub, ui::Integer section) {
  return elementAt(content.list(hub), content.shape == Shape::FirstElement ? 0 : section);
}

// The table's keys as a screen forms them (group, one blank, item), made at compile time and
// chained by length: a formed key is compared only with the rows of its own length, each once,
// as a whole fixed-size block (zero after the key), which compiles to a few wide compares.
constexpr std::size_t kLongestScreenKey = [] {
  std::size_t longest = 0;
  for (const ScreenKeyRow& row : kScreenKeys) {
    longest = std::max(longest, row.group.size() + 1 + row.item.size());
  }
  return longest;
}();
using ScreenKeyText = std::array<char, kLongestScreenKey>;
constexpr std::uint8_t kNoRow = std::size(kScreenKeys);

// The text of group, one blank, item, zero after it; none when it does not fit.
constexpr std::optional<ScreenKeyText> formScreenKey(std::string_view group,
                                                     std::string_view item) {
  if (group.size() + 1 + item.size() > kLongestScreenKey) return std::nullopt;
  ScreenKeyText text{};
  char* end = std::copy(group.begin(), group.end(), text.begin());
  *end++ = ' ';
  std::copy(item.begin(), item.end(), end);
  return text;
}

struct ScreenKeyIndex {
  std::array<ScreenKeyText, std::size(kScreenKeys)> texts{};
  std::array<std::uint8_t, kLongestScreenKey + 1> firstOfLength{};
  std::array<std::uint8_t, std::size(kScreenKeys)> nextOfSameLength{};
};
constexpr ScreenKeyIndex kScreenKeyIndex = [] {
  ScreenKeyIndex made;
  made.firstOfLength.fill(kNoRow);
  // Backwards, so that each length's chain runs in the table's order.
  for (std::size_t i = std::size(kScreenKeys); i-- > 0;) {
    const ScreenKeyRow& row = kScreenKeys[i];
    const std::size_t length = row.group.size() + 1 + row.item.size();
    made.texts[i] = *formScreenKey(row.group, row.item);
    made.nextOfSameLength[i] = made.firstOfLength[length];
    made.firstOfLength[length] = static_cast<std::uint8_t>(i);
  }
  return made;
}();

// The row of the screen key that the screen's selections form, formed anew at each call; none
// for the fallback screen (a selection absent, the key not in the table, or its row says so).
// The key is formed on the stack: this runs for every cell of every reload.
const ScreenKeyRow* screenKeyRow(const SecondLevelViewController& screen) {
  const auto& group = screen.firstSelection();
  const auto& item = screen.seguedThroughRow();
  if (!group || !item || !screen.myMetricValidator()) return nullptr;
  const std::optional<ScreenKeyText> screenKey = formScreenKey(*group, *item);
  if (!screenKey) return nullptr;  // longer than every key of the table
  const std::size_t length = group->size() + 1 + item->size();
  for (std::uint8_t i = kScreenKeyIndex.firstOfLength[length]; i != kNoRow;
       i = kScreenKeyIndex.nextOfSameLength[i]) {
    if (kScreenKeyIndex.texts[i] != *screenKey) continue;
    const ScreenKeyRow& row = kScreenKeys[i];
    return row.content.shape == Shape::Fallback ? nullptr : &row;
  }
  return nullptr;
}

}  // namespace

SecondLevelViewController::~SecondLevelViewController() { stopRefresh(); }

void SecondLevelViewController::initFields() {
  tableViewFields_ = VemoViewItems();
  firstSelection_.reset();
  seguedThroughRow_.reset();
  currentCell_.reset();
  myMetricValidator_ = MetricValidator::sharedInstance();
}

ui::Integer SecondLevelViewController::numberOfSectionsInTableView(ui::TableView&) {
  const ScreenKeyRow* row = screenKeyRow(*this);
  if (row == nullptr || row->content.shape != Shape::List) return 1;
  return static_cast<ui::Integer>(row->content.list(*myMetricValidator_).size());
}

std::optional<std::string> SecondLevelViewController::titleForHeaderInSection(ui::TableView&,
                                                                              ui::Integer section) {
  const ScreenKeyRow* row = screenKeyRow(*this);
  if (row == nullptr || row->content.shape != Shape::List) return std::nullopt;
  return std::string(row->content.headerPrefix) + std::to_string(section);
}

ui::Integer SecondLevelViewController::numberOfRowsInSection(ui::TableView&, ui::Integer section) {
  const ScreenKeyRow* row = screenKeyRow(*this);
  if (row == nullptr) return 1;
  const Content& content = row->content;
  if (content.shape == Shape::Dictionary) {
    if (const Dictionary* entries = content.dictionary(*myMetricValidator_)) {
      return static_cast<ui::Integer>(entries->size());
    }
    if (!row->absentStoreLine.empty()) metrics::printLine(row->absentStoreLine);
    return 1;
  }
  const Row* element = elementOf(content, *myMetricValidator_, section);
  return element != nullptr ? static_cast<ui::Integer>(element->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> SecondLevelViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("SecondClickView", indexPath);
  const ScreenKeyRow* row = screenKeyRow(*this);
  if (row == nullptr) {
    if (ui::Label* title = cell->textLabel()) title->assignText(kComeBackLater);
    if (ui::Label* detail = cell->detailTextLabel()) detail->assignText(kComeBackLater);
    return cell;
  }
  const Content& content = row->content;
  const Dictionary* entries = content.shape == Shape::Dictionary
                                  ? content.dictionary(*myMetricValidator_)
                                  : elementOf(content, *myMetricValidator_, indexPath.section);
  // An absent store, or content that shrank since the counts were asked: the cell as fetched.
  if (entries == nullptr) return cell;
  if (const Dictionary::Entry* entry = elementAt(*entries, indexPath.row)) showEntry(*cell, *entry);
  return cell;
}

double SecondLevelViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return ui::TableViewAutomaticDimension;
}

double SecondLevelViewController::estimatedHeightForRowAtIndexPath(ui::TableView&,
                                                                   const ui::IndexPath&) {
  return ui::TableViewAutomaticDimension;
}

void SecondLevelViewController::viewDidLoad() {
  FieldsFirstTableViewController::viewDidLoad();
  stopRefresh();
  // The timer holds the screen only weakly, so it never keeps a popped screen alive.
  std::weak_ptr<ui::Object> self = weak_from_this();
  refreshTimer_ = platform::scheduleRepeatingTimer(std::chrono::milliseconds(5000), [self] {
    if (auto screen = self.lock()) static_cast<SecondLevelViewController&>(*screen).update();
  });
}

void SecondLevelViewController::update() {
  platform::mainQueue()->async([self = weak_from_this()] {
    auto screen = std::static_pointer_cast<SecondLevelViewController>(self.lock());
    if (!screen) return;
    if (const std::shared_ptr<ui::TableView>& table = screen->tableView()) table->reloadData();
  });
}

void SecondLevelViewController::didMoveToParentViewController(ui::ViewController* parent) {
  FieldsFirstTableViewController::didMoveToParentViewController(parent);
  if (parent == nullptr) stopRefresh();
}

void SecondLevelViewController::stopRefresh() {
  if (refreshTimer_) refreshTimer_->stop();
  refreshTimer_.reset();
}
