// The network the simulated drive passes through: LTE, UMTS and GSM cells on sites along a road
// that comes back to where it began. Every cell has one carrier (band, channel, bandwidth), one
// code and one identity for the whole drive, and one level at any moment, whoever measures it:
// the serving technology and the others that see it as a neighbour read the same number.
// Levels are kept in tenths of a dB (of a dBm for signal levels) and only turned into the
// reported ranges when a report is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace simulator {

// splitmix64: small, fast and the same sequence on every platform and build.
class Random {
 public:
  explicit Random(std::uint64_t seed) noexcept : state_(seed) {}
  std::uint64_t next() noexcept;
  // Uniform in [lo, hi] (lo <= hi).
  std::int32_t between(std::int32_t lo, std::int32_t hi) noexcept;
  std::uint32_t below(std::uint32_t n) noexcept {  // [0, n), n > 0
    return static_cast<std::uint32_t>(next() % n);
  }
  bool percent(std::int32_t p) noexcept { return between(0, 99) < p; }

 private:
  std::uint64_t state_;
};

// A level moved by at most `step` either way, kept within [lo, hi].
std::int32_t walk(std::int32_t value, std::int32_t step, std::int32_t lo, std::int32_t hi,
                  Random& random) noexcept;

// How a level in tenths of a dB becomes the number a measurement report carries:
// floor((tenths + offset) / divisor), clamped to the range the standards give.
struct Scale {
  std::int32_t offset;
  std::int32_t divisor;
  std::int32_t lo;
  std::int32_t hi;
};
inline constexpr Scale kRsrpScale{1400, 10, 0, 97};   // -140 dBm + n
inline constexpr Scale kRsrqScale{195, 5, 0, 34};     // -19.5 dB + n/2
inline constexpr Scale kRscpScale{1160, 10, -5, 91};  // -116 dBm + n
inline constexpr Scale kEcnoScale{245, 5, 0, 49};     // -24.5 dB + n/2
inline constexpr Scale kRxlevScale{1100, 10, 0, 63};  // -110 dBm + n
inline constexpr Scale kSinrScale{0, 5, -20, 60};     // n/2 dB
std::int32_t reported(const Scale& scale, std::int32_t tenths) noexcept;
// The same, for the unsigned fields; the scale's range must not go below 0.
std::uint32_t reportedU(const Scale& scale, std::int32_t tenths) noexcept;
// Whole dB (dBm), rounded toward minus infinity.
std::int32_t dB(std::int32_t tenths) noexcept;

enum class Technology : std::uint8_t { Lte, Umts, Gsm };
inline constexpr std::size_t kTechnologies = 3;
constexpr std::size_t indexOf(Technology t) noexcept { return static_cast<std::size_t>(t); }

// One carrier a technology's cells can be on.
struct Carrier {
  std::uint32_t band;            // band number (LTE, UMTS) or its band-class value (GSM)
  std::uint32_t channel;         // downlink EARFCN, UARFCN or ARFCN
  std::uint32_t resourceBlocks;  // LTE only: the bandwidth, one the band allows
  bool tdd;                      // LTE only
  std::uint32_t priority;        // for reselection, 0 (lowest) to 7
  std::int32_t reach;            // tenths of a dB: lower frequencies carry further
};

// The level a technology's best cell gives at a point of the road, before the cells' own
// differences: `level` at `metres`, straight lines between the points, round the loop.
struct Coverage {
  std::int32_t metres;
  std::int32_t level;
};

// One technology's network.
struct NetworkRules {
  Technology technology;
  std::span<const Carrier> carriers;
  // What a site carries: indices into `carriers`, -1 for none. The first kind is the one of
  // the site where the drive starts.
  std::span<const std::array<std::int8_t, 3>> siteKinds;
  std::span<const Coverage> coverage;
  std::int32_t siteSpacing;  // metres between sites
  std::int32_t falloff;      // tenths of a dB per kilometre away from a cell's site
  std::int32_t lowest;       // the weakest level it measures, tenths of a dBm
  std::int32_t highest;      // the strongest, tenths of a dBm
  std::uint32_t codes;       // physical cell IDs, scrambling codes or BSICs there are
  std::uint32_t maxNeighbours;
  std::uint32_t areaBase;   // tracking or location area codes count up from here
  std::int32_t areaLength;  // metres of road per area
};

inline constexpr std::int32_t kRoadLength = 30'000;  // metres round the loop

extern const NetworkRules kLteRules;
extern const NetworkRules kUmtsRules;
extern const NetworkRules kGsmRules;
const NetworkRules& rulesOf(Technology t) noexcept;

struct Cell {
  std::uint32_t carrier = 0;  // index into its technology's carriers
  std::uint32_t code = 0;     // physical cell ID, primary scrambling code or BSIC
  std::uint32_t cellID = 0;
  std::uint32_t area = 0;         // tracking or location area code
  std::uint32_t routingArea = 0;  // UMTS and GSM
  std::int32_t site = 0;          // metres along the road
  std::int32_t shadow = 0;        // slow fading, tenths of a dB
  std::int32_t level = 0;         // here and now, tenths of a dBm
};

class Network {
 public:
  explicit Network(Random& random);

  std::span<const Cell> cells(Technology t) const noexcept { return cells_[indexOf(t)]; }
  const Cell& cell(Technology t, std::uint32_t index) const noexcept {
    return cells_[indexOf(t)][index];
  }
  const Carrier& carrierOf(Technology t, const Cell& cell) const noexcept {
    return rulesOf(t).carriers[cell.carrier];
  }

  // Every cell's level at `metres`; the slow fading moves on by one second.
  void measure(std::int32_t metres, Random& random);

  // How a phone ranks a cell of `t`: its level, its carrier's priority counted a dB a step.
  std::int32_t ranked(Technology t, const Cell& cell) const noexcept;
  // The cell of `t` that a phone there would choose: the best ranked.
  std::uint32_t best(Technology t) const noexcept;
  // Its level, or far below anything measured when there is no cell of `t` at all.
  std::int32_t bestLevel(Technology t) const noexcept;
  // The cells of `t` it measures, strongest first, at most the technology's neighbour count,
  // without `except` (the serving cell) when given.
  std::vector<const Cell*> measured(Technology t, const Cell* except = nullptr) const;
  // The other cells on the site of `cell`.
  std::vector<std::uint32_t> cosited(Technology t, const Cell& cell) const;

 private:
  std::array<std::vector<Cell>, kTechnologies> cells_;
};

}  // namespace simulator
