// The navigation tables of the drill-down: the groups of the launch screen and the items of each
// group, in display order.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct VemoViewItems {
  // Fills both tables; nothing changes them afterwards.
  VemoViewItems();

  std::vector<std::string> launchViewItemNames;
  std::map<std::string, std::vector<std::string>, std::less<>> firstLevelViewItems;
};

// The launch screen's tables: one for the process, made on first use (safe against concurrent
// first use) and never destroyed.
const VemoViewItems& launchViewItems();
