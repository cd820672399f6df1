// The platform log: one line per call. Tests may route it elsewhere to read what was logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes `line` to the platform log (standard error unless a sink is installed).
void log(std::string_view line);

// False when a line logged now would go nowhere: no sink is installed and standard error is
// /dev/null (or closed). Callers whose lines are costly to build ask first. A change of standard
// error is seen within a second.
bool logIsKept();

// printf-style formatting of one log line.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats like printf into a string.
std::string formatf(const char* format, ...) __attribute__((format(printf, 1, 2)));

using LogSink = std::function<void(std::string_view)>;

// Installs a sink for every later log line (an empty sink restores standard error) and answers
// the one it replaced. Thread-safe.
LogSink setLogSink(LogSink sink);

}  // namespace platform
