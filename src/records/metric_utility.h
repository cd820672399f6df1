// The table of known metric tags, consulted for field numbers a record does not declare.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct RecordDescriptor;

struct MetricTagEntry {
  std::uint32_t tag;            // low 16 bits of a metric ID 0x3C0000 + tag
  std::string_view recordName;  // kept as listed; never read
};

class KBBMetricUtility {
 public:
  KBBMetricUtility() = delete;

  // True when `tag` is a known metric tag, after logging "valid metricId tag". The record type
  // is not consulted.
  static bool isValidMetricIdTag(std::uint32_t tag, const RecordDescriptor& recordType);

  // The 31 entries in the order they were built; built once, on first use, thread-safe.
  static std::span<const MetricTagEntry> validMetricIdTags();
};
