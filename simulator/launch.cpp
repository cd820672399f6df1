// Compiled into the viewer's executable: starts the simulated modem when the application starts,
// so the viewer has a baseband to talk to on a machine without one.
#include "platform/framework/application.h"
#include "simulator/simulator.h"

namespace {

const bool kAdded = [] {
  ui::addLaunchService([] {
    // Stopped (its thread joined) when the process exits; the service it observes is never
    // destroyed, so it is there until the end.
    static simulator::Simulator modem(simulator::seedFromClock());
  });
  return true;
}();

}  // namespace
