// The program's lines on standard output: the decoder's, the hub's, the screens' and the
// start-up's.
#pragma once

#include <string_view>

namespace metrics {

// Writes the line and a newline to standard output, whole, so that lines of several threads never
// mix. It does not flush: a terminal gets every line at once (stdio buffers it by line), and
// the program flushes redirected output when its main loop is idle.
void printLine(std::string_view line);

}  // namespace metrics
