/*
 * Simulates a phone driven round a closed road, in steps of one second, and keeps the radio state,
 * identities and triggers that result. Each step moves the phone, measures the cells, runs the
 * user's sessions, lets the phone change cell or technology, and then steps the connection of the
 * technology now serving. Connection changes are stamped with the simulated clock, and the timers
 * compare against those stamps. Random choices come from one seeded generator, so adding, removing
 * or reordering a draw changes the rest of the drive.
 */
#include "simulator/drive.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace simulator {
namespace {

// Trigger IDs: 0x7F0000 plus the tag of the metric that tells what changed.
constexpr std::int64_t kCellTrigger[kTechnologies] = {0x7F40C2, 0x7F300C, 0x7F2E0C};
constexpr std::int64_t kLteRrcTrigger = 0x7F4E04;
constexpr std::int64_t kUmtsRrcTrigger = 0x7FD112;
constexpr std::int64_t kEmmTrigger = 0x7FD50C, kGmmTrigger = 0x7FD50B, kMmTrigger = 0x7FD50A;
// When this many wait, a new trigger pushes out the oldest.
constexpr std::size_t kMaxPendingTriggers = 16;
// A longer gap between two reports is not driven through second by second.
constexpr std::uint64_t kMaxDrivenGapMs = 600'000;

// The drive begins on the motorway at an even 108 km/h, so that its first minutes always pass
// the stretches the road was laid out with; then the speed wanders between 22 and 108 km/h.
constexpr std::uint64_t kOpeningMs = 180'000;
// Metres per second, which is also metres per step: 30 m/s is 108 km/h, and the opening covers 180
// * 30 = 5400 m.
constexpr std::int32_t kOpeningSpeed = 30;
// Where each start technology begins on the road (metres): LTE half a minute before the valley
// where it fades, UMTS and GSM where they serve alone.
constexpr std::int32_t kStartMetres[kTechnologies] = {kRoadLength - 600, 10700, 1300};

// Thresholds of the mobility between technologies, tenths of a dBm. Falling back needs the
// serving level well below what coming back to LTE needs, so the phone does not go to and fro.
constexpr std::int32_t kLteHandoverBelow = -1140, kUmtsHandoverAbove = -1020;
// A redirection accepts a weaker UMTS cell than a handover does, but waits until LTE is weaker
// too: below -118.0 dBm instead of -114.0.
constexpr std::int32_t kLteRedirectBelow = -1180, kUmtsRedirectAbove = -1080;
constexpr std::int32_t kLteReselectBelow = -1220, kUmtsReselectAbove = -1050;
constexpr std::int32_t kUmtsToGsmBelow = -1050, kGsmHandoverAbove = -950;
constexpr std::int32_t kUmtsReselectGsmBelow = -1060, kGsmReselectAbove = -980;
constexpr std::int32_t kGsmAbove = -1000;
constexpr std::int32_t kLteReturnAbove = -1100, kUmtsReturnAbove = -980;
constexpr std::int32_t kHysteresis = 30;                // within a technology
constexpr std::int32_t kSecondaryCarrierAbove = -1150;  // added
// The 3 dB between adding and releasing keeps a carrier near the limit from being added and
// dropped in turn.
constexpr std::int32_t kSecondaryCarrierBelow = -1180;  // released

// Causes, as the record enumerations number them.
namespace lte_cause {
constexpr std::int32_t kMtAccess = 2, kMoSignalling = 3, kMoData = 4, kIratReselection = 10,
                       kReleaseOther = 15, kMobilityFromEutran = 20, kMobilityToEutran = 21,
                       kNoResponse = 22;
}
namespace umts_cause {
constexpr std::int32_t kOriginatingInteractive = 2, kTerminatingBackground = 8,
                       kInterRatReselection = 10, kRegistration = 12;
constexpr std::int32_t kReleaseNormal = 4;
}  // namespace umts_cause
constexpr std::int32_t kEmmCombinedTau = 5, kEmmPeriodicTau = 6;
constexpr std::int32_t kGmmCombinedRau = 3;

// Indexed by indexOf(), so in the same order as the other per-technology tables: LTE, UMTS, GSM.
constexpr std::int32_t kOffState[kTechnologies] = {lte_rrc::kNull, umts_rrc::kInactive,
                                                   gsm_mode::kOff};

// Enters each of `phases` (a state and how long it lasted) in turn, so that the last ends at
// `nowMs`, and then `final`.
void through(Connection& c, std::initializer_list<std::pair<std::int32_t, std::int32_t>> phases,
             std::int32_t final, std::uint64_t nowMs) {
  // The first loop only sums the durations back from `nowMs` to find where the first phase starts.
  // With one phase of 100 ms and `nowMs` 5000, that phase is entered at 4900 and `final` at 5000,
  // which leaves the phase as the previous state with a duration of 100 ms.
  std::uint64_t at = nowMs;
  for (const auto& phase : phases) at -= static_cast<std::uint64_t>(phase.second);
  for (const auto& phase : phases) {
    c.change(phase.first, at);
    at += static_cast<std::uint64_t>(phase.second);
  }
  c.change(final, nowMs);
}

// `length` counts the prefix; a prefix that is already long enough comes back unchanged.
std::string digits(Random& random, std::string prefix, std::size_t length) {
  while (prefix.size() < length) prefix.push_back(static_cast<char>('0' + random.below(10)));
  return prefix;
}

// The area that follows `area` along the road, with the last followed by the first. With five
// areas from base 100, 103 gives 104, and 104 gives (4 + 1) % 5 = 0, so 100.
std::uint32_t nextArea(const NetworkRules& rules, std::uint32_t area) {
  const auto areas = static_cast<std::uint32_t>(kRoadLength / rules.areaLength);
  return rules.areaBase + (area - rules.areaBase + 1) % areas;
}

}  // namespace

// Causes are left as they are, so callers set them after the change. The duration has to be taken
// before `sinceMs` is overwritten. An `atMs` before `sinceMs` counts as no time instead of
// wrapping round, and the clamp then records it as 1 ms.
void Connection::change(std::int32_t to, std::uint64_t atMs) {
  previous = state;
  previousDurationMs = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(atMs - std::min(atMs, sinceMs), 1, UINT32_MAX));
  state = to;
  sinceMs = atMs;
}

Drive::Drive(std::uint64_t seed, std::uint64_t startMs, Technology start)
    : random(seed),
      network(random),
      clockMs(startMs),
      metres(kStartMetres[indexOf(start)]),
      speed(kOpeningSpeed),
      serving(start),
      camped(0),
      mTmsi(static_cast<std::uint32_t>(random.next())),
      tmsi(static_cast<std::uint32_t>(random.next())),
      pTmsi(static_cast<std::uint32_t>(random.next()) | 0xC0000000u),
      openingEndsMs_(startMs + kOpeningMs),
      arrivedMs_(startMs - 30'000) {
  imsi = digits(random, "00101", 15);
  iccid = digits(random, "8900101", 20);
  // Cells can be ranked only once they have been measured, so `camped` holds a placeholder until
  // the next line.
  network.measure(metres, random);
  camped = network.best(start);
  // Before the start the phone was elsewhere: every technology left a while ago.
  for (std::size_t t = 0; t < kTechnologies; ++t) {
    rrc[t] = {kOffState[t], kOffState[t], startMs - 600'000, 600'000, 0, -1};
  }
  Connection& own = rrcOf(start);
  switch (start) {
    case Technology::Lte:  // a download with secondary carriers, long enough to reach GSM
      own = {lte_rrc::kConnected,
             lte_rrc::kAttempt,
             startMs - static_cast<std::uint64_t>(random.between(3000, 6000)),
             static_cast<std::uint32_t>(random.between(40, 140)),
             lte_cause::kMoData,
             -1};
      // At the opening speed, 85 to 95 seconds carry the session over 2550 to 2850 m of road.
      sessionEndsMs = startMs + static_cast<std::uint64_t>(random.between(85, 95)) * 1000;
      break;
    case Technology::Umts:
      own = {umts_rrc::kCellDch,
             umts_rrc::kCellFach,
             startMs - 4000,
             1500,
             umts_cause::kOriginatingInteractive,
             -1};
      sessionEndsMs = startMs + static_cast<std::uint64_t>(random.between(60, 90)) * 1000;
      break;
    case Technology::Gsm:
      own = {gsm_mode::kIdle, gsm_mode::kOff, startMs - 20'000, 20'000, 0, -1};
      // No session runs at the start here; user() begins the first one five to eight seconds in.
      nextSessionMs = startMs + static_cast<std::uint64_t>(random.between(5, 8)) * 1000;
      break;
  }
  // The phone looks as if it had come from LTE 30 seconds ago, in step with `arrivedMs_`.
  if (start != Technology::Lte) {
    rrcOf(Technology::Lte) = {lte_rrc::kNull,
                              lte_rrc::kOutbound,
                              startMs - 30'000,
                              static_cast<std::uint32_t>(random.between(80, 200)),
                              lte_cause::kIratReselection,
                              -1};
  }
  if (sessionEndsMs != 0) lastActivityMs = startMs;
  // Registered where the phone is: its tracking area, and the location area of the cells of
  // UMTS (or GSM, where it starts) around it.
  const Cell& lte = network.cell(Technology::Lte, network.best(Technology::Lte));
  trackingAreas = {lte.area, nextArea(kLteRules, lte.area)};
  const Technology legacy = start == Technology::Gsm ? Technology::Gsm : Technology::Umts;
  const Cell& area = network.cell(legacy, network.best(legacy));
  locationArea = area.area;
  routingArea = area.routingArea;
  // The furthest step back from `startMs`, up to 1,800,000 ms. The arithmetic is unsigned, so
  // `startMs` must be at least that large.
  lastTauMs = startMs - static_cast<std::uint64_t>(random.between(0, 1800)) * 1000;
  // Two calls give two different carriers, as cells already in use are passed over; fewer are
  // added where the site has no more to offer.
  if (start == Technology::Lte) {
    addSecondaryCarrier();
    addSecondaryCarrier();
  }
}

// Whether signalling can go out at once. The UMTS paging states count as not connected, since the
// phone first has to go to CELL_FACH.
bool Drive::connected() const noexcept {
  const std::int32_t state = rrcOf(serving).state;
  switch (serving) {
    case Technology::Lte:
      return state == lte_rrc::kConnected;
    case Technology::Umts:
      return state == umts_rrc::kCellFach || state == umts_rrc::kCellDch;
    case Technology::Gsm:
      return state == gsm_mode::kDedicated;
  }
  return false;
}

// Runs whole seconds only and leaves the rest for the next call: from 10,000 to 12,500 it ticks at
// 11,000 and 12,000. After a gap of over ten minutes the clock jumps to ten minutes before
// `timeMs`, without moving the phone for the time skipped. A time at or before the clock does
// nothing.
void Drive::advanceTo(std::uint64_t timeMs) {
  if (timeMs > clockMs + kMaxDrivenGapMs) clockMs = timeMs - kMaxDrivenGapMs;
  while (clockMs + 1000 <= timeMs) {
    clockMs += 1000;
    tick();
  }
}

void Drive::trigger(std::int64_t id) {
  if (triggers.size() == kMaxPendingTriggers) triggers.erase(triggers.begin());
  triggers.push_back({clockMs, id});
}

// The order matters: levels must belong to the new position, mobility() must see whether a session
// has just begun, and the connection step must run for the technology chosen this second. Carriers
// come last because they depend on the LTE state that this leaves.
void Drive::tick() {
  move();
  network.measure(metres, random);
  user();
  mobility();
  switch (serving) {
    case Technology::Lte:
      stepLte();
      break;
    case Technology::Umts:
      stepUmts();
      break;
    case Technology::Gsm:
      stepGsm();
      break;
  }
  stepCarriers();
}

void Drive::move() {
  // Pulls the speed towards 18 m/s (about 65 km/h) by a sixth of the difference. At 30 that is -2;
  // from 13 to 23 the integer division gives 0 and the speed wanders freely.
  if (clockMs >= openingEndsMs_) speed = walk(speed + (18 - speed) / 6, 2, 6, 30, random);
  metres = (metres + speed) % kRoadLength;
}

// A `sessionEndsMs` of 0 means that no session runs. The next one is put at least 20 seconds after
// the end of the last, so one call never both ends and begins a session. `lastActivityMs` feeds
// the inactivity timers of stepLte() and stepUmts().
void Drive::user() {
  if (sessionEndsMs != 0 && clockMs >= sessionEndsMs) {
    sessionEndsMs = 0;
    nextSessionMs = clockMs + static_cast<std::uint64_t>(random.between(20, 120)) * 1000;
  }
  if (sessionEndsMs == 0 && clockMs >= nextSessionMs) {
    sessionEndsMs = clockMs + static_cast<std::uint64_t>(random.between(10, 60)) * 1000;
    // Kept for the whole session: it selects the cause when a connection is set up or handed over
    // later.
    terminating = random.percent(20);
  }
  if (sessionActive()) lastActivityMs = clockMs;
}

// Makes at most one move per step, as each move returns. The comparisons are ordered by
// preference.
void Drive::mobility() {
  // A stronger cell of its own first: falling back is for where there is none.
  const std::uint32_t best = network.best(serving);
  if (best != camped && network.ranked(serving, network.cell(serving, best)) >=
                            network.ranked(serving, servingCell()) + kHysteresis) {
    return changeCell(best);
  }
  const std::int32_t level = servingCell().level;
  const std::int32_t state = rrcOf(serving).state;
  const std::int32_t umts = network.bestLevel(Technology::Umts);
  const std::int32_t gsm = network.bestLevel(Technology::Gsm);
  const std::int32_t lte = network.bestLevel(Technology::Lte);
  switch (serving) {
    case Technology::Lte:
      if (state == lte_rrc::kConnected) {
        // UMTS is tried before GSM. With LTE at -119.0 dBm and UMTS at -105.0, the handover fails
        // because UMTS is not above -102.0, but the redirection goes through because it is above
        // -108.0.
        if (level < kLteHandoverBelow && umts > kUmtsHandoverAbove) {
          return moveTo(Technology::Umts, How::Handover);
        }
        if (level < kLteRedirectBelow && umts > kUmtsRedirectAbove) {
          return moveTo(Technology::Umts, How::Redirection);
        }
        if (level < kLteRedirectBelow && gsm > kGsmAbove) {
          return moveTo(Technology::Gsm, How::Redirection);
        }
      } else if (level < kLteReselectBelow) {
        if (umts > kUmtsReselectAbove) return moveTo(Technology::Umts, How::Reselection);
        if (gsm > kGsmAbove) return moveTo(Technology::Gsm, How::Reselection);
      }
      break;
    case Technology::Umts:
      // A phone in CELL_DCH can only be handed to GSM, and one in CELL_FACH stays on UMTS. The
      // return to LTE waits for idle or a paging state, and then ignores how strong UMTS is.
      if (state == umts_rrc::kCellDch) {
        if (level < kUmtsToGsmBelow && gsm > kGsmHandoverAbove) {
          return moveTo(Technology::Gsm, How::Handover);
        }
      } else if (state != umts_rrc::kCellFach) {
        if (lte > kLteReturnAbove) return moveTo(Technology::Lte, How::Reselection);
        if (level < kUmtsReselectGsmBelow && gsm > kGsmReselectAbove) {
          return moveTo(Technology::Gsm, How::Reselection);
        }
      }
      break;
    case Technology::Gsm:
      // In dedicated mode the phone stays on GSM until stepGsm() returns it to idle.
      if (state == gsm_mode::kIdle) {
        if (lte > kLteReturnAbove) return moveTo(Technology::Lte, How::Reselection);
        if (umts > kUmtsReturnAbove) return moveTo(Technology::Umts, How::Reselection);
      }
      break;
  }
}

// `camped` is set first because the secondary carriers and the registration are worked out from
// the new serving cell.
void Drive::changeCell(std::uint32_t cell) {
  camped = cell;
  trigger(kCellTrigger[indexOf(serving)]);
  if (serving == Technology::Lte) {
    secondaryCarriers.clear();  // the target cell configures its own
    if (lteConnected()) addSecondaryCarrier();
  }
  Connection& c = rrcOf(serving);
  if (serving == Technology::Umts && c.state == umts_rrc::kCellPch) {
    // Moving on in CELL_PCH: the network lets the phone follow its registration area instead.
    c.change(umts_rrc::kUraPch, clockMs);
    trigger(kUmtsRrcTrigger);
  }
  register_(false);
}

// Closes the connection of the old technology, then enters the new one. `from` is bound before
// `serving` changes, and register_() comes last because it reads the new cell and state. Brief
// states such as an outbound move are dated back from now, so that both sides change over at the
// same moment.
void Drive::moveTo(Technology to, How how) {
  const std::uint64_t now = clockMs;
  Connection& from = rrcOf(serving);
  switch (serving) {
    case Technology::Lte:
      if (how == How::Handover) {
        through(from, {{lte_rrc::kOutbound, random.between(40, 120)}}, lte_rrc::kNull, now);
        from.cause = lte_cause::kMobilityFromEutran;
      } else if (how == How::Redirection) {  // released, told where to go
        through(from, {{lte_rrc::kEnding, random.between(15, 50)}}, lte_rrc::kNull, now);
        from.cause = lte_cause::kIratReselection;
      } else {
        through(from, {{lte_rrc::kOutbound, random.between(80, 250)}}, lte_rrc::kNull, now);
        from.cause = lte_cause::kIratReselection;
      }
      secondaryCarriers.clear();
      trigger(kLteRrcTrigger);
      break;
    case Technology::Umts:
      from.change(umts_rrc::kInactive, now);
      trigger(kUmtsRrcTrigger);
      break;
    case Technology::Gsm:
      from.change(gsm_mode::kOff, now);
      break;
  }
  serving = to;
  camped = network.best(to);
  arrivedMs_ = now;
  trigger(kCellTrigger[indexOf(to)]);
  Connection& into = rrcOf(to);
  switch (to) {
    case Technology::Lte:  // only ever by reselection
      through(into, {{lte_rrc::kInbound, random.between(100, 250)}}, lte_rrc::kIdle, now);
      into.cause = lte_cause::kMobilityToEutran;
      trigger(kLteRrcTrigger);
      break;
    case Technology::Umts:
      if (how == How::Handover) {
        into.change(umts_rrc::kCellDch, now);
        into.cause =
            terminating ? umts_cause::kTerminatingBackground : umts_cause::kOriginatingInteractive;
        into.releaseCause = -1;
      } else {
        // Left idle even when a session runs; stepUmts() sets up the connection from the next
        // second on.
        into.change(umts_rrc::kIdle, now);
      }
      trigger(kUmtsRrcTrigger);
      break;
    case Technology::Gsm:
      into.change(how == How::Handover ? gsm_mode::kDedicated : gsm_mode::kIdle, now);
      break;
  }
  register_(true);
}

// Starts the exchange for a waiting update and does nothing without one, so it can be called at
// each connection setup. The maximum keeps a new exchange from cutting short one that still runs.
void Drive::signal() {
  if (!updatePending) return;
  updatePending = false;
  signallingEndsMs =
      std::max(signallingEndsMs, clockMs + static_cast<std::uint64_t>(random.between(1500, 2500)));
}

// Decides whether the serving cell calls for an area update. Arriving from another technology
// always does; otherwise the area must be new. While connected the update goes out at once, else
// `updatePending` keeps it until a connection is set up.
void Drive::register_(bool fromOtherTechnology) {
  const Cell& cell = servingCell();
  if (serving == Technology::Lte) {
    // The list holds the current area and the next one along the road, so entering the second is
    // silent. With {7, 8}, reaching 8 changes nothing, and reaching 9 replaces the list with {9,
    // 10}.
    const bool newArea =
        std::find(trackingAreas.begin(), trackingAreas.end(), cell.area) == trackingAreas.end();
    if (!fromOtherTechnology && !newArea) return;
    emmProcedure = kEmmCombinedTau;
    lastTauMs = clockMs;
    if (newArea) {
      trackingAreas = {cell.area, nextArea(kLteRules, cell.area)};
      mTmsi = static_cast<std::uint32_t>(random.next());  // a new GUTI with the new list
    }
    updatePending = true;
    if (connected()) signal();
    trigger(kEmmTrigger);
    return;
  }
  const bool newLocationArea = cell.area != locationArea;
  // A new location area makes the routing area new too, even if its number is the same.
  const bool newRoutingArea = newLocationArea || cell.routingArea != routingArea;
  if (!fromOtherTechnology && !newRoutingArea) return;
  gmmProcedure = kGmmCombinedRau;
  if (newLocationArea) {
    locationArea = cell.area;
    tmsi = static_cast<std::uint32_t>(random.next());
    trigger(kMmTrigger);
  }
  if (newRoutingArea) {
    routingArea = cell.routingArea;
    pTmsi = static_cast<std::uint32_t>(random.next()) | 0xC0000000u;
  }
  // GSM sends the update by packet access, without leaving idle mode.
  updatePending = serving == Technology::Umts;
  if (connected()) signal();
  trigger(kGmmTrigger);
}

void Drive::stepLte() {
  Connection& c = rrcOf(Technology::Lte);
  // mobility() ran earlier in the same step; a state that it has just entered stays for at least
  // one step.
  if (c.sinceMs >= clockMs) return;  // entered this second
  // Checked in idle only: if the time runs out during a connection, the update waits for the
  // return to idle. Any tracking area update restarts the count.
  if (c.state == lte_rrc::kIdle && clockMs >= lastTauMs + std::uint64_t{kT3412S} * 1000) {
    emmProcedure = kEmmPeriodicTau;
    lastTauMs = clockMs;
    updatePending = true;
    trigger(kEmmTrigger);
  }
  // Camped for a moment at least (system information first) before setting up.
  if (c.state == lte_rrc::kIdle && wantsConnection() && clockMs >= c.sinceMs + 2000) {
    if (random.percent(2)) {  // the cell did not answer; tried again next second
      through(c, {{lte_rrc::kAttempt, random.between(400, 1000)}}, lte_rrc::kIdle, clockMs);
      c.cause = lte_cause::kNoResponse;
    } else {
      through(c, {{lte_rrc::kAttempt, random.between(35, 140)}}, lte_rrc::kConnected, clockMs);
      c.cause = !sessionActive() ? lte_cause::kMoSignalling
                : terminating    ? lte_cause::kMtAccess
                                 : lte_cause::kMoData;
      signal();
    }
    trigger(kLteRrcTrigger);
  } else if (c.state == lte_rrc::kConnected && !wantsConnection() &&
             clockMs >= lastActivityMs + 10'000) {  // the inactivity timer
    through(c, {{lte_rrc::kEnding, random.between(15, 60)}}, lte_rrc::kIdle, clockMs);
    c.cause = lte_cause::kReleaseOther;
    trigger(kLteRrcTrigger);
  }
}

// Moves at most one state per step. When a session ends and nothing else happens, the phone goes
// to CELL_FACH after 5 seconds, to CELL_PCH 8 seconds later and to idle after 45 more, 58 seconds
// in all.
void Drive::stepUmts() {
  Connection& c = rrcOf(Technology::Umts);
  if (c.sinceMs >= clockMs) return;
  const bool session = sessionActive();
  const std::uint64_t lasted = clockMs - c.sinceMs;
  const std::int32_t before = c.state;
  switch (c.state) {
    case umts_rrc::kIdle:
      if (wantsConnection()) {
        c.change(umts_rrc::kCellFach, clockMs);
        // A session outranks the registration causes. Without one, the first five seconds after
        // arriving count as a reselection from another technology.
        c.cause = session                        ? (terminating ? umts_cause::kTerminatingBackground
                                                                : umts_cause::kOriginatingInteractive)
                  : clockMs <= arrivedMs_ + 5000 ? umts_cause::kInterRatReselection
                                                 : umts_cause::kRegistration;
        c.releaseCause = -1;
        signal();
      }
      break;
    case umts_rrc::kCellFach:
      if (session && lasted >= 1000) {
        c.change(umts_rrc::kCellDch, clockMs);
      } else if (!wantsConnection() && c.previous == umts_rrc::kIdle && !session) {
        c.change(umts_rrc::kIdle, clockMs);  // an area update only
        c.releaseCause = umts_cause::kReleaseNormal;
      } else if (!wantsConnection() && lasted >= 8000) {
        c.change(umts_rrc::kCellPch, clockMs);
      }
      break;
    case umts_rrc::kCellDch:
      if (!session && clockMs >= lastActivityMs + 5000) c.change(umts_rrc::kCellFach, clockMs);
      break;
    case umts_rrc::kCellPch:
    case umts_rrc::kUraPch:
      if (wantsConnection()) {
        c.change(umts_rrc::kCellFach, clockMs);  // a cell update
        signal();
      } else if (lasted >= 45'000) {
        c.change(umts_rrc::kIdle, clockMs);
        c.releaseCause = umts_cause::kReleaseNormal;
      }
      break;
  }
  // One trigger covers all the branches above, and a step without a change reports nothing.
  if (c.state != before) trigger(kUmtsRrcTrigger);
}

void Drive::stepGsm() {
  Connection& c = rrcOf(Technology::Gsm);
  if (c.sinceMs >= clockMs) return;
  const bool session = sessionActive();
  if (c.state == gsm_mode::kIdle && session) {
    c.change(gsm_mode::kDedicated, clockMs);
  } else if (c.state == gsm_mode::kDedicated && !session) {
    c.change(gsm_mode::kIdle, clockMs);
  } else {
    return;
  }
  // GSM mode changes share the trigger of a cell change; the return above keeps quiet steps from
  // reaching it.
  trigger(kCellTrigger[indexOf(Technology::Gsm)]);
}

// Picks at random among the cells on the serving cell's site that are not in use, have the same
// duplex mode and reach -115.0 dBm. Without such a cell nothing is added, so callers need not
// check first.
void Drive::addSecondaryCarrier() {
  const Cell& primary = servingCell();
  const bool tdd = carrierOf(Technology::Lte, primary).tdd;
  std::vector<std::uint32_t> free;
  for (std::uint32_t i : network.cosited(Technology::Lte, primary)) {
    const Cell& cell = network.cell(Technology::Lte, i);
    const bool used = std::any_of(secondaryCarriers.begin(), secondaryCarriers.end(),
                                  [i](const SecondaryCarrier& s) { return s.cell == i; });
    if (!used && carrierOf(Technology::Lte, cell).tdd == tdd &&
        cell.level >= kSecondaryCarrierAbove) {
      free.push_back(i);
    }
  }
  if (free.empty()) return;
  secondaryCarriers.push_back(
      {free[random.below(static_cast<std::uint32_t>(free.size()))], random.percent(80)});
}

void Drive::stepCarriers() {
  // Secondary carriers come and go while connected: released when they fade, added on the
  // serving cell's site.
  if (!lteConnected()) {
    secondaryCarriers.clear();
    return;
  }
  // Faded carriers go first, which can free a place for the addition below in the same step.
  std::erase_if(secondaryCarriers, [this](const SecondaryCarrier& s) {
    return network.cell(Technology::Lte, s.cell).level < kSecondaryCarrierBelow;
  });
  // Addition is tried from two seconds after the connection began, with a chance of 15 percent per
  // second. A random removal is considered only in a step that adds none.
  if (secondaryCarriers.size() < 2 && clockMs >= rrcOf(Technology::Lte).sinceMs + 2000 &&
      random.percent(15)) {
    addSecondaryCarrier();
  } else if (!secondaryCarriers.empty() && random.percent(3)) {
    secondaryCarriers.erase(secondaryCarriers.begin() +
                            random.below(static_cast<std::uint32_t>(secondaryCarriers.size())));
  }
  for (SecondaryCarrier& s : secondaryCarriers) {
    // Each carrier switches between activated and deactivated on its own, on average about every
    // twelve seconds, and stays configured either way.
    if (random.percent(8)) s.activated = !s.activated;
  }
}

}  // namespace simulator
