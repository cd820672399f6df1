// The record runtime and pattern, through the UMTS RRC, cell and power records.
#include "records/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "records/metric_utility.h"

using platform::Dictionary;
using platform::List;
using platform::Value;

namespace {

// The bytes are copied out because the writer they belong to ends with this function.
std::vector<std::uint8_t> encode(const WireCodable& record) {
  WireWriter w;
  record.writeTo(w);
  return {w.span().begin(), w.span().end()};
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

// A setter stores the value and raises the flag; clearing the flag leaves the value in place.
// Getters differ in what they make of that: an enumeration goes by the flag, while the timestamp
// getter returns whatever is stored.
TEST(RecordPattern, NewRecordAndPresenceFlags) {
  KCellularWcdmaRrcConnectionState r;
  EXPECT_FALSE(r.hasState());
  EXPECT_EQ(r.state(), 0);
  EXPECT_EQ(r.timestamp(), 0u);

  r.setState(7);
  r.setHasState(false);
  EXPECT_FALSE(r.hasState());
  EXPECT_EQ(r.state(), 0);  // an absent enumeration hides its stored value

  r.setTimestamp(5);
  r.setHasTimestamp(false);
  EXPECT_EQ(r.timestamp(), 5u);  // other getters still answer it
  // Both 7 and 5 are still stored at this point, yet the dictionary stays empty because it goes by
  // the flags.
  EXPECT_TRUE(r.dictionaryRepresentation().empty());
}

TEST(RecordPattern, ListOfRecordsAccessors) {
  KCellularWcdmaNbrCellMeas r;
  EXPECT_EQ(r.measUtraResultsCount(), 0u);
  // With no list created yet the answer is null. Once a list exists, an index past its end throws
  // instead, as the check after the first add shows.
  EXPECT_EQ(r.measUtraResultAtIndex(0), nullptr);

  r.addMeasUtraResult(std::make_shared<UtraCellMeasResult>());
  EXPECT_THROW(r.measUtraResultAtIndex(1), std::out_of_range);
  r.clearMeasUtraResults();
  EXPECT_EQ(r.measUtraResultsCount(), 0u);
  ASSERT_NE(r.measUtraResults(), nullptr);  // the emptied list stays
  KCellularWcdmaNbrCellMeas fresh;
  // An emptied list and one that was never created count as different here, although both hold
  // nothing and neither appears in the dictionary.
  EXPECT_FALSE(r.isEqual(&fresh));
  EXPECT_FALSE(r.dictionaryRepresentation().contains("meas_utra_result"));
}

TEST(RecordPattern, PackedListRangeError) {
  KCellularWcdmaSelReselCellInfo r;
  const std::uint32_t bands[] = {1, 8, 40};
  // The setter takes a pointer and a count, so the 3 has to match the array.
  r.setMultiBandInfos(bands, 3);
  EXPECT_EQ(r.multiBandInfoAtIndex(2), 40u);
  // Catches the error by hand to check its text too; index 3 is the first one past the end.
  try {
    r.multiBandInfoAtIndex(3);
    FAIL() << "no range error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "idx (3) is out of range (3)");
  }
}

TEST(RecordPattern, ReferenceFieldsAreSharedAndNoneClears) {
  KCellularEmmContext r;
  auto guti = std::make_shared<Guti>();
  r.setGuti(guti);
  // The same object, not a copy: the record shares it with the caller, so later changes through
  // `guti` are seen by the record as well.
  EXPECT_EQ(r.guti(), guti);
  r.setGuti(nullptr);
  EXPECT_FALSE(r.hasGuti());
}

TEST(RecordPattern, PresenceBitsFollowTheDeclaredOrder) {
  // Bit 0 timestamp, then the 32-bit fields by name: establishmentCause, releaseCause, state.
  KCellularWcdmaRrcConnectionState r;
  r.setState(1);
  const auto& d = r.descriptor();
  // Listed in declared order, which differs from bit order: state is declared second but holds bit
  // 3, because the 32-bit fields take their bits by name.
  std::vector<std::pair<std::string_view, int>> bits;
  for (const FieldDescriptor& f : d.fields) bits.emplace_back(f.key, f.presenceBit);
  EXPECT_EQ(bits,
            (std::vector<std::pair<std::string_view, int>>{
                {"timestamp", 0}, {"state", 3}, {"establishment_cause", 1}, {"release_cause", 2}}));
  // More than 32 flags don't fit in four bytes, so this record needs eight. Plmn keeps no flags at
  // all.
  EXPECT_EQ(KCellularGsmIdleConfig::kDescriptor.flagsBytes, 8);
  EXPECT_EQ(Plmn::kDescriptor.flagsBytes, 0);
}

TEST(RecordDecoding, BasicFieldsAndEnumNames) {
  // Field 1 is E8 07, that is 0x68 + 7 * 128 = 1000, and field 2 is 7.
  auto r = KCellularWcdmaRrcConnectionState::decodeFromBytes(Bytes{0x08, 0xE8, 0x07, 0x10, 0x07});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->timestamp(), 1000u);
  EXPECT_EQ(r->state(), 7);
  EXPECT_EQ(r->dictionaryRepresentation(),
            (Dictionary{{"timestamp", Value::u64(1000)},
                        {"state", Value::text("KWCDMA_RRC_CONN_STATE_CELL_DCH")}}));
}

// An empty message is valid and gives a record with nothing set. Null is kept for failed decoding,
// so callers can tell the two apart.
TEST(RecordDecoding, EmptyPayloadSucceeds) {
  auto r = KCellularWcdmaRrcConnectionState::decodeFromBytes(Bytes{});
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->dictionaryRepresentation().empty());
}

// The first three bytes are the key 428178, which is field 53522 (0xD112) with wire type 2; then
// comes the length 5. The five bytes left are read as the record's own fields, and the log shows
// tag and length in hex.
TEST(RecordDecoding, PayloadWrappedInMetricTagField) {
  LogCapture log;
  auto r = KCellularWcdmaRrcConnectionState::decodeFromBytes(
      Bytes{0x92, 0x91, 0x1A, 0x05, 0x08, 0xE8, 0x07, 0x10, 0x07});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->timestamp(), 1000u);
  EXPECT_EQ(r->state(), 7);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"valid metricId tag", "Unknown tag: d112:5"}));
}

TEST(RecordDecoding, WireEdgeCases) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    // Null in the rows that must fail, where there is no record to print.
    const char* dictionary;
  };
  // In the first row 0x0C is an end-group key, so the state after it is never read. 90 80 20 is
  // the key of field 65538, which is 65536 + 2 and so lands on state. The length near 2^64 would
  // wrap around if it were added to the read position. In the last row group 5 holds an empty
  // group 6, and reading resumes after 0x2C, the end of the outer one.
  const Case cases[] = {
      {"end-group key ends decoding with success",
       {0x08, 0x01, 0x0C, 0x10, 0x07},
       true,
       R"(["timestamp": 1])"},
      {"ten bytes of 0xFF store 0 and decoding goes on",
       {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x07},
       true,
       R"(["timestamp": 0, "state": "KWCDMA_RRC_CONN_STATE_CELL_DCH"])"},
      {"cut inside a value", {0x08, 0xE8}, false, nullptr},
      {"cut inside a key", {0x08, 0x01, 0x80}, false, nullptr},
      {"field 65538 aliases field 2",
       {0x90, 0x80, 0x20, 0x07},
       true,
       R"(["state": "KWCDMA_RRC_CONN_STATE_CELL_DCH"])"},
      {"undeclared field skipped",
       {0x28, 0x05, 0x10, 0x02},
       true,
       R"(["state": "KWCDMA_RRC_CONN_STATE_IDLE"])"},
      {"length near 2^64",
       {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       false,
       nullptr},
      {"length past the end", {0x2A, 0x05, 0x01}, false, nullptr},
      {"wire type 7", {0x2F, 0x00}, false, nullptr},
      {"field number 0", {0x00, 0x00}, false, nullptr},
      {"unterminated group", {0x2B, 0x08, 0x01}, false, nullptr},
      {"nested group skipped",
       {0x2B, 0x33, 0x34, 0x2C, 0x10, 0x03},
       true,
       R"(["state": "KWCDMA_RRC_CONN_STATE_ESTABLISH"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = KCellularWcdmaRrcConnectionState::decodeFromBytes(c.bytes);
    EXPECT_EQ(r != nullptr, c.ok);
    // The check before is not fatal, so a row that wrongly fails gets here with a null record.
    if (r && c.dictionary) {
      EXPECT_EQ(r->dictionaryRepresentation().textForm(), c.dictionary);
    }
  }
}

TEST(RecordDecoding, WireTypeIsNotComparedWithTheKind) {
  // drx_cycle_length_ms (uint32) sent as fixed32: a varint is read from its first byte, and the
  // bytes after it are read as fields.
  auto r =
      KCellularWcdmaRrcConfiguration::decodeFromBytes(Bytes{0x15, 0x05, 0x18, 0x01, 0x20, 0x00});
  ASSERT_NE(r, nullptr);
  // 0x15 announces four bytes for field 2, but just 0x05 is taken; then 18 01 sets field 3 and 20
  // 00 sets field 4. Taking four bytes would have left only 0x00, which is no valid key.
  EXPECT_EQ(r->dictionaryRepresentation().textForm(),
            R"(["drx_cycle_length_ms": 5, "is_mimo_configured": true, "is_dc_configured": false])");
}

TEST(RecordDecoding, FailureKeepsWhatWasDecoded) {
  KCellularWcdmaRrcConnectionState r;
  // State 7 is complete, then the key of the timestamp comes with no value behind it. The test
  // calls `readFrom` on its own record because `decodeFromBytes` returns null on failure and would
  // hide what was kept.
  const Bytes cut{0x10, 0x07, 0x08};
  WireReader reader(cut);
  EXPECT_FALSE(r.readFrom(reader));
  EXPECT_EQ(r.state(), 7);
  EXPECT_TRUE(r.hasTimestamp());  // flag set before the failed read
  EXPECT_EQ(r.timestamp(), 0u);
}

TEST(RecordDecoding, ZigZagAndBoolValues) {
  // rssi 5 -> -3, snr 4 -> 2; 4294967295 -> INT32_MIN.
  auto rx = RxInfo::decodeFromBytes(Bytes{0x08, 0x05, 0x20, 0x04});
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(rx->rssi(), -3);
  EXPECT_EQ(rx->snr(), 2);
  // The five value bytes make 2^32 - 1, the largest 32-bit input to ZigZag: 0x7FFFFFFF ^ -1 gives
  // the lowest int32.
  rx = RxInfo::decodeFromBytes(Bytes{0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  EXPECT_EQ(rx->rssi(), INT32_MIN);

  // Field 3 sent as 2: a boolean is true for a number other than 0, not just for 1.
  auto config = KCellularWcdmaRrcConfiguration::decodeFromBytes(Bytes{0x18, 0x02});
  ASSERT_NE(config, nullptr);
  EXPECT_TRUE(config->isMimoConfigured());
}

TEST(RecordDecoding, NestedRecordsAndLists) {
  // Two rx_info elements; the second is cut short inside its block, so decoding fails but
  // both elements stay.
  const Bytes ok{0x08, 0x01, 0x1A, 0x02, 0x08, 0x05, 0x1A, 0x02, 0x10, 0x09};
  auto m = KCellularWcdmaScellMeasurement::decodeFromBytes(ok);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->dictionaryRepresentation().textForm(),
            R"(["timestamp": 1, "rx_info": [["rssi": -3], ["rsrp_range": 9]]])");

  KCellularWcdmaScellMeasurement partial;
  // The second element claims four bytes and two are left. It is in the list before its block is
  // read, which is why the count is 2 even though reading fails.
  const Bytes cut{0x1A, 0x02, 0x08, 0x05, 0x1A, 0x04, 0x08, 0x05};
  WireReader reader(cut);
  EXPECT_FALSE(partial.readFrom(reader));
  EXPECT_EQ(partial.rxInfosCount(), 2u);

  // A nested record that stops at an end-group key: the rest of its block is not read as
  // fields of the outer record.
  auto early = KCellularWcdmaScellMeasurement::decodeFromBytes(
      Bytes{0x1A, 0x04, 0x08, 0x05, 0x0C, 0x10, 0x08, 0x02});
  // The block is 08 05 0C 10. The nested record stops at 0C, and the leftover 10 is passed over,
  // so the outer record goes on with 08 02. Had 10 been taken as an outer key, 08 would have
  // become the state.
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->dictionaryRepresentation().textForm(),
            R"(["timestamp": 2, "rx_info": [["rssi": -3]]])");
}

TEST(RecordDecoding, NestedRecordFieldKeepsLastOccurrence) {
  // guti (field 6 of the EMM context) twice: the second replaces the first, not merged.
  KCellularEmmContext first;
  auto a = std::make_shared<Guti>();
  a->setMTmsi(1);
  first.setGuti(a);
  KCellularEmmContext second;
  auto b = std::make_shared<Guti>();
  b->setMmec(2);
  second.setGuti(b);
  // Two encodings placed one after the other form one valid message in which field 6 occurs twice.
  std::vector<std::uint8_t> bytes = encode(first);
  const auto more = encode(second);
  bytes.insert(bytes.end(), more.begin(), more.end());
  auto r = KCellularEmmContext::decodeFromBytes(bytes);
  ASSERT_NE(r, nullptr);
  // The two identifiers set different fields, so a merged result would hold both and not equal
  // `b`.
  EXPECT_TRUE(r->guti()->isEqual(b.get()));
}

TEST(RecordDecoding, PackedListsAcceptBothForms) {
  // The first message is one packed block, 2A 02 with two elements; the second sends each element
  // under its own key 28. Both are field 5 and must give the same list.
  for (const Bytes& bytes : {Bytes{0x2A, 0x02, 0x01, 0x08}, Bytes{0x28, 0x01, 0x28, 0x08}}) {
    auto r = KCellularWcdmaSelReselCellInfo::decodeFromBytes(bytes);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->multiBandInfosCount(), 2u);
    EXPECT_EQ(r->multiBandInfos()[0], 1u);
    EXPECT_EQ(r->multiBandInfos()[1], 8u);
  }
}

TEST(RecordDecoding, MetricTagTable) {
  const auto tags = KBBMetricUtility::validMetricIdTags();
  ASSERT_EQ(tags.size(), 31u);
  // Checks the first and last entries to pin the table's order, which is not by number: 19 comes
  // last.
  EXPECT_EQ(tags.front().tag, 19972u);
  EXPECT_EQ(tags.back().tag, 19u);
  LogCapture log;
  EXPECT_TRUE(KBBMetricUtility::isValidMetricIdTag(20005, RxInfo::kDescriptor));
  EXPECT_FALSE(KBBMetricUtility::isValidMetricIdTag(20006, RxInfo::kDescriptor));
  // A single line for two calls: the accepted tag is logged and the rejected one is not.
  EXPECT_EQ(log.lines, std::vector<std::string>{"valid metricId tag"});
}

TEST(RecordEncoding, DictionaryFormOfEnumsAndLists) {
  KCellularWcdmaRrcConnectionState r;
  r.setState(42);
  r.setEstablishmentCause(23);
  // Enumerations are stored as signed numbers, so the text for an unknown value shows -1 and not a
  // large unsigned number.
  r.setReleaseCause(-1);
  EXPECT_EQ(r.dictionaryRepresentation().textForm(),
            R"x(["state": "(unknown: 42)", "establishment_cause": "(unknown: 23)", )x"
            R"x("release_cause": "(unknown: -1)"])x");

  KCellularWcdmaCellInfo cell;
  // Numbers that have no name in the table. 169 directly follows 168, which has one.
  for (std::int32_t band : {2, 20, 89, 169}) {
    cell.setWcdmaBand(band);
    EXPECT_EQ(*cell.dictionaryRepresentation().find("wcdma_band"),
              Value::text("(unknown: " + std::to_string(band) + ")"));
  }
  cell.setWcdmaBand(168);
  cell.setHspa(3);
  EXPECT_EQ(*cell.dictionaryRepresentation().find("wcdma_band"),
            Value::text("SYS_BAND_UMTS_BAND6"));
  EXPECT_EQ(*cell.dictionaryRepresentation().find("hspa"),
            Value::text("SYS_HS_IND_HSDPA_HSUPA_SUPP_CELL"));

  // A packed list is always in the dictionary, empty or not.
  EXPECT_EQ(KCellularWcdmaSelReselCellInfo().dictionaryRepresentation(),
            (Dictionary{{"multi_band_info", List{}}}));
  // A list of records behaves differently from a packed list: it is left out while it has no
  // elements.
  EXPECT_TRUE(KCellularWcdmaTxPower().dictionaryRepresentation().empty());
}

TEST(RecordEncoding, FieldNumberOrderAndPackedBlocks) {
  KCellularWcdmaCellInfo cell;
  cell.setTimestamp(1);
  cell.setMcc(1);
  cell.setMnc(1);
  cell.setLac(1);
  cell.setCellId(1);
  cell.setWcdmaBand(1);
  cell.setHspa(1);
  cell.setDlUarfcn(1);
  cell.setPsc(1);
  cell.setNumMncDigits(1);
  std::vector<std::uint32_t> numbers;
  // Works because the values are all 1 and the field numbers are below 16, so each field takes
  // exactly two bytes, a key and a value. Stepping by two visits the keys, and shifting by 3 drops
  // the wire type.
  for (std::size_t i = 0; i < encode(cell).size(); i += 2) numbers.push_back(encode(cell)[i] >> 3);
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 4, 5, 6, 7, 8, 9, 10, 13, 14}));
  // The dictionary keeps declaration order: hspa right after wcdma_band.
  std::vector<std::string> keys;
  for (const auto& e : cell.dictionaryRepresentation()) keys.emplace_back(e.key.view());
  EXPECT_EQ(keys[6], "hspa");

  KCellularWcdmaSelReselCellInfo resel;
  // The empty packed list, always shown in the dictionary, writes no key on the wire.
  EXPECT_TRUE(encode(resel).empty());
  resel.addMultiBandInfo(1);
  resel.addMultiBandInfo(8);
  EXPECT_EQ(encode(resel), (Bytes{0x2A, 0x02, 0x01, 0x08}));
  // A negative enumeration is sign-extended to ten bytes.
  KCellularWcdmaRrcConnectionState state;
  state.setState(-1);
  // One byte for the key and ten for the value.
  EXPECT_EQ(encode(state).size(), 11u);
}

TEST(RecordEncoding, RoundTripIsEqual) {
  KCellularWcdmaTxPower power;
  power.setTimestamp(1700000000000);
  auto info = std::make_shared<TxPowerInfo>();
  info->setPucchTxPower(-12);
  info->setPuschTxPower(23);
  info->setSubframeIndex(9);
  power.addTxPowerInfo(info);
  // An element without fields is sent as a key with length 0. It must come back as a second
  // element, or the equality below fails.
  power.addTxPowerInfo(std::make_shared<TxPowerInfo>());
  auto decoded = KCellularWcdmaTxPower::decodeFromBytes(encode(power));
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isEqual(&power));
  // Equal records must have equal hashes, also when one of them was built by decoding.
  EXPECT_EQ(decoded->hash(), power.hash());
}

TEST(RecordEquality, HashConstantsAndTypeAndPresence) {
  KCellularWcdmaRrcConnectionState r;
  r.setTimestamp(1);
  EXPECT_EQ(r.hash(), 2654435761u);
  KCellularWcdmaRrcConnectionState e;
  e.setState(-1);
  // This is 2^64 - 2654435761, the negative of the hash that the value 1 gives above. The -1
  // therefore enters the hash sign-extended to 64 bits, with wraparound, and not as 4294967295.
  EXPECT_EQ(e.hash(), 18446744071055115855u);

  // Same field values, different types.
  KCellularWcdmaRrcConfiguration other;
  other.setTimestamp(1);
  // Both have timestamp 1 and nothing else set, so the type is all that tells them apart.
  EXPECT_FALSE(r.isEqual(&other));
  EXPECT_FALSE(r.isEqual(nullptr));

  // Present with 0 differs from absent.
  KCellularWcdmaRrcConnectionState zero, absent;
  zero.setState(0);
  EXPECT_FALSE(zero.isEqual(&absent));
}

TEST(RecordCopy, ShallowCopyToAndMerge) {
  KCellularWcdmaTxPower source;
  source.setTimestamp(3);
  KCellularWcdmaTxPower target;
  auto kept = std::make_shared<TxPowerInfo>();
  target.addTxPowerInfo(kept);
  source.copyTo(target);  // no elements on the source: the target's list stays
  EXPECT_EQ(target.txPowerInfosCount(), 1u);
  EXPECT_EQ(target.timestamp(), 3u);

  auto element = std::make_shared<TxPowerInfo>();
  source.addTxPowerInfo(element);
  source.copyTo(target);  // replaced by the source's elements, shared
  ASSERT_EQ(target.txPowerInfosCount(), 1u);
  // The target now holds the very same element as the source. A change made through one is seen
  // through the other.
  EXPECT_EQ(target.txPowerInfoAtIndex(0), element);

  KCellularWcdmaTxPower merged;
  // Merging appends lists, where `copyTo` replaces them: one source element merged twice gives
  // two.
  merged.mergeFrom(source);
  merged.mergeFrom(source);
  EXPECT_EQ(merged.txPowerInfosCount(), 2u);
  // Goes from 2 to 4. Walking the live list while adding to it would never reach an end, so the
  // elements to append are fixed first.
  merged.mergeFrom(merged);  // into itself: appends a snapshot of its own elements
  EXPECT_EQ(merged.txPowerInfosCount(), 4u);
}

TEST(RecordCopy, MergeOfNestedRecordMergesWhenBothHaveOne) {
  KCellularEmmContext a, b;
  auto ga = std::make_shared<Guti>();
  ga->setMTmsi(1);
  a.setGuti(ga);
  auto gb = std::make_shared<Guti>();
  gb->setMmec(2);
  b.setGuti(gb);
  a.mergeFrom(b);
  // The target keeps its own nested object and fills it in place, so others who share `ga` see the
  // new mmec as well. Decoding the field twice replaces the object instead.
  EXPECT_EQ(a.guti(), ga);
  EXPECT_EQ(a.guti()->mTmsi(), 1u);
  EXPECT_EQ(a.guti()->mmec(), 2u);
}

TEST(RecordCopy, DeepCopyOwnsEverything) {
  KCellularWcdmaSelReselCellInfo r;
  r.addMultiBandInfo(5);
  r.addEutraPrioInfo(std::make_shared<EutraFreqInfo>());
  auto copy = r.copy();
  EXPECT_TRUE(copy->isEqual(&r));
  // Equal in content but a different object: nested elements are copied too, unlike with `copyTo`.
  EXPECT_NE(copy->eutraPrioInfoAtIndex(0), r.eutraPrioInfoAtIndex(0));
  EXPECT_NE(copy->multiBandInfos(), r.multiBandInfos());
  // Changing the original afterwards must leave the copy's list at one element.
  r.addMultiBandInfo(6);
  EXPECT_EQ(copy->multiBandInfosCount(), 1u);

  // A value kept behind a cleared flag stays hidden in the copy.
  KCellularWcdmaRrcConnectionState s;
  s.setTimestamp(9);
  s.setHasTimestamp(false);
  auto sc = s.copy();
  EXPECT_FALSE(sc->hasTimestamp());
  EXPECT_TRUE(sc->isEqual(&s));
}

TEST(RecordCopy, DescriptionEndsWithTheDictionary) {
  KCellularWcdmaRrcConnectionState r;
  r.setState(2);
  const std::string d = r.description();
  // Finding the text at position 0 is a starts-with test. What stands between this prefix and the
  // closing bracket is left unchecked.
  EXPECT_EQ(d.rfind("<KCellularWcdmaRrcConnectionState: ", 0), 0u);
  EXPECT_NE(d.find(R"(> ["state": "KWCDMA_RRC_CONN_STATE_IDLE"])"), std::string::npos);
}
