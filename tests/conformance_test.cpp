// Every record against the standard Protocol Buffers library: random messages built through the
// standard reflection decode here to the values and the dictionary they carry, our encoding is
// byte for byte the standard's, and equality, hash, merge and shallow copy agree with it.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/metric_utility.h"
#include "records/records.h"
#include "standard/records.pb.h"

namespace pb = google::protobuf;
using pb::util::MessageDifferencer;
using platform::Dictionary;
using platform::List;
using platform::Value;

namespace {

// Together with the fixed seed this makes a run repeatable: each record type gets the same 64
// messages every time.
constexpr int kMessagesPerRecord = 64;
constexpr std::uint64_t kSeed = 0x5EED2024;

// Any message type leads to the file that declares it; this one serves merely as the way in.
const pb::FileDescriptor& standardFile() {
  return *standard::KCellularWcdmaRrcConnectionState::descriptor()->file();
}

// New on the prototype gives the caller ownership, which the unique_ptr takes over at once.
std::unique_ptr<pb::Message> newStandard(const pb::Descriptor& d) {
  return std::unique_ptr<pb::Message>(
      pb::MessageFactory::generated_factory()->GetPrototype(&d)->New());
}

std::unique_ptr<pb::Message> copyOf(const pb::Message& m) {
  std::unique_ptr<pb::Message> copy(m.New());
  copy->CopyFrom(m);
  return copy;
}

// The kind a standard field stands for; enumerations are int32 there.
std::optional<FieldKind> kindOf(const pb::FieldDescriptor& f) {
  using T = pb::FieldDescriptor;
  // These three types exist both singly and as lists, so they are settled before the check for
  // repeated fields below.
  switch (f.type()) {
    case T::TYPE_MESSAGE:
      return f.is_repeated() ? FieldKind::Records : FieldKind::Record;
    case T::TYPE_UINT32:
      return f.is_repeated() ? FieldKind::PackedUInt32 : FieldKind::UInt32;
    case T::TYPE_SINT32:
      return f.is_repeated() ? FieldKind::PackedSInt32 : FieldKind::SInt32;
    default:
      break;
  }
  // A list of any other type has no counterpart among the kinds; the empty result then fails the
  // comparison of the tables.
  if (f.is_repeated()) return std::nullopt;
  switch (f.type()) {
    case T::TYPE_UINT64:
      return FieldKind::UInt64;
    case T::TYPE_BOOL:
      return FieldKind::Bool;
    case T::TYPE_INT32:
      return FieldKind::Enum;
    case T::TYPE_BYTES:
      return FieldKind::Bytes;
    case T::TYPE_STRING:
      return FieldKind::Text;
    default:
      return std::nullopt;
  }
}

// Finds our field by its number and throws when there is none, so callers can use the reference
// without a check.
const FieldDescriptor& ourField(const RecordDescriptor& ours, const pb::FieldDescriptor& f) {
  const FieldDescriptor* field = ours.fieldWithNumber(static_cast<std::uint32_t>(f.number()));
  if (field == nullptr) throw std::logic_error("no field " + f.full_name());
  return *field;
}

// Builds random standard messages, field by field through reflection. Our tables only supply
// the enumeration values to choose from and tell which numbers are free for undeclared fields.
class MessageGenerator {
 public:
  explicit MessageGenerator(std::uint64_t seed) : rng_(seed) {
    // Gathered once, as addUndeclared looks up every candidate number in this set.
    for (const MetricTagEntry& e : KBBMetricUtility::validMetricIdTags()) metricTags_.insert(e.tag);
  }

  // Recurses through setValue and addElement into nested records. About 8% of messages come out
  // empty, 8% of the remaining 92% have every singular field, and the others have each singular
  // field with probability 0.65.
  void fill(pb::Message& m, const RecordDescriptor& ours) {
    const pb::Descriptor& d = *m.GetDescriptor();
    const pb::Reflection& r = *m.GetReflection();
    // Now and then a message with nothing at all, or with every field.
    const double presence = chance(0.08) ? 0.0 : chance(0.08) ? 1.0 : 0.65;
    for (int i = 0; i < d.field_count(); ++i) {
      const pb::FieldDescriptor& f = *d.field(i);
      const FieldDescriptor& our = ourField(ours, f);
      if (f.is_repeated()) {
        // The condition covers both tests before the question mark: an empty message gets no
        // elements, and any other leaves a list empty in 35% of cases, even one meant to have
        // every field.
        const int n = presence == 0.0 || chance(0.35) ? 0 : uniform(1, 5);
        for (int k = 0; k < n; ++k) addElement(m, r, f, our);
      } else if (chance(presence)) {
        setValue(m, r, f, our);
      }
    }
    if (presence != 0.0 && chance(0.5)) addUndeclared(*r.MutableUnknownFields(&m), ours);
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Varint payloads of every length: 0, small, and up to all bits set.
  std::uint64_t bitsOfWidth(int maxBits) {
    const int bits = uniform(0, maxBits);
    // Keeps the top bits of a random word: with 3 bits the shift is 61 and the result 0 to 7. Zero
    // bits need their own case because shifting a 64-bit value by 64 is undefined.
    return bits == 0 ? 0 : rng_() >> (64 - bits);
  }
  // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes -5, and the smallest
  // int32, which has no positive counterpart, stays itself instead of overflowing.
  std::int32_t signedValue() {
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(bitsOfWidth(32)));
    return chance(0.5) ? v : static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
  }
  std::int32_t enumValue(const EnumDescriptor& e) {
    if (chance(0.7)) {
      // Both bounds are inclusive, hence the minus one; the table must have at least one value.
      return e.values[static_cast<std::size_t>(uniform(0, static_cast<int>(e.values.size()) - 1))]
          .number;
    }
    // A value the table lacks, negative ones included.
    for (;;) {
      // An empty name means that the table lacks the number; a candidate that has a name is
      // dropped and a new one drawn.
      const std::int32_t candidates[] = {-1, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max(),
                                         e.values.back().number + 1, signedValue()};
      const std::int32_t v = candidates[uniform(0, 4)];
      if (e.nameOf(v).empty()) return v;
    }
  }
  std::string randomBytes() {
    std::string out(static_cast<std::size_t>(uniform(0, 24)), '\0');
    // Zero bytes are made frequent so that code treating the data as a terminated string would cut
    // it short and fail.
    for (char& c : out) c = chance(0.25) ? '\0' : static_cast<char>(uniform(0, 255));
    return out;
  }
  // Joins whole characters of one to four UTF-8 bytes, so the text remains valid however the
  // pieces fall. The zero character is appended separately, because adding a C string stops at its
  // terminator.
  std::string randomText() {
    static const char* const kPieces[] = {"a", "Z", "7", " ", "_", "é", "€", "漢", "😀", ""};
    std::string out;
    for (int n = uniform(0, 12); n > 0; --n) out += kPieces[uniform(0, 9)];
    if (chance(0.1)) out.push_back('\0');
    return out;
  }

  void setValue(pb::Message& m, const pb::Reflection& r, const pb::FieldDescriptor& f,
                const FieldDescriptor& our) {
    // Chooses the reflection setter by our kind, which must agree with the standard field's type;
    // the test compares both tables before it generates anything.
    switch (our.kind) {
      case FieldKind::UInt64:
        return r.SetUInt64(&m, &f, bitsOfWidth(64));
      case FieldKind::UInt32:
        return r.SetUInt32(&m, &f, static_cast<std::uint32_t>(bitsOfWidth(32)));
      case FieldKind::SInt32:
        return r.SetInt32(&m, &f, signedValue());
      case FieldKind::Bool:
        return r.SetBool(&m, &f, chance(0.5));
      case FieldKind::Enum:
        return r.SetInt32(&m, &f, enumValue(*our.enumType));
      case FieldKind::Bytes:
        return r.SetString(&m, &f, randomBytes());
      case FieldKind::Text:
        return r.SetString(&m, &f, randomText());
      case FieldKind::Record: {
        // Asking for the mutable child already marks the field as present, so skipping the fill
        // gives a present but empty record, which must survive encoding.
        pb::Message* child = r.MutableMessage(&m, &f);  // present, and sometimes left empty
        if (!chance(0.15)) fill(*child, *our.recordType);
        return;
      }
      default:
        throw std::logic_error("not a singular field");
    }
  }

  void addElement(pb::Message& m, const pb::Reflection& r, const pb::FieldDescriptor& f,
                  const FieldDescriptor& our) {
    switch (our.kind) {
      case FieldKind::Records: {
        // The element is added before the choice to fill it, so lists also contain empty records.
        pb::Message* child = r.AddMessage(&m, &f);
        if (!chance(0.15)) fill(*child, *our.recordType);
        return;
      }
      case FieldKind::PackedUInt32:
        return r.AddUInt32(&m, &f, static_cast<std::uint32_t>(bitsOfWidth(32)));
      case FieldKind::PackedSInt32:
        return r.AddInt32(&m, &f, signedValue());
      default:
        throw std::logic_error("not a list");
    }
  }

  // Fields the record does not declare, of every wire type, numbered in the gaps between its
  // fields and beyond. Metric tags are kept out: they take the unwrapping rule instead.
  void addUndeclared(pb::UnknownFieldSet& unknown, const RecordDescriptor& ours) {
    std::vector<int> free;
    const auto isFree = [&](std::uint32_t n) {
      return ours.fieldWithNumber(n) == nullptr && metricTags_.count(n) == 0;
    };
    // Runs past the end of the slot table, so numbers just above the declared ones are tried along
    // with the gaps.
    for (std::uint32_t n = 1; n <= ours.slotOfNumber.size() + 3; ++n) {
      if (isFree(n)) free.push_back(static_cast<int>(n));
    }
    for (std::uint32_t n : {100u, 2047u, 30000u, 65535u}) {
      if (isFree(n)) free.push_back(static_cast<int>(n));
    }
    for (int k = uniform(1, 3); k > 0; --k) {
      // Draws with repetition, so the same undeclared number may occur twice in a message, even
      // with different wire types.
      const int n = free[static_cast<std::size_t>(uniform(0, static_cast<int>(free.size()) - 1))];
      switch (uniform(0, 4)) {
        case 0:
          unknown.AddVarint(n, bitsOfWidth(64));
          break;
        case 1:
          unknown.AddFixed32(n, static_cast<std::uint32_t>(rng_()));
          break;
        case 2:
          unknown.AddFixed64(n, rng_());
          break;
        case 3:
          unknown.AddLengthDelimited(n, randomBytes());
          break;
        default: {
          pb::UnknownFieldSet* group = unknown.AddGroup(n);
          group->AddVarint(n, bitsOfWidth(64));
          // Uses the following number for the second entry, except at 65535, the largest
          // candidate, where the number itself is taken so the limit is not exceeded.
          group->AddLengthDelimited(n + 1 <= 65535 ? n + 1 : n, randomBytes());
          break;
        }
      }
    }
  }

  std::mt19937_64 rng_;
  std::set<std::uint32_t> metricTags_;
};

// The dictionary the rules define for a standard message, built from its reflection alone; only
// the enumeration value names come from our tables.
Dictionary expectedDictionary(const pb::Message& m, const RecordDescriptor& ours) {
  const pb::Descriptor& d = *m.GetDescriptor();
  const pb::Reflection& r = *m.GetReflection();
  Dictionary dict;
  for (int i = 0; i < d.field_count(); ++i) {  // declaration order
    const pb::FieldDescriptor& f = *d.field(i);
    const FieldDescriptor& our = ourField(ours, f);
    const std::string& key = f.name();
    if (f.is_repeated()) {
      // Lists have no presence of their own; their size decides, unlike the singular fields below.
      const int n = r.FieldSize(m, &f);
      List items;
      for (int k = 0; k < n; ++k) {
        switch (our.kind) {
          case FieldKind::Records:
            items.push_back(expectedDictionary(r.GetRepeatedMessage(m, &f, k), *our.recordType));
            break;
          case FieldKind::PackedUInt32:
            items.push_back(Value::u32(r.GetRepeatedUInt32(m, &f, k)));
            break;
          default:
            items.push_back(Value::i32(r.GetRepeatedInt32(m, &f, k)));
            break;
        }
      }
      // Packed lists always; lists of records only with elements.
      if (our.kind != FieldKind::Records || n > 0) dict.set(key, std::move(items));
      continue;
    }
    // Presence counts, not the value: a field explicitly set to 0, false or an empty string still
    // gets an entry.
    if (!r.HasField(m, &f)) continue;
    switch (our.kind) {
      case FieldKind::UInt64:
        dict.set(key, Value::u64(r.GetUInt64(m, &f)));
        break;
      case FieldKind::UInt32:
        dict.set(key, Value::u32(r.GetUInt32(m, &f)));
        break;
      case FieldKind::SInt32:
        dict.set(key, Value::i32(r.GetInt32(m, &f)));
        break;
      case FieldKind::Bool:
        dict.set(key, Value::boolean(r.GetBool(m, &f)));
        break;
      case FieldKind::Enum: {
        const std::int32_t v = r.GetInt32(m, &f);
        const auto& values = our.enumType->values;
        const auto it = std::find_if(values.begin(), values.end(),
                                     [v](const EnumValueName& e) { return e.number == v; });
        // A number without a name, such as -1, becomes the text "(unknown: -1)".
        dict.set(key, it != values.end() ? Value::text(it->name)
                                         : Value::text("(unknown: " + std::to_string(v) + ")"));
        break;
      }
      case FieldKind::Bytes:
        dict.set(key, platform::Bytes(r.GetString(m, &f)));
        break;
      case FieldKind::Text:
        dict.set(key, platform::Text(r.GetString(m, &f)));
        break;
      default:
        dict.set(key, expectedDictionary(r.GetMessage(m, &f), *our.recordType));
        break;
    }
  }
  return dict;
}

// Reports success through ok and returns the record in either case, so callers must look at ok
// before relying on the content.
std::shared_ptr<WireCodable> decode(const RecordDescriptor& ours, const std::string& bytes,
                                    bool* ok) {
  std::shared_ptr<WireCodable> record = ours.create();
  WireReader reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  *ok = record->readFrom(reader);
  return record;
}

std::string encode(const WireCodable& record) {
  WireWriter w;
  record.writeTo(w);
  // Copies the bytes out, since the writer ends with this function.
  return std::string(w.data());
}

// The standard library's counterpart of copyTo: what is present in `from` replaces the same
// field of `to`; everything else of `to` stays.
std::unique_ptr<pb::Message> standardCopyTo(const pb::Message& from, const pb::Message& to) {
  std::unique_ptr<pb::Message> result = copyOf(to);
  const pb::Descriptor& d = *from.GetDescriptor();
  const pb::Reflection& r = *from.GetReflection();
  for (int i = 0; i < d.field_count(); ++i) {
    const pb::FieldDescriptor* f = d.field(i);
    // Clearing first turns merging into replacing: with 1, 2 in the target list and 3 in the
    // source, MergeFrom alone would give 1, 2, 3 where 3 is wanted. Nested records would likewise
    // be combined field by field.
    if (f->is_repeated() ? r.FieldSize(from, f) > 0 : r.HasField(from, f)) {
      r.ClearField(result.get(), f);
    }
  }
  result->MergeFrom(from);  // touches only the fields present in `from`
  return result;
}

class Conformance : public ::testing::TestWithParam<const RecordDescriptor*> {
 protected:
  // One message through every check; `previous` is the last message of the same type.
  void check(const RecordDescriptor& ours, const pb::Message& message,
             const pb::Message* previous) {
    bool ok = false;
    // The serialised message still carries its undeclared fields, so this also shows that our
    // reader gets past them.
    const std::shared_ptr<WireCodable> record = decode(ours, message.SerializeAsString(), &ok);
    ASSERT_TRUE(ok) << "standard bytes rejected";

    const Dictionary expected = expectedDictionary(message, ours);
    const Dictionary dict = record->dictionaryRepresentation();
    // Text is compared first because it gives a readable failure; the comparison after it also
    // notices number kinds that print alike.
    ASSERT_EQ(dict.textForm(), expected.textForm());
    ASSERT_TRUE(dict == expected) << "same text, different number kinds";

    // Our encoding is what the standard writes for the declared fields.
    std::unique_ptr<pb::Message> known = copyOf(message);
    // Our records do not write undeclared fields back, so they are removed from the copy that
    // serves as the reference from here on.
    known->DiscardUnknownFields();
    const std::string ourBytes = encode(*record);
    std::unique_ptr<pb::Message> parsed(message.New());
    ASSERT_TRUE(parsed->ParseFromString(ourBytes));
    std::string report;
    MessageDifferencer differencer;
    differencer.ReportDifferencesToString(&report);
    // Comparing field by field before comparing bytes names the differing field in the report,
    // where unequal byte strings alone would say little.
    ASSERT_TRUE(differencer.Compare(*known, *parsed)) << report;
    ASSERT_EQ(ourBytes, known->SerializeAsString());

    // Reads our own output back: equality and hash must hold between two separately decoded
    // records, not just for one object and itself.
    const std::shared_ptr<WireCodable> again = decode(ours, ourBytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(again->isEqual(record.get()));
    ASSERT_EQ(again->hash(), record->hash());
    const std::shared_ptr<WireCodable> copy = record->copyWithZone();
    ASSERT_TRUE(copy->isEqual(record.get()));
    ASSERT_EQ(copy->hash(), record->hash());
    ASSERT_EQ(encode(*copy), ourBytes);

    // The first message of a type has no predecessor, so the checks on pairs start with the
    // second.
    if (previous == nullptr) return;
    const std::string previousBytes = previous->SerializeAsString();
    const std::shared_ptr<WireCodable> before = decode(ours, previousBytes, &ok);
    ASSERT_TRUE(ok);
    // The caller has already stripped undeclared fields from previous, so both sides hold declared
    // fields only, as our records do.
    const bool same = MessageDifferencer::Equals(*previous, *known);
    // Asked in both directions, since equality must be symmetric; this has to come before the
    // merge, which changes before.
    ASSERT_EQ(before->isEqual(record.get()), same);
    ASSERT_EQ(record->isEqual(before.get()), same);

    // Both libraries merge the current message into the previous one, and the results must agree
    // byte for byte.
    std::unique_ptr<pb::Message> merged = copyOf(*previous);
    merged->MergeFrom(*known);
    before->mergeFrom(*record);
    ASSERT_EQ(encode(*before), merged->SerializeAsString()) << "mergeFrom";
    ASSERT_EQ(encode(*record), ourBytes) << "mergeFrom changed its source";

    // Decoded afresh, because before now holds the merged content.
    const std::shared_ptr<WireCodable> target = decode(ours, previousBytes, &ok);
    record->copyTo(*target);
    ASSERT_EQ(encode(*target), standardCopyTo(*known, *previous)->SerializeAsString()) << "copyTo";
  }
};

// Mixes each character of the name into the fixed seed by xor and a multiplication that wraps in
// unsigned arithmetic. A record's messages thus depend on its name alone, not on which tests run
// or in what order.
std::uint64_t seedOf(std::string_view name) {
  std::uint64_t h = kSeed;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

// Compares sets of names, so a record missing on either side fails, whatever the order of the two
// lists.
TEST(ConformanceTables, EveryStandardMessageIsOneOfOurRecords) {
  const pb::FileDescriptor& file = standardFile();
  std::set<std::string> ours;
  for (const RecordDescriptor* d : allRecordDescriptors()) ours.emplace(d->name);
  std::set<std::string> theirs;
  for (int i = 0; i < file.message_type_count(); ++i) theirs.insert(file.message_type(i)->name());
  EXPECT_EQ(ours, theirs);
}

TEST_P(Conformance, AgreesWithTheStandardLibrary) {
  const RecordDescriptor& ours = *GetParam();
  const pb::Descriptor* standardType = standardFile().FindMessageTypeByName(std::string(ours.name));
  ASSERT_NE(standardType, nullptr);

  // The two tables describe the same fields, in the same declaration order.
  ASSERT_EQ(static_cast<int>(ours.fields.size()), standardType->field_count());
  for (int i = 0; i < standardType->field_count(); ++i) {
    const pb::FieldDescriptor& f = *standardType->field(i);
    const FieldDescriptor& our = ours.fields[static_cast<std::size_t>(i)];
    EXPECT_EQ(our.number, static_cast<std::uint32_t>(f.number())) << f.name();
    EXPECT_EQ(our.key, f.name());
    EXPECT_EQ(kindOf(f), our.kind) << f.name();
    // Compares addresses: looking the number up must lead back to this very entry of the table.
    EXPECT_EQ(ours.fieldWithNumber(our.number), &our) << f.name();
  }
  // The checks in the loop record failures and carry on, so all mismatches are listed; this stops
  // the test before the generator relies on tables that disagree.
  ASSERT_FALSE(HasFailure());

  MessageGenerator generator(seedOf(ours.name));
  std::unique_ptr<pb::Message> previous;
  for (int i = 0; i < kMessagesPerRecord; ++i) {
    std::unique_ptr<pb::Message> message = newStandard(*standardType);
    generator.fill(*message, ours);
    // A fatal assertion inside check only leaves check itself; this wrapper ends the test too, and
    // adds the message that caused the failure.
    ASSERT_NO_FATAL_FAILURE(check(ours, *message, previous.get()))
        << "message " << i << ": " << message->ShortDebugString();
    // The message becomes the next round's predecessor without its undeclared fields, as check
    // expects.
    previous = std::move(message);
    previous->DiscardUnknownFields();
  }
}

INSTANTIATE_TEST_SUITE_P(AllRecords, Conformance, ::testing::ValuesIn(allRecordDescriptors()),
                         [](const ::testing::TestParamInfo<const RecordDescriptor*>& param) {
                           // Names each test after its record instead of an index, so a single
                           // record can be selected by name when running the tests.
                           return std::string(param.param->name);
                         });
