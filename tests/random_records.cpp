/*
 * Builds random wire bytes for a record type by walking its field descriptors and drawing values
 * from the caller's generator. A first pass writes fields straight to a `WireWriter`, recursing
 * into nested records. The result is then decoded into a real record and encoded again, and only
 * that second encoding is returned. Every draw advances the one shared engine, so adding, removing
 * or reordering draws changes the output for a given seed.
 */
#include "random_records.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/wire.h"

namespace {

class RecordWriter {
 public:
  RecordWriter(std::mt19937_64& rng, const RecordShape& shape) : rng_(rng), shape_(shape) {}

  void writeRecord(const RecordDescriptor& type, WireWriter& w, bool topLevel) {
    // Stays null below the top level or when no huge list is requested, and then matches no field
    // in the loop. The match is by address, so the loop must iterate by reference.
    const FieldDescriptor* huge = topLevel && shape_.hugeList ? pickList(type) : nullptr;
    for (const FieldDescriptor& field : type.fields) {
      // A requested timestamp is written regardless of `fieldChance`; without one, the field takes
      // its chance like the others.
      const bool isTimestamp = topLevel && field.number == 1 && field.key == "timestamp";
      if (isTimestamp && shape_.timestamp) {
        w.writeUInt64(*shape_.timestamp, field.number);
      } else if (&field == huge) {
        writeField(field, w, *shape_.hugeList);
      } else if (chance(shape_.fieldChance)) {
        // The count is drawn even for kinds that ignore it.
        writeField(field, w, elementCount());
      }
    }
  }

 private:
  // Bounds recursion for types that contain themselves: records are written up to eight levels
  // below the top one, and deeper ones are left out.
  static constexpr std::size_t kMaxDepth = 8;

  void writeField(const FieldDescriptor& field, WireWriter& w, std::size_t elements) {
    const std::uint32_t n = field.number;
    switch (field.kind) {
      case FieldKind::UInt64:
        w.writeUInt64(pick<std::uint64_t>({0, 1, below(1u << 16), bits(), ~std::uint64_t{0}}), n);
        break;
      case FieldKind::UInt32:
        w.writeUInt32(uint32(), n);
        break;
      case FieldKind::SInt32:
        w.writeSInt32(sint32(), n);
        break;
      case FieldKind::Bool:
        w.writeBool(chance(0.5), n);
        break;
      case FieldKind::Enum:
        w.writeInt32(enumValue(*field.enumType), n);
        break;
      case FieldKind::Bytes:
        w.writeBytes(platform::Bytes(randomText(0, 255)), n);
        break;
      case FieldKind::Text:
        w.writeText(platform::Text(randomText(' ', '~')), n);
        break;
      case FieldKind::Record:
        writeNested(*field.recordType, n, w);
        break;
      case FieldKind::Records:
        // Each element is a separate nested record under the same field number, so zero elements
        // write nothing.
        for (std::size_t i = 0; i < elements; ++i) writeNested(*field.recordType, n, w);
        break;
      case FieldKind::PackedUInt32:
      case FieldKind::PackedSInt32: {
        if (elements == 0) break;  // as `writeTo` does: an empty packed list is not written
        WireWriter::Mark mark;
        w.openPackedBlock(mark, n);
        for (std::size_t i = 0; i < elements; ++i) {
          if (field.kind == FieldKind::PackedUInt32) {
            // Elements carry no key of their own; the block opened above holds the field number
            // once for the whole list.
            w.writeUInt32(uint32(), WireWriter::kNoKey);
          } else {
            w.writeSInt32(sint32(), WireWriter::kNoKey);
          }
        }
        w.closePackedBlock(mark);
        break;
      }
    }
  }

  void writeNested(const RecordDescriptor& type, std::uint32_t number, WireWriter& w) {
    if (depth_ == kMaxDepth) return;
    ++depth_;
    w.writeNested(number, [&](WireWriter& inner) { writeRecord(type, inner, false); });
    --depth_;
  }

  // One of the top-level lists, none when the record has none.
  const FieldDescriptor* pickList(const RecordDescriptor& type) {
    std::vector<const FieldDescriptor*> lists;
    for (const FieldDescriptor& field : type.fields) {
      if (field.kind == FieldKind::Records || field.kind == FieldKind::PackedUInt32 ||
          field.kind == FieldKind::PackedSInt32) {
        lists.push_back(&field);
      }
    }
    return lists.empty() ? nullptr : lists[below(lists.size())];
  }

  // Mixes edge values with small and full-width ones. Braced lists evaluate left to right, so the
  // candidates are drawn in a fixed order, including those not chosen.
  std::uint32_t uint32() {
    return pick<std::uint32_t>(
        {0, static_cast<std::uint32_t>(below(128)), static_cast<std::uint32_t>(below(1u << 16)),
         static_cast<std::uint32_t>(bits()), std::numeric_limits<std::uint32_t>::max()});
  }
  std::int32_t sint32() {
    // Ranges from -128 to 127, so `small * 100` spans -12800 to 12700 and cannot overflow.
    const auto small = static_cast<std::int32_t>(below(256)) - 128;
    return pick<std::int32_t>({0, small, small * 100, static_cast<std::int32_t>(bits()),
                               std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()});
  }
  // Mostly a value of the table, sometimes one it does not name (negative ones included).
  std::int32_t enumValue(const EnumDescriptor& type) {
    if (!type.values.empty() && chance(0.8)) return type.values[below(type.values.size())].number;
    return static_cast<std::int32_t>(bits());
  }
  std::string randomText(int low, int high) {
    // Length is 0 to 23, so empty strings occur too.
    std::string text(below(24), '\0');
    // Draws `int` because the standard does not allow `char` as the distribution's type.
    std::uniform_int_distribution<int> character(low, high);
    for (char& c : text) c = static_cast<char>(character(rng_));
    return text;
  }

  std::size_t elementCount() {
    // Both bounds are inclusive: 2 and 5 give 2 + below(4), which is 2 to 5. The maximum must not
    // be less than the minimum.
    return shape_.minElements + below(shape_.maxElements - shape_.minElements + 1);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  std::uint64_t bits() { return rng_(); }
  // Uniform in 0 to n - 1. `n` must be at least 1, since 0 would wrap to the full `size_t` range;
  // callers check for empty tables first.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  template <typename T>
  T pick(std::initializer_list<T> choices) {
    return choices.begin()[below(choices.size())];
  }

  std::mt19937_64& rng_;
  const RecordShape& shape_;
  std::size_t depth_ = 0;
};

}  // namespace

platform::Bytes randomRecordBytes(const RecordDescriptor& type, std::mt19937_64& rng,
                                  const RecordShape& shape) {
  WireWriter written;
  RecordWriter(rng, shape).writeRecord(type, written, true);
  // Through the record and back, so the bytes are exactly what `writeTo` makes of it.
  const std::shared_ptr<WireCodable> record = type.create();
  WireReader reader(written.span());
  // A decoding failure means the generator and the record's reader disagree on the format, so it
  // throws instead of returning unusable data.
  if (!record->readFrom(reader)) throw std::logic_error("a random record did not decode");
  WireWriter canonical;
  record->writeTo(canonical);
  return canonical.bytes();
}
