#include "records/wire_codable.h"

#include <algorithm>
#include <cinttypes>
#include <functional>

#include "platform/services/log.h"
#include "records/metric_utility.h"

using platform::Bytes;
using platform::Dictionary;
using platform::Text;
using platform::Value;

std::string_view EnumDescriptor::nameOf(std::int32_t number) const noexcept {
  const auto it =
      std::lower_bound(values.begin(), values.end(), number,
                       [](const EnumValueName& v, std::int32_t n) { return v.number < n; });
  return it != values.end() && it->number == number ? it->name : std::string_view();
}

// The generic record operations. Every operation reads the record's field table and reaches each
// member through its offset in the record's field struct.
struct RecordRuntime {
  using OptionalBytes = std::optional<Bytes>;
  using OptionalText = std::optional<Text>;
  using RecordRef = std::shared_ptr<WireCodable>;
  using ListRef = std::shared_ptr<RecordList>;

  // One record's field struct, viewed through its table.
  template <typename Base>
  struct Fields {
    Base* base;
    const RecordDescriptor& d;

    template <typename T>
    auto& at(const FieldDescriptor& f) const {
      using Member = std::conditional_t<std::is_const_v<Base>, const T, T>;
      return *reinterpret_cast<Member*>(base + f.offset);
    }

    template <typename Word>
    auto& flagsWord() const noexcept {
      using Member = std::conditional_t<std::is_const_v<Base>, const Word, Word>;
      return *reinterpret_cast<Member*>(base + d.flagsOffset);
    }
    bool has(const FieldDescriptor& f) const noexcept {
      return d.flagsBytes == 8 ? record_access::testFlag(flagsWord<std::uint64_t>(), f.presenceBit)
                               : record_access::testFlag(flagsWord<std::uint32_t>(), f.presenceBit);
    }
    void setHas(const FieldDescriptor& f, bool on) const noexcept {
      if (d.flagsBytes == 8) {
        record_access::setFlag(flagsWord<std::uint64_t>(), f.presenceBit, on);
      } else {
        record_access::setFlag(flagsWord<std::uint32_t>(), f.presenceBit, on);
      }
    }

    // A flagged value widened to 64 bits: zeros for unsigned and bool, the sign for the others.
    std::uint64_t widened(const FieldDescriptor& f) const noexcept {
      switch (f.kind) {
        case FieldKind::UInt64:
          return at<std::uint64_t>(f);
        case FieldKind::UInt32:
          return at<std::uint32_t>(f);
        case FieldKind::Bool:
          return at<bool>(f) ? 1 : 0;
        default:
          return static_cast<std::uint64_t>(static_cast<std::int64_t>(at<std::int32_t>(f)));
      }
    }
    // Stores a flagged value from its widened form.
    void setWidened(const FieldDescriptor& f, std::uint64_t v) const noexcept {
      switch (f.kind) {
        case FieldKind::UInt64:
          at<std::uint64_t>(f) = v;
          break;
        case FieldKind::UInt32:
          at<std::uint32_t>(f) = static_cast<std::uint32_t>(v);
          break;
        case FieldKind::Bool:
          at<bool>(f) = v != 0;
          break;
        default:
          at<std::int32_t>(f) = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
          break;
      }
    }
  };

  static Fields<char> fieldsOf(WireCodable& r) {
    return {static_cast<char*>(r.fieldStorage()), r.descriptor()};
  }
  static Fields<const char> fieldsOf(const WireCodable& r) {
    return {static_cast<const char*>(r.fieldStorage()), r.descriptor()};
  }

  static bool hasElements(const ListRef& list) noexcept { return list && !list->empty(); }

  template <typename T>
  static void appendAll(WireRepeated<T>& to, const WireRepeated<T>& from) {
    // A snapshot, because `from` may be `to` itself and adding may move its storage.
    const std::vector<T> values(from.values(), from.values() + from.count());
    for (T v : values) to.add(v);
  }

  // --- decoding ---
  //
  // The field loop runs over raw pointers held in locals rather than over the reader, whose
  // members live in memory: every store into the record goes through a char pointer, which
  // could alias the reader and would force its position to be reloaded and stored again around
  // each field. The reader's position is written back once, when the outermost loop ends.

  using VarintRead = WireReader::VarintRead;

  // Where a loop or a field stopped: after what it read, or where a read failed (ok false).
  struct Stop {
    const std::uint8_t* at;
    bool ok;
  };

  static bool readFields(char* base, const RecordDescriptor& d, WireReader& r) {
    if (r.hasError()) return false;
    const std::uint8_t* const begin = r.buffer_;
    const Stop stop = decodeFields(base, d, begin + r.position_, begin + r.length_);
    r.position_ = static_cast<std::uint64_t>(stop.at - begin);
    if (!stop.ok) r.error_ = true;
    return stop.ok;
  }

  static std::uint32_t numberOf(std::uint64_t key) noexcept {
    return static_cast<std::uint32_t>((key >> 3) & 0xFFFF);
  }
  static const FieldSlot& slotOfNumber(const RecordDescriptor& d, std::uint32_t number) noexcept {
    static constexpr FieldSlot kUndeclared{};
    return number < d.slotOfNumber.size() ? d.slotOfNumber[number] : kUndeclared;
  }

  // The fields of one record in [p, end).
  static Stop decodeFields(char* base, const RecordDescriptor& d, const std::uint8_t* p,
                           const std::uint8_t* const end) {
    // An empty range leaves the record as it is and succeeds. Past this test p < end holds at
    // the top of the loop, so reading a key needs no test of its own.
    if (p >= end) return {p, true};
    const FieldSlot* const slots = d.slotOfNumber.data();
    const std::uint64_t keyLimit = std::uint64_t{d.slotOfNumber.size()} << 3;
    // Presence bits collect here and reach the flags word on the way out, failure included.
    std::uint64_t has = 0;
    bool ok = false;
    for (;;) {
      const VarintRead read = WireReader::readVarintAt(p, end);
      if (read.next == nullptr) {
        p = end;
        break;
      }
      const std::uint64_t key = read.value;
      p = read.next;
      const auto wireType = static_cast<std::uint32_t>(key & 7);
      if (wireType == 4) {  // end group: the bytes after it are not read
        ok = true;
        break;
      }
      // A key below keyLimit names a number that has a slot; the others take the long way,
      // where numbers are taken modulo 2^16 (larger ones alias their low 16 bits).
      const FieldSlot& slot = key < keyLimit ? slots[key >> 3] : slotOfNumber(d, numberOf(key));
      if (slot.op <= DecodeOp::StoreBool) [[likely]] {
        // A flagged field: the flag first, then the value (0 when the read fails, and the
        // field stays present).
        has |= slot.presence;
        const VarintRead v = WireReader::readVarintAt(p, end);
        char* const member = base + slot.offset;
        if (slot.op == DecodeOp::Store32) {
          *reinterpret_cast<std::uint32_t*>(member) = static_cast<std::uint32_t>(v.value);
        } else if (slot.op == DecodeOp::StoreZigZag) {
          *reinterpret_cast<std::int32_t*>(member) =
              zigZagDecode32(static_cast<std::uint32_t>(v.value));
        } else if (slot.op == DecodeOp::Store64) {
          *reinterpret_cast<std::uint64_t*>(member) = v.value;
        } else {
          *reinterpret_cast<bool*>(member) = v.value != 0;
        }
        if (v.next == nullptr) {
          p = end;
          break;
        }
        p = v.next;
      } else {
        Stop stop;
        if (slot.op == DecodeOp::Undeclared) {
          stop = decodeUndeclared(d, numberOf(key), wireType, p, end);
        } else if (slot.op == DecodeOp::Element) {
          stop = decodeElement(*reinterpret_cast<ListRef*>(base + slot.offset),
                               *d.fields[slot.field - 1u].recordType, p, end);
        } else {
          stop = decodeField({base, d}, d.fields[slot.field - 1u], wireType, p, end);
        }
        p = stop.at;
        if (!stop.ok) break;
      }
      if (p >= end) {
        ok = true;
        break;
      }
    }
    if (d.flagsBytes == 8) {
      *reinterpret_cast<std::uint64_t*>(base + d.flagsOffset) |= has;
    } else if (d.flagsBytes == 4) {
      *reinterpret_cast<std::uint32_t*>(base + d.flagsOffset) |= static_cast<std::uint32_t>(has);
    }
    return {p, ok};
  }

  static Stop decodeUndeclared(const RecordDescriptor& d, std::uint32_t number,
                               std::uint32_t wireType, const std::uint8_t* p,
                               const std::uint8_t* end) {
    if (KBBMetricUtility::isValidMetricIdTag(number, d)) {
      // A payload wrapped in a field numbered with a metric tag: consume only the wrapper's
      // first varint (its length), so what it wraps reads as fields of this record.
      const VarintRead v = WireReader::readVarintAt(p, end);
      platform::logf("Unknown tag: %x:%u", number, static_cast<unsigned>(v.value & 0xFFFFFFFF));
      return v.next != nullptr ? Stop{v.next, true} : Stop{end, false};
    }
    return withReader(p, end, [&](WireReader& r) { return r.skip(number, wireType); });
  }

  // Runs a reader operation on the rest of the bytes and answers where it left the position.
  template <typename Operation>
  static Stop withReader(const std::uint8_t* p, const std::uint8_t* end, Operation operation) {
    WireReader rest(p, static_cast<std::uint64_t>(end - p));
    const bool ok = operation(rest);
    return {p + rest.position(), ok};
  }

  // A length varint and the block of that many bytes after it.
  struct Block {
    const std::uint8_t* begin;
    const std::uint8_t* end;
    Stop failed;  // ok when the block is whole
  };
  static Block enterBlock(const std::uint8_t* p, const std::uint8_t* end) noexcept {
    const VarintRead size = WireReader::readVarintAt(p, end);
    if (size.next == nullptr) return {end, end, {end, false}};
    // Compared with what remains, never added to the position: a size near 2^64 cannot wrap.
    if (size.value > static_cast<std::uint64_t>(end - size.next)) {
      return {size.next, size.next, {size.next, false}};
    }
    return {size.next, size.next + size.value, {size.next, true}};
  }

  // A nested record's fields inside the block that holds it. The position then moves to the
  // block's end, so bytes the record left unread (it stopped at an end-group key) are never
  // taken as fields of the outer one.
  static Stop decodeNested(char* fields, const RecordDescriptor& d, const std::uint8_t* p,
                           const std::uint8_t* end) {
    const Block block = enterBlock(p, end);
    if (!block.failed.ok) return block.failed;
    const Stop stop = decodeFields(fields, d, block.begin, block.end);
    return stop.ok ? Stop{block.end, true} : stop;
  }

  template <typename T, typename Convert>
  static Stop decodePacked(WireRepeated<T>& list, std::uint32_t wireType, const std::uint8_t* p,
                           const std::uint8_t* end, Convert convert) {
    if (wireType != 2) {
      const VarintRead v = WireReader::readVarintAt(p, end);
      list.add(convert(v.value));
      return v.next != nullptr ? Stop{v.next, true} : Stop{end, false};
    }
    const Block block = enterBlock(p, end);
    if (!block.failed.ok) return block.failed;
    for (p = block.begin; p < block.end;) {
      // A read cut short still appends its 0, then fails.
      const VarintRead v = WireReader::readVarintAt(p, block.end);
      list.add(convert(v.value));
      if (v.next == nullptr) return {block.end, false};
      p = v.next;
    }
    return {block.end, true};
  }

  // Bytes or text: the value read replaces the field's.
  template <typename T>
  static Stop decodeShared(std::optional<T>& field, bool (WireReader::*read)(T&),
                           const std::uint8_t* p, const std::uint8_t* end) {
    return withReader(p, end, [&](WireReader& r) {
      T value;
      if (!(r.*read)(value)) return false;
      field = std::move(value);
      return true;
    });
  }

  // One element of a list of records, appended before it is decoded so that an element that
  // fails stays in the list.
  static Stop decodeElement(ListRef& list, const RecordDescriptor& type, const std::uint8_t* p,
                            const std::uint8_t* end) {
    char* fields = nullptr;
    record_access::listAdd(list, type.createWithFields(fields));
    return decodeNested(fields, type, p, end);
  }

  // The fields other than scalars and list elements, which the field loop decodes itself.
  static Stop decodeField(const Fields<char>& fields, const FieldDescriptor& f,
                          std::uint32_t wireType, const std::uint8_t* p, const std::uint8_t* end) {
    switch (f.kind) {
      case FieldKind::UInt64:
      case FieldKind::UInt32:
      case FieldKind::SInt32:
      case FieldKind::Bool:
      case FieldKind::Enum:
      case FieldKind::Records:
        break;  // never here: their slots send them elsewhere
      case FieldKind::Bytes:
        return decodeShared(fields.at<OptionalBytes>(f), &WireReader::readBytes, p, end);
      case FieldKind::Text:
        return decodeShared(fields.at<OptionalText>(f), &WireReader::readText, p, end);
      case FieldKind::Record: {
        // The new record replaces an earlier one at once; repeated occurrences do not merge.
        char* childFields = nullptr;
        fields.at<RecordRef>(f) = f.recordType->createWithFields(childFields);
        return decodeNested(childFields, *f.recordType, p, end);
      }
      case FieldKind::PackedUInt32:
        return decodePacked(fields.at<WireRepeatedUInt32>(f), wireType, p, end,
                            [](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
      case FieldKind::PackedSInt32:
        return decodePacked(fields.at<WireRepeatedInt32>(f), wireType, p, end, [](std::uint64_t v) {
          return zigZagDecode32(static_cast<std::uint32_t>(v));
        });
    }
    return {p, false};
  }

  // --- encoding ---

  static void writeTo(const WireCodable& record, WireWriter& w) {
    const Fields<const char> fields = fieldsOf(record);
    const RecordDescriptor& d = record.descriptor();
    for (std::uint8_t index : d.numberOrder) {
      const FieldDescriptor& f = d.fields[index];
      const std::uint32_t n = f.number;
      switch (f.kind) {
        case FieldKind::UInt64:
          if (fields.has(f)) w.writeUInt64(fields.at<std::uint64_t>(f), n);
          break;
        case FieldKind::UInt32:
          if (fields.has(f)) w.writeUInt32(fields.at<std::uint32_t>(f), n);
          break;
        case FieldKind::SInt32:
          if (fields.has(f)) w.writeSInt32(fields.at<std::int32_t>(f), n);
          break;
        case FieldKind::Bool:
          if (fields.has(f)) w.writeBool(fields.at<bool>(f), n);
          break;
        case FieldKind::Enum:
          if (fields.has(f)) w.writeInt32(fields.at<std::int32_t>(f), n);
          break;
        case FieldKind::Bytes:
          if (const auto& v = fields.at<OptionalBytes>(f)) w.writeBytes(*v, n);
          break;
        case FieldKind::Text:
          if (const auto& v = fields.at<OptionalText>(f)) w.writeText(*v, n);
          break;
        case FieldKind::Record:
          if (const auto& child = fields.at<RecordRef>(f)) writeNested(*child, n, w);
          break;
        case FieldKind::Records:
          if (const auto& list = fields.at<ListRef>(f)) {
            for (const RecordRef& e : *list) {
              if (e) writeNested(*e, n, w);
            }
          }
          break;
        case FieldKind::PackedUInt32:
          writePacked(fields.at<WireRepeatedUInt32>(f), n, w);
          break;
        case FieldKind::PackedSInt32:
          writePacked(fields.at<WireRepeatedInt32>(f), n, w);
          break;
      }
    }
  }

  static void writeNested(const WireCodable& child, std::uint32_t n, WireWriter& w) {
    w.writeNested(n, [&child](WireWriter& inner) { child.writeTo(inner); });
  }

  template <typename T>
  static void writePacked(const WireRepeated<T>& list, std::uint32_t n, WireWriter& w) {
    if (list.count() == 0) return;
    WireWriter::Mark mark;
    w.openPackedBlock(mark, n);
    for (std::uint64_t i = 0; i < list.count(); ++i) {
      if constexpr (std::is_signed_v<T>) {
        w.writeSInt32(list.values()[i], WireWriter::kNoKey);
      } else {
        w.writeUInt32(list.values()[i], WireWriter::kNoKey);
      }
    }
    w.closePackedBlock(mark);
  }

  // --- dictionary form ---

  static Value enumValue(const FieldDescriptor& f, std::int32_t number) {
    const std::string_view name = f.enumType->nameOf(number);
    if (!name.empty()) return Text::literal(name);
    return Text(platform::formatf("(unknown: %i)", number));
  }

  static Dictionary dictionaryOf(const WireCodable& record) {
    const Fields<const char> fields = fieldsOf(record);
    const RecordDescriptor& d = record.descriptor();
    Dictionary dict;
    dict.reserve(d.fields.size());
    for (const FieldDescriptor& f : d.fields) {
      const Text key = Text::literal(f.key);
      switch (f.kind) {
        case FieldKind::UInt64:
          if (fields.has(f)) dict.appendUnique(key, Value::u64(fields.at<std::uint64_t>(f)));
          break;
        case FieldKind::UInt32:
          if (fields.has(f)) dict.appendUnique(key, Value::u32(fields.at<std::uint32_t>(f)));
          break;
        case FieldKind::SInt32:
          if (fields.has(f)) dict.appendUnique(key, Value::i32(fields.at<std::int32_t>(f)));
          break;
        case FieldKind::Bool:
          if (fields.has(f)) dict.appendUnique(key, Value::boolean(fields.at<bool>(f)));
          break;
        case FieldKind::Enum:
          if (fields.has(f)) dict.appendUnique(key, enumValue(f, fields.at<std::int32_t>(f)));
          break;
        case FieldKind::Bytes:
          if (const auto& v = fields.at<OptionalBytes>(f)) dict.appendUnique(key, *v);
          break;
        case FieldKind::Text:
          if (const auto& v = fields.at<OptionalText>(f)) dict.appendUnique(key, *v);
          break;
        case FieldKind::Record:
          if (const auto& child = fields.at<RecordRef>(f)) {
            dict.appendUnique(key, child->dictionaryRepresentation());
          }
          break;
        case FieldKind::Records:
          if (const auto& list = fields.at<ListRef>(f); hasElements(list)) {
            platform::List items;
            items.reserve(list->size());
            for (const RecordRef& e : *list) {
              if (e) items.push_back(e->dictionaryRepresentation());
            }
            dict.appendUnique(key, std::move(items));
          }
          break;
        case FieldKind::PackedUInt32:
          dict.appendUnique(key, fields.at<WireRepeatedUInt32>(f).arrayForm());
          break;
        case FieldKind::PackedSInt32:
          dict.appendUnique(key, fields.at<WireRepeatedInt32>(f).arrayForm());
          break;
      }
    }
    return dict;
  }

  // --- copy and merge ---

  // Shallow: shares references and list elements. With `merge`, a nested record present on both
  // sides merges instead of being replaced, and lists append instead of being replaced.
  static void takeOver(const WireCodable& from, WireCodable& to, bool merge) {
    const Fields<const char> src = fieldsOf(from);
    const Fields<char> dst = fieldsOf(to);
    for (const FieldDescriptor& f : from.descriptor().fields) {
      switch (f.kind) {
        case FieldKind::UInt64:
        case FieldKind::UInt32:
        case FieldKind::SInt32:
        case FieldKind::Bool:
        case FieldKind::Enum:
          if (src.has(f)) {
            dst.setWidened(f, src.widened(f));
            dst.setHas(f, true);
          }
          break;
        case FieldKind::Bytes:
          if (const auto& v = src.at<OptionalBytes>(f)) dst.at<OptionalBytes>(f) = v;
          break;
        case FieldKind::Text:
          if (const auto& v = src.at<OptionalText>(f)) dst.at<OptionalText>(f) = v;
          break;
        case FieldKind::Record:
          if (const RecordRef& theirs = src.at<RecordRef>(f)) {
            RecordRef& ours = dst.at<RecordRef>(f);
            if (merge && ours) {
              ours->mergeFrom(*theirs);
            } else {
              ours = theirs;
            }
          }
          break;
        case FieldKind::Records:
          if (const ListRef& theirs = src.at<ListRef>(f); hasElements(theirs)) {
            ListRef& ours = dst.at<ListRef>(f);
            const RecordList elements = *theirs;  // `theirs` may be `ours`
            if (!merge) record_access::listClear(ours);
            for (const RecordRef& e : elements) record_access::listAdd(ours, e);
          }
          break;
        case FieldKind::PackedUInt32:
          takeOverPacked(src.at<WireRepeatedUInt32>(f), dst.at<WireRepeatedUInt32>(f), merge);
          break;
        case FieldKind::PackedSInt32:
          takeOverPacked(src.at<WireRepeatedInt32>(f), dst.at<WireRepeatedInt32>(f), merge);
          break;
      }
    }
  }

  template <typename T>
  static void takeOverPacked(const WireRepeated<T>& from, WireRepeated<T>& to, bool merge) {
    if (from.count() == 0) return;
    if (merge) {
      appendAll(to, from);
    } else {
      to.copyFrom(from);
    }
  }

  static std::shared_ptr<WireCodable> deepCopy(const WireCodable& record) {
    const RecordDescriptor& d = record.descriptor();
    std::shared_ptr<WireCodable> copy = d.create();
    const Fields<const char> src = fieldsOf(record);
    const Fields<char> dst = fieldsOf(*copy);
    for (const FieldDescriptor& f : d.fields) {
      switch (f.kind) {
        case FieldKind::UInt64:
        case FieldKind::UInt32:
        case FieldKind::SInt32:
        case FieldKind::Bool:
        case FieldKind::Enum:
          // Value and flag travel together, so a value kept behind a cleared flag stays too.
          dst.setWidened(f, src.widened(f));
          dst.setHas(f, src.has(f));
          break;
        case FieldKind::Bytes:
          if (const auto& v = src.at<OptionalBytes>(f))
            dst.at<OptionalBytes>(f) = Bytes::copyOf(*v);
          break;
        case FieldKind::Text:
          if (const auto& v = src.at<OptionalText>(f)) dst.at<OptionalText>(f) = Text::copyOf(*v);
          break;
        case FieldKind::Record:
          if (const auto& child = src.at<RecordRef>(f))
            dst.at<RecordRef>(f) = child->copyWithZone();
          break;
        case FieldKind::Records:
          if (const auto& list = src.at<ListRef>(f); hasElements(list)) {
            for (const RecordRef& e : *list) {
              if (e) record_access::listAdd(dst.at<ListRef>(f), e->copyWithZone());
            }
          }
          break;
        case FieldKind::PackedUInt32:
          dst.at<WireRepeatedUInt32>(f).copyFrom(src.at<WireRepeatedUInt32>(f));
          break;
        case FieldKind::PackedSInt32:
          dst.at<WireRepeatedInt32>(f).copyFrom(src.at<WireRepeatedInt32>(f));
          break;
      }
    }
    return copy;
  }

  // --- equality and hash ---

  static bool equalLists(const ListRef& a, const ListRef& b) {
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
      const RecordRef& p = (*a)[i];
      const RecordRef& q = (*b)[i];
      if (p ? !p->isEqual(q.get()) : q != nullptr) return false;
    }
    return true;
  }

  static bool equal(const WireCodable& a, const WireCodable& b) {
    const Fields<const char> x = fieldsOf(a);
    const Fields<const char> y = fieldsOf(b);
    const RecordDescriptor& d = a.descriptor();
    for (std::uint8_t index : d.numberOrder) {
      const FieldDescriptor& f = d.fields[index];
      switch (f.kind) {
        case FieldKind::UInt64:
        case FieldKind::UInt32:
        case FieldKind::SInt32:
        case FieldKind::Bool:
        case FieldKind::Enum:
          if (x.has(f) != y.has(f) || (x.has(f) && x.widened(f) != y.widened(f))) return false;
          break;
        case FieldKind::Bytes:
          if (x.at<OptionalBytes>(f) != y.at<OptionalBytes>(f)) return false;
          break;
        case FieldKind::Text:
          if (x.at<OptionalText>(f) != y.at<OptionalText>(f)) return false;
          break;
        case FieldKind::Record: {
          const RecordRef& p = x.at<RecordRef>(f);
          const RecordRef& q = y.at<RecordRef>(f);
          if (p ? !p->isEqual(q.get()) : q != nullptr) return false;
          break;
        }
        case FieldKind::Records:
          if (!equalLists(x.at<ListRef>(f), y.at<ListRef>(f))) return false;
          break;
        case FieldKind::PackedUInt32:
          if (!(x.at<WireRepeatedUInt32>(f) == y.at<WireRepeatedUInt32>(f))) return false;
          break;
        case FieldKind::PackedSInt32:
          if (!(x.at<WireRepeatedInt32>(f) == y.at<WireRepeatedInt32>(f))) return false;
          break;
      }
    }
    return true;
  }

  static std::uint64_t hashOf(const WireCodable& record) {
    constexpr std::uint64_t kMultiplier = 2654435761u;  // 0x9E3779B1
    const Fields<const char> fields = fieldsOf(record);
    std::uint64_t h = 0;
    for (const FieldDescriptor& f : record.descriptor().fields) {
      switch (f.kind) {
        case FieldKind::UInt64:
        case FieldKind::UInt32:
        case FieldKind::SInt32:
        case FieldKind::Bool:
        case FieldKind::Enum:
          if (fields.has(f)) h ^= fields.widened(f) * kMultiplier;
          break;
        case FieldKind::Bytes:
          if (const auto& v = fields.at<OptionalBytes>(f))
            h ^= std::hash<std::string_view>()(v->view());
          break;
        case FieldKind::Text:
          if (const auto& v = fields.at<OptionalText>(f))
            h ^= std::hash<std::string_view>()(v->view());
          break;
        case FieldKind::Record:
          if (const auto& child = fields.at<RecordRef>(f)) h ^= child->hash();
          break;
        case FieldKind::Records:
          if (const auto& list = fields.at<ListRef>(f)) {
            std::uint64_t lh = list->size();
            for (const RecordRef& e : *list) lh = lh * 31 + (e ? e->hash() : 0);
            h ^= lh;
          }
          break;
        case FieldKind::PackedUInt32:
          h ^= fields.at<WireRepeatedUInt32>(f).hash();
          break;
        case FieldKind::PackedSInt32:
          h ^= fields.at<WireRepeatedInt32>(f).hash();
          break;
      }
    }
    return h;
  }
};

std::string WireCodable::description() const {
  std::string out = platform::formatf("<%.*s: %p> ", static_cast<int>(descriptor().name.size()),
                                      descriptor().name.data(), static_cast<const void*>(this));
  dictionaryRepresentation().appendTextForm(out);
  return out;
}

platform::Dictionary WireCodable::dictionaryRepresentation() const {
  return RecordRuntime::dictionaryOf(*this);
}

bool WireCodable::readFrom(WireReader& reader) {
  return RecordRuntime::readFields(static_cast<char*>(fieldStorage()), descriptor(), reader);
}

bool WireCodable::readFields(char* fields, const RecordDescriptor& type, WireReader& reader) {
  return RecordRuntime::readFields(fields, type, reader);
}

void WireCodable::writeTo(WireWriter& writer) const { RecordRuntime::writeTo(*this, writer); }

void WireCodable::copyTo(WireCodable& other) const {
  if (&other.descriptor() == &descriptor()) RecordRuntime::takeOver(*this, other, false);
}

std::shared_ptr<WireCodable> WireCodable::copyWithZone() const {
  return RecordRuntime::deepCopy(*this);
}

bool WireCodable::isEqual(const WireCodable* other) const {
  if (other == this) return true;
  return other != nullptr && &other->descriptor() == &descriptor() &&
         RecordRuntime::equal(*this, *other);
}

std::uint64_t WireCodable::hash() const { return RecordRuntime::hashOf(*this); }

void WireCodable::mergeFrom(const WireCodable& other) {
  if (&other.descriptor() == &descriptor()) RecordRuntime::takeOver(other, *this, true);
}
