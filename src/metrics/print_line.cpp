/*
 * Holds stdout's recursive lock across text and newline, so both stay together.
 */
#include "metrics/print_line.h"

#include <cstdio>

namespace metrics {

void printLine(std::string_view line) {
  ::flockfile(stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  ::funlockfile(stdout);
}

}  // namespace metrics
