/*
 * Turns the text of a configuration into a list of metric IDs with their report periods, one pair
 * per line, '#' starting a comment. Each line is cut, trimmed, split and checked in turn, and the
 * first bad line ends the parse with a numbered message and no configuration. The built-in default
 * text goes through the same parser.
 */
#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/services/log.h"
#include "simulator/generator.h"
#include "simulator/reports.h"

namespace simulator {
namespace {

constexpr std::size_t kMaxConfigurationBytes = 64 * 1024;
constexpr std::uint64_t kMinPeriodMs = 100, kMaxPeriodMs = 3'600'000;

// '\r' counts as blank, so text with CRLF line ends parses like any other.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The whole of `s` has to be the number: "12x" stops at 'x' and fails, as do an empty string and a
// value that overflows T.
template <typename T>
bool parseWhole(std::string_view s, T& out, int base) {
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool parseMetricID(std::string_view s, std::int64_t& id) {
  // std::from_chars does not accept a "0x" prefix, so it is cut off first.
  if (s.starts_with("0x") || s.starts_with("0X")) return parseWhole(s.substr(2), id, 16);
  return parseWhole(s, id, 10);
}

bool parsePeriod(std::string_view s, std::uint32_t& periodMs) {
  std::uint64_t unit = 0;
  // "ms" has to be tried before "s", because it ends with 's' too.
  if (s.ends_with("ms")) {
    unit = 1;
    s.remove_suffix(2);
  } else if (s.ends_with("s")) {
    unit = 1000;
    s.remove_suffix(1);
  }
  std::uint64_t count = 0;
  // Bounding the count before multiplying keeps the product from wrapping. "2s" gives 2 * 1000 =
  // 2000 ms; "3601s" passes here but fails the range check below.
  if (unit == 0 || !parseWhole(s, count, 10) || count > kMaxPeriodMs) return false;
  const std::uint64_t ms = count * unit;
  if (ms < kMinPeriodMs || ms > kMaxPeriodMs) return false;
  periodMs = static_cast<std::uint32_t>(ms);
  return true;
}

// A token as a message may quote it: short and printable.
std::string quoted(std::string_view token) {
  std::string out(token.substr(0, 24));
  // Bytes from 0x80 up are replaced whether char is signed (they are below 0x20) or unsigned (they
  // are above 0x7E).
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
  return "\"" + out + (token.size() > 24 ? "...\"" : "\"");
}

ParsedConfiguration failed(std::size_t line, const std::string& what) {
  return {std::nullopt, platform::formatf("line %zu: %s", line, what.c_str())};
}

}  // namespace

ParsedConfiguration parseConfiguration(std::string_view text) {
  if (text.size() > kMaxConfigurationBytes) {
    return {std::nullopt, "larger than 64 KiB: not a configuration"};
  }
  Configuration configuration;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    // Without a newline find() returns npos, and min() makes the rest of the text the last line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    const std::size_t gap = std::min(line.find_first_of(kBlanks), line.size());
    const std::string_view idText = line.substr(0, gap);
    const std::string_view periodText = trimmed(line.substr(gap));
    if (periodText.empty() || periodText.find_first_of(kBlanks) != std::string_view::npos) {
      return failed(lineNumber, "expected a metric ID and a period");
    }
    Configuration::Entry entry{};
    if (!parseMetricID(idText, entry.metricID)) {
      return failed(lineNumber, quoted(idText) + " is not a metric ID");
    }
    const std::string hex =
        platform::formatf("0x%llX", static_cast<unsigned long long>(entry.metricID));
    if (reportKind(entry.metricID) == nullptr) {
      return failed(lineNumber, "metric ID " + hex + " is not one the modem reports");
    }
    if (std::any_of(configuration.entries.begin(), configuration.entries.end(),
                    [&](const auto& e) { return e.metricID == entry.metricID; })) {
      return failed(lineNumber, "metric ID " + hex + " is listed twice");
    }
    if (!parsePeriod(periodText, entry.periodMs)) {
      return failed(lineNumber,
                    quoted(periodText) + " is not a period from 100ms to 3600s, such as 2s");
    }
    configuration.entries.push_back(entry);
  }
  if (configuration.entries.empty()) return {std::nullopt, "no metric IDs listed"};
  return {std::move(configuration), {}};
}

const Configuration& defaultConfiguration() {
  // Parsed once, on the first call. A default text that failed to parse would give a configuration
  // without entries.
  static const Configuration configuration =
      parseConfiguration(defaultConfigurationText()).configuration.value_or(Configuration{});
  return configuration;
}

}  // namespace simulator
