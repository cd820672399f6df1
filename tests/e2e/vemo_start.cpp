// The viewer for the tests that look at one technology's screens: the same program as `vemo`
// (its front end and idle work are compiled in from viewer/), but its simulated drive starts
// where the test asks, so that those screens have data at once. The shipped viewer reads no
// command line; this one, built for the tests only, takes the start and a seed:
//
//     vemo_start lte|umts|gsm [seed]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/framework/application.h"
#include "simulator/simulator.h"

int main(int argc, char* argv[]) {
  const std::string_view name = argc > 1 ? argv[1] : "";
  std::optional<simulator::Technology> start;
  if (name == "lte") start = simulator::Technology::Lte;
  if (name == "umts") start = simulator::Technology::Umts;
  if (name == "gsm") start = simulator::Technology::Gsm;
  if (!start || argc > 3) {
    std::fprintf(stderr, "usage: vemo_start lte|umts|gsm [seed]\n");
    return 2;
  }
  const std::uint64_t seed =
      argc > 2 ? std::strtoull(argv[2], nullptr, 10) : simulator::seedFromClock();
  ui::addLaunchService([technology = *start, seed] {
    // As in the viewer: stopped when the process exits; the service it observes outlives it.
    static simulator::Simulator modem(seed, technology);
  });
  return ui::ApplicationMain(argc, argv, std::nullopt, "AppDelegate");
}
