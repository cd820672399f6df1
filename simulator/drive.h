// The state of the simulated drive: a phone moving through a small network of LTE, UMTS and GSM
// cells, ticking once a second. Levels are kept in tenths of a dB (dBm for signal levels) and
// only turned into the reported ranges when a report is built.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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
  template <typename T>
  const T& pick(std::span<const T> items) noexcept {
    return items[below(static_cast<std::uint32_t>(items.size()))];
  }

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

// Where cells of one technology can be: a carrier's band and channel and, for LTE, its
// bandwidth in resource blocks (one the band allows).
struct Carrier {
  std::uint32_t band;            // band number (LTE, UMTS) or its band-class value (GSM)
  std::uint32_t channel;         // downlink EARFCN, UARFCN or ARFCN
  std::uint32_t resourceBlocks;  // LTE only
  bool tdd;                      // LTE only
  std::uint32_t priority;        // for reselection, 0 (lowest) to 7
};

struct Cell {
  std::uint32_t carrier = 0;  // index into the technology's carriers
  std::uint32_t code = 0;     // physical cell ID, primary scrambling code or BSIC
  std::uint32_t cellID = 0;
  std::uint32_t area = 0;  // tracking or location area code
  std::int32_t level = 0;  // RSRP, RSCP or RxLev in tenths of a dBm
  std::int32_t slope = 0;  // a neighbour's change per tick, rising first
  std::int32_t risingTicks = 0;
};

struct LayerRules {
  std::span<const Carrier> carriers;
  std::uint32_t codes;          // how many physical identities there are
  std::uint32_t cellIDBits;     // width of the cell identity
  std::int32_t floor, ceiling;  // of the serving level, tenths of a dBm
  std::uint32_t maxNeighbours;
};

// One technology: the serving cell and the neighbours that come and go around it.
struct Layer {
  Cell serving;
  std::vector<Cell> neighbours;

  // One second of driving; true when the serving cell changed (a handover or reselection).
  bool tick(const LayerRules& rules, Random& random);
  Cell newCell(const LayerRules& rules, Random& random, std::int32_t level) const;
};

// A radio connection's state, as the RRC layer reports it.
struct Connection {
  std::int32_t state = 0;
  std::int32_t previous = 0;
  std::uint64_t sinceMs = 0;  // when `state` was entered
  std::uint32_t previousDurationMs = 0;
  std::int32_t cause = 0;  // of the latest change
};

// One state change a tick may take: from `from`, once the state has lasted `afterSeconds`, with
// `percent` chance, to `to`.
struct Transition {
  std::int32_t from;
  std::int32_t to;
  std::int32_t percent;
  std::int32_t cause;
  std::int32_t afterSeconds = 0;
};

struct SecondaryCarrier {
  std::uint32_t carrier;
  std::uint32_t pci;
  std::int32_t offset;  // its RSRP against the serving cell's, tenths of a dB
  bool activated;
};

// A trigger event the drive caused: a cell change or a connection set up or released.
struct Trigger {
  std::uint64_t timeMs;
  std::int64_t triggerID;
};

// The network the drive passes through.
extern const LayerRules kLteRules;
extern const LayerRules kUmtsRules;
extern const LayerRules kGsmRules;
inline constexpr std::uint32_t kMcc = 1, kMnc = 1, kMncDigits = 2;  // the test network 001 01

// Values of the record enumerations that the drive uses.
namespace lte_rrc {
inline constexpr std::int32_t kIdle = 1, kAttempt = 2, kConnected = 3, kEnding = 4;
}
namespace umts_rrc {
inline constexpr std::int32_t kIdle = 2, kUraPch = 4, kCellPch = 5, kCellFach = 6, kCellDch = 7;
}

struct Drive {
  Drive(std::uint64_t seed, std::uint64_t startMs);

  // Moves on in whole seconds until `timeMs`; never back.
  void advanceTo(std::uint64_t timeMs);

  bool lteConnected() const noexcept { return lteRrc.state == lte_rrc::kConnected; }
  bool umtsConnected() const noexcept {
    return umtsRrc.state == umts_rrc::kCellDch || umtsRrc.state == umts_rrc::kCellFach;
  }
  const Carrier& carrierOf(const LayerRules& rules, const Cell& cell) const noexcept {
    return rules.carriers[cell.carrier];
  }

  Random random;
  std::uint64_t clockMs;
  Layer lte, umts, gsm;
  Connection lteRrc, umtsRrc;
  std::vector<SecondaryCarrier> secondaryCarriers;  // while LTE is connected
  std::uint32_t mTmsi, tmsi, pTmsi;                 // reallocated on area updates
  std::int32_t emmProcedure = 1;                    // the latest EPS procedure (attach first)
  std::int32_t gmmProcedure = 1;                    // the latest GPRS procedure
  std::string imsi;                                 // 15 digits
  std::string iccid;                                // 20 digits
  std::vector<Trigger> triggers;                    // not yet sent, oldest first

 private:
  void tick();
  // On a free carrier of the primary's duplex mode, if there is one.
  void addSecondaryCarrier();
};

}  // namespace simulator
