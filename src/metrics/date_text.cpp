#include "metrics/date_text.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/services/log.h"

namespace metrics {

namespace {

// The seconds from 1970 of 0001-01-01 and 10000-01-01 (proleptic Gregorian, UTC), widened by
// two days so that every zone's local year 1 to 9999 passes; the year is checked after.
constexpr double kFirstShowableSecond = -62135596800.0 - 2 * 86400.0;
constexpr double kPastLastShowableSecond = 253402300800.0 + 2 * 86400.0;

// The short zone name: the zone's abbreviation, or "GMT+5:30" style where the zone has only a
// numeric one (such as "+0530").
std::string shortZoneName(const std::tm& local) {
  char name[64];
  if (std::strftime(name, sizeof name, "%Z", &local) > 0 && name[0] != '+' && name[0] != '-') {
    return name;
  }
  char offset[16];
  if (std::strftime(offset, sizeof offset, "%z", &local) != 5) return "GMT";
  const int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
  const int minutes = (offset[3] - '0') * 10 + (offset[4] - '0');
  if (hours == 0 && minutes == 0) return "GMT";
  return minutes == 0 ? platform::formatf("GMT%c%d", offset[0], hours)
                      : platform::formatf("GMT%c%d:%02d", offset[0], hours, minutes);
}

using Clock = std::chrono::steady_clock;

// A number that changes whenever the local zone may have changed. The zone is read again
// (`tzset`, which looks at the zone file) when TZ is not what it was at the last read, or when a
// second has passed since then; in between, `localtime_r` keeps using the zone as last read.
std::uint64_t currentZone() {
  struct Zone {
    std::uint64_t generation = 0;
    Clock::time_point readAt;
    std::optional<std::string> tz;
  };
  thread_local Zone zone;
  const char* tz = std::getenv("TZ");
  const bool tzChanged =
      (tz != nullptr) != zone.tz.has_value() || (tz != nullptr && *zone.tz != tz);
  const Clock::time_point now = Clock::now();
  if (zone.generation == 0 || tzChanged || now - zone.readAt >= std::chrono::seconds(1)) {
    ::tzset();
    zone.readAt = now;
    zone.tz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    ++zone.generation;
  }
  return zone.generation;
}

char* twoDigits(char* out, int value) {
  *out++ = static_cast<char>('0' + value / 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

platform::Text dateText(double epochtime) {
  // Whole seconds, toward the earlier one, as a date formatter shows them.
  const double seconds = std::floor(epochtime / 1000.0);
  if (!(seconds >= kFirstShowableSecond && seconds < kPastLastShowableSecond)) {
    return platform::Text::literal(kUnshowableDateText);
  }
  const auto when = static_cast<std::time_t>(seconds);
  // Events of one second in one zone share their text.
  struct Last {
    std::uint64_t zone = 0;
    std::time_t when = 0;
    platform::Text text;
  };
  thread_local Last last;
  const std::uint64_t zone = currentZone();
  if (last.zone == zone && last.when == when) return last.text;

  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) {
    return platform::Text::literal(kUnshowableDateText);
  }
  const int year = local.tm_year + 1900;
  if (year < 1 || year > 9999) return platform::Text::literal(kUnshowableDateText);
  // "yyyy-MM-dd HH:mm:ss zzz"
  char buffer[96];
  char* p = twoDigits(twoDigits(buffer, year / 100), year % 100);
  *p++ = '-';
  p = twoDigits(p, local.tm_mon + 1);
  *p++ = '-';
  p = twoDigits(p, local.tm_mday);
  *p++ = ' ';
  p = twoDigits(p, local.tm_hour);
  *p++ = ':';
  p = twoDigits(p, local.tm_min);
  *p++ = ':';
  p = twoDigits(p, local.tm_sec);
  *p++ = ' ';
  std::string text(buffer, p);
  text += shortZoneName(local);
  last = {zone, when, platform::Text(text)};
  return last.text;
}

}  // namespace metrics
