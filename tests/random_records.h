// Random records of any type, written field by field from the record's own table: the valid
// reports of the soak and the hub fuzzer's seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

#include "platform/services/value.h"
#include "records/wire_codable.h"

struct RecordShape {
  double fieldChance = 0.75;  // each field is present with this chance
  std::size_t minElements = 0;
  std::size_t maxElements = 3;  // per list of records or packed list
  // When set, one list of the top-level record has exactly this many elements.
  std::optional<std::size_t> hugeList = std::nullopt;
  // When set, the top-level "timestamp" is present with this value.
  std::optional<std::uint64_t> timestamp = std::nullopt;
};

// Every field present, every list with one element: a report that replaces all that its ID
// writes.
inline constexpr RecordShape kFullRecord{.fieldChance = 1.0, .minElements = 1, .maxElements = 1};

// The bytes of a random record of `type`, as its `writeTo` writes them. Values mix small
// numbers, the extremes of each field kind, enumeration values with and without a name, and
// short bytes and text.
platform::Bytes randomRecordBytes(const RecordDescriptor& type, std::mt19937_64& rng,
                                  const RecordShape& shape = {});
