#include "simulator/network.h"

#include <algorithm>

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

std::int32_t dB(std::int32_t tenths) noexcept {
  return tenths >= 0 ? tenths / 10 : -((9 - tenths) / 10);
}

namespace {

// Channels inside their band's range, bandwidths that band allows. Reselection prefers the
// wide carriers of band 3; band 20 and band 8 reach furthest.
constexpr Carrier kLteCarriers[] = {
    {3, 1300, 100, false, 7, 0},    {7, 3100, 100, false, 6, -20}, {20, 6300, 50, false, 3, 30},
    {1, 300, 75, false, 5, -10},    {8, 3625, 25, false, 2, 30},   {38, 37900, 100, true, 6, -20},
    {38, 38100, 100, true, 6, -20},
};
// Three carriers (aggregated in connected mode), a band-8 layer, a TDD hotspot with two carriers,
// and a rural site without band 3.
constexpr std::array<std::int8_t, 3> kLteSites[] = {
    {0, 2, 1}, {0, 2, 3}, {4, 0, 1}, {0, 2, 1}, {5, 6, -1}, {2, 3, -1},
};
constexpr Carrier kUmtsCarriers[] = {
    {1, 10713, 0, false, 3, 0}, {1, 10738, 0, false, 3, 0}, {8, 3011, 0, false, 2, 30}};
// Band I sites with both carriers can serve a phone on two at once (dual carrier).
constexpr std::array<std::int8_t, 3> kUmtsSites[] = {{0, 1, -1}, {2, 0, -1}, {1, 2, -1}};
// GSM band classes: 44 is E-GSM 900 (ARFCN 0 to 124), 47 is DCS 1800 (ARFCN 512 to 885); one
// broadcast carrier a site.
constexpr Carrier kGsmCarriers[] = {{44, 20, 0, false, 1, 30}, {44, 45, 0, false, 1, 30},
                                    {44, 88, 0, false, 1, 30}, {47, 520, 0, false, 1, 0},
                                    {47, 611, 0, false, 1, 0}, {47, 790, 0, false, 1, 0}};
constexpr std::array<std::int8_t, 3> kGsmSites[] = {{0, -1, -1}, {3, -1, -1}, {1, -1, -1},
                                                    {4, -1, -1}, {2, -1, -1}, {5, -1, -1}};

// The road: LTE most of the way, with three stretches where it fades. Just after the start it
// fades over a valley where UMTS takes over and, deeper in, only GSM is left (the drive meets
// every technology within its first two minutes); later comes a stretch of UMTS only, and one
// where LTE and UMTS fade together and GSM is left.
constexpr Coverage kLteCoverage[] = {
    {0, -1000},     {600, -1210},   {1500, -1240},  {2600, -1250},  {3400, -1220},  {3900, -1100},
    {4500, -930},   {6500, -880},   {9400, -900},   {10000, -1000}, {10500, -1200}, {10900, -1240},
    {12500, -1240}, {12900, -1100}, {13400, -920},  {16000, -880},  {19000, -930},  {19600, -1190},
    {19900, -1250}, {21000, -1250}, {21400, -1100}, {21900, -900},  {26000, -850},  {28500, -900},
};
constexpr Coverage kUmtsCoverage[] = {
    {0, -850},      {700, -840},    {1000, -950},   {1250, -1140}, {2800, -1130}, {3200, -960},
    {3600, -880},   {9800, -900},   {10400, -850},  {12800, -860}, {13400, -900}, {18900, -950},
    {19400, -1160}, {21200, -1140}, {21800, -1000}, {22400, -880},
};
constexpr Coverage kGsmCoverage[] = {
    {0, -780},     {1300, -700},  {2800, -690},  {3500, -780},  {10000, -800},
    {13000, -790}, {19200, -720}, {21200, -710}, {22200, -790},
};

std::int32_t coverageAt(std::span<const Coverage> points, std::int32_t metres) {
  const auto after =
      std::upper_bound(points.begin(), points.end(), metres,
                       [](std::int32_t m, const Coverage& point) { return m < point.metres; });
  const Coverage& from = after == points.begin() ? points.back() : *(after - 1);
  const Coverage& to = after == points.end() ? points.front() : *after;
  const std::int32_t length = (to.metres - from.metres + kRoadLength) % kRoadLength;
  const std::int32_t done = (metres - from.metres + kRoadLength) % kRoadLength;
  return from.level + (to.level - from.level) * done / std::max(length, 1);
}

std::int32_t distance(std::int32_t a, std::int32_t b) {
  const std::int32_t d = std::abs(a - b) % kRoadLength;
  return std::min(d, kRoadLength - d);
}

}  // namespace

const NetworkRules kLteRules{
    Technology::Lte, kLteCarriers, kLteSites, kLteCoverage, 1200, 120, -1300, -440, 504, 6,
    0x1A10,          6000};
const NetworkRules kUmtsRules{
    Technology::Umts, kUmtsCarriers, kUmtsSites, kUmtsCoverage, 1500, 80, -1160, -250, 512, 6,
    0x2B20,           8000};
const NetworkRules kGsmRules{
    Technology::Gsm, kGsmCarriers, kGsmSites, kGsmCoverage, 2000, 50, -1080, -480, 64, 6,
    0x3C30,          12000};

namespace {

// Every technology's rules, in the order of Technology.
constexpr const NetworkRules* kRules[kTechnologies] = {&kLteRules, &kUmtsRules, &kGsmRules};

}  // namespace

const NetworkRules& rulesOf(Technology t) noexcept { return *kRules[indexOf(t)]; }

Network::Network(Random& random) {
  for (const NetworkRules* rules : kRules) {
    std::vector<Cell>& cells = cells_[indexOf(rules->technology)];
    std::vector<bool> used(rules->codes);
    const auto freeCode = [&] {
      std::uint32_t code = random.below(rules->codes);
      while (used[code]) code = (code + 1) % rules->codes;
      used[code] = true;
      return code;
    };
    // Identities as the networks number them: an LTE cell is its eNodeB's ID and a sector, a
    // UMTS cell its RNC's ID and a cell number, a GSM cell a 16-bit cell identity.
    const std::uint32_t base = 0x100 + random.below(0x800);
    const auto sites = static_cast<std::uint32_t>(kRoadLength / rules->siteSpacing);
    for (std::uint32_t s = 0; s < sites; ++s) {
      const std::int32_t jitter = rules->siteSpacing / 6;
      const std::int32_t site = (static_cast<std::int32_t>(s) * rules->siteSpacing +
                                 (s == 0 ? 0 : random.between(-jitter, jitter)) + kRoadLength) %
                                kRoadLength;
      const auto kinds = static_cast<std::uint32_t>(rules->siteKinds.size());
      const std::array<std::int8_t, 3>& kind = rules->siteKinds[s == 0 ? 0 : random.below(kinds)];
      std::uint32_t sector = 0;
      for (const std::int8_t carrier : kind) {
        if (carrier < 0) continue;
        Cell cell;
        cell.carrier = static_cast<std::uint32_t>(carrier);
        cell.code = freeCode();
        ++sector;
        switch (rules->technology) {
          case Technology::Lte:
            cell.cellID = (base * 64 + s) << 8 | sector;
            break;
          case Technology::Umts:
            cell.cellID = (base + s / 8) << 16 | (s * 4 + sector);
            break;
          case Technology::Gsm:
            cell.cellID = (base * 16 + s * 10 + sector) & 0xFFFF;
            break;
        }
        const std::int32_t region = site / rules->areaLength;
        cell.area = rules->areaBase + static_cast<std::uint32_t>(region);
        cell.routingArea = 1 + static_cast<std::uint32_t>(site % rules->areaLength / 4000);
        cell.site = site;
        cell.shadow = random.between(-30, 30);
        cells.push_back(cell);
      }
    }
  }
}

void Network::measure(std::int32_t metres, Random& random) {
  for (const NetworkRules* rules : kRules) {
    const std::int32_t here = coverageAt(rules->coverage, metres);
    for (Cell& cell : cells_[indexOf(rules->technology)]) {
      cell.shadow = walk(cell.shadow - cell.shadow / 25, 4, -40, 40, random);
      const std::int32_t away = rules->falloff * distance(metres, cell.site) / 1000;
      cell.level = std::clamp(here + 30 - away + rules->carriers[cell.carrier].reach + cell.shadow,
                              rules->lowest - 300, rules->highest);
    }
  }
}

std::int32_t Network::ranked(Technology t, const Cell& cell) const noexcept {
  return cell.level + 10 * static_cast<std::int32_t>(carrierOf(t, cell).priority);
}

std::uint32_t Network::best(Technology t) const noexcept {
  const std::vector<Cell>& cells = cells_[indexOf(t)];
  const auto it = std::max_element(cells.begin(), cells.end(), [&](const Cell& a, const Cell& b) {
    return ranked(t, a) < ranked(t, b);
  });
  return static_cast<std::uint32_t>(it - cells.begin());
}

std::int32_t Network::bestLevel(Technology t) const noexcept {
  return cells_[indexOf(t)].empty() ? INT32_MIN / 2 : cell(t, best(t)).level;
}

std::vector<const Cell*> Network::measured(Technology t, const Cell* except) const {
  std::vector<const Cell*> out;
  for (const Cell& c : cells_[indexOf(t)]) {
    if (&c != except && c.level >= rulesOf(t).lowest) out.push_back(&c);
  }
  std::sort(out.begin(), out.end(),
            [](const Cell* a, const Cell* b) { return a->level > b->level; });
  if (out.size() > rulesOf(t).maxNeighbours) out.resize(rulesOf(t).maxNeighbours);
  return out;
}

std::vector<std::uint32_t> Network::cosited(Technology t, const Cell& cell) const {
  std::vector<std::uint32_t> out;
  const std::vector<Cell>& cells = cells_[indexOf(t)];
  for (std::uint32_t i = 0; i < cells.size(); ++i) {
    if (&cells[i] != &cell && cells[i].site == cell.site) out.push_back(i);
  }
  return out;
}

}  // namespace simulator
