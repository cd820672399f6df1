#include "simulator/drive.h"

#include <algorithm>
#include <utility>

namespace simulator {

std::uint64_t Random::next() noexcept {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::int32_t Random::between(std::int32_t lo, std::int32_t hi) noexcept {
  const auto span = static_cast<std::uint64_t>(std::int64_t{hi} - lo) + 1;
  return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(next() % span));
}

std::int32_t walk(std::int32_t value, std::int32_t step, std::int32_t lo, std::int32_t hi,
                  Random& random) noexcept {
  return std::clamp(value + random.between(-step, step), lo, hi);
}

std::int32_t reported(const Scale& scale, std::int32_t tenths) noexcept {
  const std::int32_t shifted = tenths + scale.offset;
  std::int32_t quotient = shifted / scale.divisor;
  if (shifted % scale.divisor != 0 && shifted < 0) --quotient;  // toward minus infinity
  return std::clamp(quotient, scale.lo, scale.hi);
}

std::uint32_t reportedU(const Scale& scale, std::int32_t tenths) noexcept {
  return static_cast<std::uint32_t>(std::max(reported(scale, tenths), 0));
}

namespace {

// Channels inside their band's range, bandwidths that band allows.
constexpr Carrier kLteCarriers[] = {
    {3, 1300, 100, false, 6},  {7, 3100, 100, false, 5}, {20, 6300, 50, false, 4},
    {1, 300, 75, false, 5},    {8, 3625, 25, false, 3},  {38, 38000, 100, true, 4},
    {40, 39150, 100, true, 4},
};
constexpr Carrier kUmtsCarriers[] = {
    {1, 10713, 0, false, 3}, {1, 10738, 0, false, 3}, {8, 3011, 0, false, 2}};
// GSM band classes: 44 is E-GSM 900 (ARFCN 0 to 124), 47 is DCS 1800 (ARFCN 512 to 885).
constexpr Carrier kGsmCarriers[] = {{44, 20, 0, false, 1},  {44, 45, 0, false, 1},
                                    {44, 88, 0, false, 1},  {47, 520, 0, false, 1},
                                    {47, 611, 0, false, 1}, {47, 790, 0, false, 1}};

// The RRC state changes of one tick, tried in order; a cause of -1 keeps the latest one. A data
// session lasts a while, so that its reports (transmit power, carriers) are seen.
constexpr Transition kLteTransitions[] = {
    {lte_rrc::kIdle, lte_rrc::kAttempt, 5, 4},  // mobile-originated data
    {lte_rrc::kIdle, lte_rrc::kAttempt, 3, 2},  // mobile-terminated access
    {lte_rrc::kAttempt, lte_rrc::kConnected, 80, -1},
    {lte_rrc::kAttempt, lte_rrc::kIdle, 5, 22},          // no response from the cell
    {lte_rrc::kConnected, lte_rrc::kEnding, 4, 15, 15},  // released, other cause
    {lte_rrc::kEnding, lte_rrc::kIdle, 90, -1},
};
constexpr Transition kUmtsTransitions[] = {
    {umts_rrc::kIdle, umts_rrc::kCellFach, 4, 2},  // originating interactive call
    {umts_rrc::kIdle, umts_rrc::kCellFach, 2, 8},  // terminating background call
    {umts_rrc::kCellFach, umts_rrc::kCellDch, 40, -1},
    {umts_rrc::kCellDch, umts_rrc::kCellFach, 5, -1, 15},
    {umts_rrc::kCellFach, umts_rrc::kCellPch, 10, 3, 5},  // inactivity
    {umts_rrc::kCellPch, umts_rrc::kUraPch, 5, -1},
    {umts_rrc::kCellPch, umts_rrc::kCellFach, 5, 8},
    {umts_rrc::kCellPch, umts_rrc::kIdle, 8, 4},  // normal release
    {umts_rrc::kUraPch, umts_rrc::kIdle, 10, 4},
};

// Trigger IDs: 0x7F0000 plus the tag of the metric that tells what changed.
constexpr std::int64_t kLteCellTrigger = 0x7F40C2;
constexpr std::int64_t kUmtsCellTrigger = 0x7F300C;
constexpr std::int64_t kLteRrcTrigger = 0x7F4E04;
constexpr std::size_t kMaxPendingTriggers = 16;
// Ticks the drive runs before its first report, so neighbours are already about.
constexpr int kWarmUpTicks = 30;
// A longer gap between two reports is not driven through second by second.
constexpr std::uint64_t kMaxDrivenGapMs = 600'000;

constexpr std::int32_t kEmmTau = 4, kEmmPeriodicTau = 6;
constexpr std::int32_t kGmmRoutingAreaUpdate = 2, kGmmNone = 10;

bool step(Connection& c, std::span<const Transition> table, std::uint64_t nowMs, Random& random) {
  for (const Transition& t : table) {
    if (t.from != c.state ||
        nowMs < c.sinceMs + 1000u * static_cast<std::uint64_t>(t.afterSeconds) ||
        !random.percent(t.percent)) {
      continue;
    }
    c.previous = c.state;
    c.previousDurationMs = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(nowMs - std::min(nowMs, c.sinceMs), UINT32_MAX));
    c.state = t.to;
    c.sinceMs = nowMs;
    if (t.cause >= 0) c.cause = t.cause;
    return true;
  }
  return false;
}

std::string digits(Random& random, std::string prefix, std::size_t length) {
  while (prefix.size() < length) prefix.push_back(static_cast<char>('0' + random.below(10)));
  return prefix;
}

}  // namespace

const LayerRules kLteRules{kLteCarriers, 504, 28, -1250, -650, 6};
const LayerRules kUmtsRules{kUmtsCarriers, 512, 28, -1150, -550, 4};
const LayerRules kGsmRules{kGsmCarriers, 64, 16, -1050, -500, 6};

Cell Layer::newCell(const LayerRules& rules, Random& random, std::int32_t level) const {
  Cell cell;
  cell.carrier = random.below(static_cast<std::uint32_t>(rules.carriers.size()));
  cell.code = (serving.code + 1 + random.below(rules.codes - 1)) % rules.codes;
  cell.cellID = random.below(1u << rules.cellIDBits);
  // Most neighbours share the serving cell's area; crossing into the next one needs an update.
  cell.area = random.percent(75) ? serving.area : serving.area % 0xFFFE + 1;
  cell.level = level;
  cell.slope = random.between(4, 15);
  cell.risingTicks = random.between(8, 30);
  return cell;
}

bool Layer::tick(const LayerRules& rules, Random& random) {
  // A random walk pulled gently toward the middle of the range: handovers, which always pick a
  // stronger cell, would otherwise push the level to the top.
  const std::int32_t middle = (rules.floor + rules.ceiling) / 2;
  serving.level =
      walk(serving.level + (middle - serving.level) / 30, 15, rules.floor, rules.ceiling, random);
  for (Cell& n : neighbours) {
    n.level = std::clamp(n.level + n.slope + random.between(-5, 5), rules.floor - 100,
                         rules.ceiling + 50);
    if (n.risingTicks > 0) {
      --n.risingTicks;
    } else if (n.slope >= 0) {
      n.slope = -random.between(5, 20);  // passed it: falling behind
    }
  }
  std::erase_if(neighbours, [&](const Cell& n) {
    return n.slope < 0 && (n.level < rules.floor - 50 || n.level < serving.level - 250);
  });
  // A new neighbour now and then, soon when few are about: a drive is rarely without any.
  const std::int32_t appearPercent = neighbours.size() < 2 ? 60 : 8;
  if (neighbours.size() < rules.maxNeighbours && random.percent(appearPercent)) {
    neighbours.push_back(newCell(rules, random, serving.level - random.between(80, 200)));
  }
  // Hand over to a neighbour 3 dB above the serving cell; the old one falls behind.
  const auto best =
      std::max_element(neighbours.begin(), neighbours.end(),
                       [](const Cell& a, const Cell& b) { return a.level < b.level; });
  if (best == neighbours.end() || best->level < serving.level + 30) return false;
  Cell previous = serving;
  previous.slope = -random.between(5, 15);
  previous.risingTicks = 0;
  serving = *best;
  serving.slope = 0;
  *best = previous;
  return true;
}

Drive::Drive(std::uint64_t seed, std::uint64_t startMs)
    : random(seed),
      clockMs(startMs),
      mTmsi(static_cast<std::uint32_t>(random.next())),
      tmsi(static_cast<std::uint32_t>(random.next())),
      pTmsi(static_cast<std::uint32_t>(random.next()) | 0xC0000000u) {
  imsi = digits(random, "00101", 15);
  iccid = digits(random, "8900101", 20);
  for (auto [layer, rules] :
       {std::pair{&lte, &kLteRules}, {&umts, &kUmtsRules}, {&gsm, &kGsmRules}}) {
    layer->serving = layer->newCell(*rules, random, (rules->floor + rules->ceiling) / 2);
    layer->serving.area = 1 + random.below(0xFFF0);
    layer->serving.slope = 0;
    for (int i = 0; i < kWarmUpTicks; ++i) layer->tick(*rules, random);
    while (layer->neighbours.size() < 2) {
      layer->neighbours.push_back(
          layer->newCell(*rules, random, layer->serving.level - random.between(50, 150)));
    }
  }
  // The drive starts in a data session, so the connected-mode screens have something to show.
  lteRrc = {lte_rrc::kConnected, lte_rrc::kAttempt, startMs, 0, 4};
  umtsRrc = {umts_rrc::kCellDch, umts_rrc::kCellFach, startMs, 0, 2};
  addSecondaryCarrier();
  addSecondaryCarrier();
}

void Drive::addSecondaryCarrier() {
  const Carrier& primary = carrierOf(kLteRules, lte.serving);
  std::vector<std::uint32_t> free;
  for (std::uint32_t i = 0; i < kLteRules.carriers.size(); ++i) {
    const bool used = i == lte.serving.carrier ||
                      std::any_of(secondaryCarriers.begin(), secondaryCarriers.end(),
                                  [i](const SecondaryCarrier& s) { return s.carrier == i; });
    if (!used && kLteRules.carriers[i].tdd == primary.tdd) free.push_back(i);
  }
  if (free.empty()) return;
  secondaryCarriers.push_back({random.pick(std::span<const std::uint32_t>(free)),
                               random.below(kLteRules.codes), random.between(-100, 20),
                               random.percent(80)});
}

void Drive::advanceTo(std::uint64_t timeMs) {
  if (timeMs > clockMs + kMaxDrivenGapMs) clockMs = timeMs - kMaxDrivenGapMs;
  while (clockMs + 1000 <= timeMs) {
    clockMs += 1000;
    tick();
  }
}

void Drive::tick() {
  const auto trigger = [this](std::int64_t id) {
    if (triggers.size() == kMaxPendingTriggers) triggers.erase(triggers.begin());
    triggers.push_back({clockMs, id});
  };

  const std::uint32_t lteArea = lte.serving.area;
  if (lte.tick(kLteRules, random)) {
    secondaryCarriers.clear();  // the target cell configures its own
    if (lteConnected()) addSecondaryCarrier();
    trigger(kLteCellTrigger);
  }
  if (lte.serving.area != lteArea) {
    emmProcedure = kEmmTau;
    mTmsi = static_cast<std::uint32_t>(random.next());
  } else if (random.percent(1)) {
    emmProcedure = kEmmPeriodicTau;
  }

  const std::uint32_t umtsArea = umts.serving.area;
  if (umts.tick(kUmtsRules, random)) trigger(kUmtsCellTrigger);
  if (umts.serving.area != umtsArea) {
    gmmProcedure = kGmmRoutingAreaUpdate;
    tmsi = static_cast<std::uint32_t>(random.next());
    pTmsi = static_cast<std::uint32_t>(random.next()) | 0xC0000000u;
  } else if (random.percent(2)) {
    gmmProcedure = kGmmNone;
  }
  gsm.tick(kGsmRules, random);

  if (step(lteRrc, kLteTransitions, clockMs, random) &&
      (lteRrc.state == lte_rrc::kConnected || lteRrc.state == lte_rrc::kIdle)) {
    trigger(kLteRrcTrigger);
  }
  step(umtsRrc, kUmtsTransitions, clockMs, random);

  // Secondary carriers come and go while connected, on carriers of the same duplex mode.
  if (!lteConnected()) {
    secondaryCarriers.clear();
    return;
  }
  if (secondaryCarriers.size() < 2 && random.percent(12)) {
    addSecondaryCarrier();
  } else if (!secondaryCarriers.empty() && random.percent(6)) {
    secondaryCarriers.erase(secondaryCarriers.begin() +
                            random.below(static_cast<std::uint32_t>(secondaryCarriers.size())));
  }
  for (SecondaryCarrier& s : secondaryCarriers) {
    if (random.percent(10)) s.activated = !s.activated;
    s.offset = walk(s.offset, 10, -150, 30, random);
  }
}

}  // namespace simulator
