// The simulated drive: a phone on the road through the network, ticking once a second. One
// technology serves it at a time, LTE most of the way; where LTE fades it falls back to UMTS
// and further to GSM, and it comes back: by reselection when idle, by handover or redirection
// when connected. The others are only measured, as neighbours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/network.h"

namespace simulator {

// Values of the record enumerations that the drive uses.
namespace lte_rrc {
inline constexpr std::int32_t kNull = 0, kIdle = 1, kAttempt = 2, kConnected = 3, kEnding = 4,
                              kOutbound = 5, kInbound = 6;
}
namespace umts_rrc {
inline constexpr std::int32_t kInactive = 1, kIdle = 2, kUraPch = 4, kCellPch = 5, kCellFach = 6,
                              kCellDch = 7;
}
namespace gsm_mode {  // the serving cell's state; 0 while GSM does not serve
inline constexpr std::int32_t kOff = 0, kDedicated = 1, kIdle = 2;
}

// A radio connection's state, as the technology's RRC layer reports it.
struct Connection {
  std::int32_t state = 0;
  std::int32_t previous = 0;
  std::uint64_t sinceMs = 0;  // when `state` was entered
  std::uint32_t previousDurationMs = 0;
  std::int32_t cause = 0;          // LTE: of the latest change; UMTS: of the establishment
  std::int32_t releaseCause = -1;  // UMTS: of the latest release, -1 when it has set up since

  // Enters `to` at `atMs`, which must be later than the current state's start.
  void change(std::int32_t to, std::uint64_t atMs);
};

// A secondary carrier of an LTE connection: a cell on the serving cell's site.
struct SecondaryCarrier {
  std::uint32_t cell;  // index into the LTE cells
  bool activated;
};

// A trigger event the drive caused: a cell change, a connection set up or released, an area
// update.
struct Trigger {
  std::uint64_t timeMs;
  std::int64_t triggerID;
};

inline constexpr std::uint32_t kMcc = 1, kMnc = 1, kMncDigits = 2;  // the test network 001 01
// The periodic tracking area update timer the network gives: the drive updates when it runs out.
inline constexpr std::uint32_t kT3412S = 3240;

struct Drive {
  // Starts on `start`: LTE at the beginning of the road, in a data session with secondary
  // carriers; UMTS in a session on the stretch it covers alone; GSM idle where only GSM is left,
  // a call coming within seconds.
  Drive(std::uint64_t seed, std::uint64_t startMs, Technology start = Technology::Lte);

  // Moves on in whole seconds until `timeMs`; never back.
  void advanceTo(std::uint64_t timeMs);

  bool serves(Technology t) const noexcept { return serving == t; }
  const Cell& servingCell() const noexcept { return network.cell(serving, camped); }
  const Cell& cellOf(Technology t, std::uint32_t index) const noexcept {
    return network.cell(t, index);
  }
  const Carrier& carrierOf(Technology t, const Cell& cell) const noexcept {
    return network.carrierOf(t, cell);
  }
  Connection& rrcOf(Technology t) noexcept { return rrc[indexOf(t)]; }
  const Connection& rrcOf(Technology t) const noexcept { return rrc[indexOf(t)]; }
  // Connected in the serving technology: LTE RRC connected, UMTS in CELL_FACH or CELL_DCH,
  // GSM dedicated.
  bool connected() const noexcept;
  bool lteConnected() const noexcept { return serves(Technology::Lte) && connected(); }
  bool umtsDedicated() const noexcept {
    return rrcOf(Technology::Umts).state == umts_rrc::kCellDch;
  }
  bool gsmDedicated() const noexcept {
    return rrcOf(Technology::Gsm).state == gsm_mode::kDedicated;
  }
  // The neighbours the serving technology measures of `t`: the other cells of its own, every
  // cell of the others.
  std::vector<const Cell*> neighbours(Technology t) const {
    return network.measured(t, serves(t) ? &servingCell() : nullptr);
  }

  Random random;
  Network network;
  std::uint64_t clockMs;
  std::int32_t metres;  // along the road
  std::int32_t speed;   // metres a second

  Technology serving;
  std::uint32_t camped;  // the serving cell, an index into the serving technology's cells
  Connection rrc[kTechnologies];
  std::vector<SecondaryCarrier> secondaryCarriers;  // while LTE is connected

  // The user: a session (data, a call) under way until `sessionEndsMs`, the next one at
  // `nextSessionMs`. An area update to make needs a connection, which its signalling then holds
  // until `signallingEndsMs`.
  std::uint64_t sessionEndsMs = 0;
  std::uint64_t nextSessionMs = 0;
  bool terminating = false;  // the session was started by the network (paging)
  bool updatePending = false;
  std::uint64_t signallingEndsMs = 0;
  std::uint64_t lastActivityMs = 0;  // of data, for the inactivity timers

  // Mobility management: the areas registered and the identities they gave.
  std::vector<std::uint32_t> trackingAreas;  // of the latest tracking area update
  std::uint32_t locationArea = 0, routingArea = 0;
  std::uint64_t lastTauMs = 0;
  std::uint32_t mTmsi, tmsi, pTmsi;
  std::int32_t emmProcedure = 1;  // the latest EPS procedure (attach first)
  std::int32_t gmmProcedure = 1;  // the latest GPRS procedure
  std::string imsi;               // 15 digits
  std::string iccid;              // 20 digits
  std::vector<Trigger> triggers;  // not yet sent, oldest first

 private:
  std::uint64_t openingEndsMs_;  // the first minutes go at an even speed
  std::uint64_t arrivedMs_;      // when the serving technology last changed

  bool sessionActive() const noexcept { return clockMs < sessionEndsMs; }
  bool wantsConnection() const noexcept {
    return sessionActive() || updatePending || clockMs < signallingEndsMs;
  }
  // Connected now: a pending area update goes out on the connection.
  void signal();
  void trigger(std::int64_t id);
  void tick();
  void user();
  void move();
  // Within the serving technology: to a stronger cell. Between technologies: away from a fading
  // one, and back to LTE as soon as it is good again.
  void mobility();
  void changeCell(std::uint32_t cell);
  enum class How { Reselection, Handover, Redirection };
  void moveTo(Technology to, How how);
  // Tracking, routing and location area updates where the serving cell calls for one.
  void register_(bool fromOtherTechnology);
  void stepLte();
  void stepUmts();
  void stepGsm();
  void stepCarriers();
  void addSecondaryCarrier();
};

}  // namespace simulator
