/*
 * Sends log lines to an installed sink or else to standard error. One mutex guards the sink, the
 * writing of a line and the remembered state of standard error. The sink runs with that mutex
 * held, so it must not log or replace the sink itself.
 */
#include "platform/services/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& sinkSlot() {
  static LogSink sink;
  return sink;
}

// True when standard error is the null device or not open.
bool standardErrorDiscards() {
  struct stat err {};
  if (::fstat(STDERR_FILENO, &err) != 0) return true;
  struct stat null {};
  // Device numbers are compared, not paths, so the null device is recognised however it was
  // opened.
  return S_ISCHR(err.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         err.st_rdev == null.st_rdev;
}

std::string vformat(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and leaves `args` for the second
  // pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // The extra byte takes the terminator and is then dropped: "abc" needs 4 bytes and ends with
  // size 3.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}
}  // namespace

void log(std::string_view line) {
  std::lock_guard lock(sinkMutex());
  if (sinkSlot()) {
    sinkSlot()(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

bool logIsKept() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point checkedAt;  // guarded by sinkMutex
  static bool discards = false;
  std::lock_guard lock(sinkMutex());
  if (sinkSlot()) return true;
  const Clock::time_point now = Clock::now();
  // A default time point means never checked.
  if (checkedAt == Clock::time_point() || now - checkedAt >= std::chrono::seconds(1)) {
    discards = standardErrorDiscards();
    checkedAt = now;
  }
  return !discards;
}

void logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = vformat(format, args);
  va_end(args);
  log(line);
}

std::string formatf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vformat(format, args);
  va_end(args);
  return out;
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  std::swap(sinkSlot(), sink);
  return sink;
}

}  // namespace platform
