// Compiled into the viewer's executable: starts the simulated modem when the application starts,
// so the viewer has a baseband to talk to on a machine without one.
#include "platform/application.h"
#include "simulator/simulator.h"

namespace {

const bool kAdded = [] {
  ui::addLaunchService([] {
    // Stopped when the process exits, before the service it observes could go.
    static simulator::Simulator modem(simulator::seedFromClock());
  });
  return true;
}();

}  // namespace
