// The particular rules of the UMTS reselection, LTE, GSM, NAS, bearer and SIM records: kinds and
// value names that differ from their neighbours, getters with a default, packed lists at
// different numbers, more than 32 presence flags, single nested records, lists that arrive
// interleaved, and undeclared numbers next to declared ones and to metric tags.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "log_capture.h"
#include "records/records.h"

using platform::Dictionary;
using platform::List;
using platform::Value;

namespace {

using Wire = std::vector<std::uint8_t>;

// Cuts the number into groups of seven bits, lowest group first, with the top bit set on each byte
// that has another after it. For 300 the loop emits 0xAC and leaves 2, which the last line emits
// as 0x02. Zero never enters the loop, so that last push is what gives it its single 0x00 byte.
Wire varint(std::uint64_t v) {
  Wire out;
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
  out.push_back(static_cast<std::uint8_t>(v));
  return out;
}
// Takes the left side by value, so a chain of `+` grows a copy and the named pieces of a message
// can be used again, as `file` and `element` are below.
Wire operator+(Wire a, const Wire& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Joins field number and wire type into one varint. The number is widened before the shift so that
// no high bits are lost. Number 19 with type 0 gives 152, which is sent as the two bytes 0x98
// 0x01.
Wire key(std::uint32_t number, std::uint32_t wireType) {
  return varint((std::uint64_t{number} << 3) | wireType);
}
Wire varintField(std::uint32_t number, std::uint64_t v) { return key(number, 0) + varint(v); }
// Nested records, byte strings and packed lists share wire type 2, so this one helper builds them
// all. An empty body still yields the key and a zero length: the field is then present but empty,
// which differs from leaving it out.
Wire delimited(std::uint32_t number, const Wire& body) {
  return key(number, 2) + varint(body.size()) + body;
}

// Throws on an unknown name, so a misspelt table row ends the test with that name in the message
// and no caller has to check for null.
const RecordDescriptor& recordNamed(std::string_view name) {
  for (const RecordDescriptor* d : allRecordDescriptors()) {
    if (d->name == name) return *d;
  }
  throw std::invalid_argument("no record " + std::string(name));
}

// Looks the field up by its dictionary key, so the tables below need no field numbers. It returns
// a reference into the descriptor's own table, not a copy.
const FieldDescriptor& fieldKeyed(const RecordDescriptor& d, std::string_view key) {
  for (const FieldDescriptor& f : d.fields) {
    if (f.key == key) return f;
  }
  throw std::invalid_argument("no field " + std::string(key) + " in " + std::string(d.name));
}

// Decodes into a new record of the type; a malformed input fails the test.
std::shared_ptr<WireCodable> decode(const RecordDescriptor& d, const Wire& bytes) {
  std::shared_ptr<WireCodable> record = d.create();
  WireReader reader(bytes);
  // EXPECT and not ASSERT, because the fatal form can't be used in a function that returns a
  // value. After a failure the caller still gets the record with whatever was decoded and goes on.
  EXPECT_TRUE(record->readFrom(reader)) << d.name;
  return record;
}

// Copies the bytes out of the writer, which is gone once the function returns.
Wire encode(const WireCodable& record) {
  WireWriter w;
  record.writeTo(w);
  return {w.span().begin(), w.span().end()};
}

// One field of an element record that makes the element recognisable in a dictionary.
struct Marker {
  // Not owned: it points into the descriptor table that `markerOf` searched.
  const FieldDescriptor* field;
  // Must stay in step with `dictionary`, which gives the decoded form of the same `v`. For field 1
  // and v = 7, a uint32 field gives 08 07 and a bytes field gives 0A 01 07.
  Wire body(std::uint32_t v) const {
    return field->kind == FieldKind::Bytes ? key(field->number, 2) + varint(1) + Wire{uint8(v)}
                                           : varintField(field->number, v);
  }
  // Holds the marker as its one entry. An element type with a packed list would not match it,
  // since such a list is in the dictionary even when empty. The bytes form cuts `v` to eight bits
  // just as `body` does, so the two agree for larger values as well.
  Dictionary dictionary(std::uint32_t v) const {
    const Value value =
        field->kind == FieldKind::Bytes ? Value(platform::bytesOf({uint8(v)})) : Value::u32(v);
    return Dictionary{{field->key, value}};
  }
  static std::uint8_t uint8(std::uint32_t v) { return static_cast<std::uint8_t>(v); }
};

// Prefers a uint32 field because its wire value is also its dictionary value; a signed field would
// be ZigZag-decoded and an enumeration turned into text. Bytes are the fallback for records
// without a uint32. A record with neither throws, so a new element type of that sort is noticed
// instead of skipped.
Marker markerOf(const RecordDescriptor& d) {
  for (const FieldDescriptor& f : d.fields) {
    if (f.kind == FieldKind::UInt32) return {&f};
  }
  for (const FieldDescriptor& f : d.fields) {
    if (f.kind == FieldKind::Bytes) return {&f};
  }
  throw std::invalid_argument("no marker field in " + std::string(d.name));
}

}  // namespace

// A varint on the wire as each field's own kind and enumeration read it; encoding gives it back
// (a boolean as 1).
TEST(RecordParts, FieldKindsAndValueNames) {
  struct Case {
    const char* record;
    const char* key;
    // The raw varint as sent, before ZigZag decoding or name lookup.
    std::uint64_t wire;
    Value expected;
  };
  const auto text = [](const char* t) { return Value::text(t); };
  // Many rows send 3 because it tells the kinds apart: a signed field undoes ZigZag and reads (3
  // >> 1) ^ -1 = -2, while an unsigned one reads 3. In the same way 189 becomes 94 ^ -1 = -95.
  // Enumeration rows sit at the edges of the name tables, such as causes 30 and 31, or 253 and
  // 254, so a name shifted by one entry shows up.
  const Case cases[] = {
      // UMTS reselection and neighbours
      {"KCellularWcdmaSelReselCellInfo", "duplex_mode", 0, text("FDD")},
      {"KCellularWcdmaSelReselCellInfo", "duplex_mode", 1, text("TDD")},
      {"KCellularWcdmaSelReselCellInfo", "duplex_mode", 2, text("(unknown: 2)")},
      {"KCellularWcdmaSelReselCellInfo", "s_rxlev", 3, Value::i32(-2)},
      {"KCellularWcdmaSelReselCellInfo", "s_search_rat", 3, Value::i32(-2)},
      {"KCellularWcdmaSelReselCellInfo", "cell_barred", 5, Value::u32(5)},
      {"UtraCellMeasResult", "rscp", 3, Value::i32(-2)},
      {"UtraCellMeasResult", "ecno", 3, Value::u32(3)},
      {"LteCellMeasResult", "rsrq", 3, Value::i32(-2)},
      // LTE RRC, serving cell, DRX
      {"KCellularLteRrcState", "cause", 30, text("KLTE_RRC_CAUSE_REEST_OTHER_FAIL_INTEG_CHECK")},
      {"KCellularLteRrcState", "cause", 31, text("(unknown: 31)")},
      {"KCellularLteRrcState", "cause", 253, text("(unknown: 253)")},
      {"KCellularLteRrcState", "cause", 254, text("KLTE_RRC_CAUSE_NO_SERVICE")},
      {"KCellularLteRrcState", "cause", 255, text("KLTE_RRC_CAUSE_NA")},
      {"KCellularLteRrcState", "prev_state", 3, text("KLTE_RRC_STATE_CONNECTED")},
      {"KCellularLteCdrxConfig", "rrc_state", 3, text("KLTE_RRC_STATE_CONNECTED")},
      {"RsrpRsrqSinr", "rsrp0", 189, Value::i32(-95)},
      {"KCellularLteServingCellMeasurement", "is_connected_mode", 2, Value::boolean(true)},
      // LTE reselection and carriers
      {"KCellularLteSelReselCellInfo", "QRxLevMin", 3, Value::i32(-2)},
      {"KCellularLteSelReselCellInfo", "Q_hyst", 3, Value::u32(3)},
      {"KCellularLteSelReselCellInfo", "Thresh_serving_lowQ", 3, Value::u32(3)},
      {"NbrEutra", "Q_offset", 3, Value::i32(-2)},
      {"NbrEutra", "Pmax", 3, Value::i32(-2)},
      {"NbrEutra", "Thres_X_highP", 3, Value::u32(3)},
      {"NbrEutra", "dl_bw", 6, Value::u32(6)},
      {"NbrEutra", "frame_type", 1, text("TDD")},
      {"NbrEutra", "frame_type", 3, text("(unknown: 3)")},
      {"SecondaryComponentCarrier", "rssi", 3, Value::i32(-2)},
      // LTE neighbours: signed and unsigned side by side
      {"RuvErrcNbrEutraMeas", "nbr_rsrq", 3, Value::i32(-2)},
      {"RuvErrcNbrUtraMeas", "rscp", 3, Value::i32(-2)},
      {"RuvErrcNbrUtraMeas", "ecno", 3, Value::u32(3)},
      {"RuvErrcNbrGeranMeas", "rxlev", 3, Value::u32(3)},
      // GSM
      {"KCellularGsmScellInfo", "state", 0, text("(unknown: 0)")},
      {"KCellularGsmScellInfo", "state", 1, text("DEDICATED_STATE")},
      {"KCellularGsmScellInfo", "state", 3, text("(unknown: 3)")},
      {"KCellularGsmScellInfo", "gsm_band", 2, text("(unknown: 2)")},
      {"KCellularGsmScellInfo", "gsm_band", 44, text("SYS_BAND_GSM_EGSM_900")},
      {"KCellularGsmIdleConfig", "gsm_band", 44, Value::u32(44)},
      {"KCellularGsmIdleConfig", "emerg_call_allowed", 5, Value::u32(5)},
      {"KCellularGsmIdleScellMeasurement", "idle_rxlev_dBm", 3, Value::i32(-2)},
      {"KCellularGsmGprsConfig", "gprs_sup", 7, Value::boolean(true)},
      {"KCellularGsmGprsConfig", "sp_pg_cy", 0, Value::boolean(false)},
      // Non-zero only above bit 31: still true.
      {"KCellularGsmGprsConfig", "ext_upl_tbf_supported", 1ull << 32, Value::boolean(true)},
      {"LteNcellMeas", "rsrp", 3, Value::u32(3)},
      {"UmtsNcellMeas", "cpich_rscp", 3, Value::u32(3)},
      {"UmtsNcellMeas", "cpich_ecn0", 3, Value::u32(3)},
      // NAS: one enumeration per context, shared ones named alike
      {"KCellularMmContext", "update_status", 0, text("(unknown: 0)")},
      {"KCellularMmContext", "update_status", 1, text("STATUS_UPDATED")},
      {"KCellularEmmContext", "update_status", 2, text("EPS_STATUS_ROAMING_NOT_ALLOWED")},
      {"KCellularGmmContext", "update_status", 2, text("GPRS_STATUS_ROAMING_NOT_ALLOWED")},
      {"KCellularEmmContext", "reject_cause", 24,
       text("EMM_CAUSE_SECURITY_MODE_REJECTED_UNSPECIFIED")},
      {"KCellularMmContext", "reject_cause", 24, text("(unknown: 24)")},
      {"KCellularGmmContext", "reject_cause", 24, text("(unknown: 24)")},
      {"KCellularEmmContext", "reject_cause", 63, text("(unknown: 63)")},
      {"KCellularMmContext", "reject_cause", 63,
       text("KNAS_MM_REJ_CAUSE_RETRY_UPON_ENTRY_TO_NEW_CELL")},
      {"KCellularGmmContext", "reject_cause", 63,
       text("KNAS_MM_REJ_CAUSE_RETRY_UPON_ENTRY_TO_NEW_CELL")},
      {"KCellularEmmContext", "reg_status", 12, text("KREG_STATUS_POWER_OFF_NO_SERVICE")},
      {"KCellularMmContext", "reg_status", 12, text("KREG_STATUS_POWER_OFF_NO_SERVICE")},
      {"KCellularGmmContext", "reg_status", 12, text("KREG_STATUS_POWER_OFF_NO_SERVICE")},
      {"KCellularMmContext", "proc_failure_cause", 15, text("KNAS_MM_PROC_FAILURE_CAUSE_OTHER")},
      {"KCellularGmmContext", "proc_failure_cause", 15, text("KNAS_MM_PROC_FAILURE_CAUSE_OTHER")},
      {"KCellularGmmContext", "reg_proc", 10, text("KNAS_MM_REG_PROC_PROC_NONE")},
      {"KCellularEmmContext", "reg_proc", 8, text("(unknown: 8)")},
      // Bearers
      {"BearerContext", "pdp_type", 2, text("PDP_TYPE_IPv4v6")},
      {"BearerContext", "primary_dns_type", 0, text("PDP_TYPE_IPv4")},
      {"BearerContext", "secondary_dns_type", 8, text("(unknown: 8)")},
      {"KCellularActivatedBearerContexts", "bearer_context_count", 0, Value::u32(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + "." + c.key + " = " + std::to_string(c.wire));
    const RecordDescriptor& d = recordNamed(c.record);
    const FieldDescriptor& f = fieldKeyed(d, c.key);
    // One field makes up the whole message, so the encoded result can be compared byte for byte.
    const Wire bytes = varintField(f.number, c.wire);
    const auto record = decode(d, bytes);
    // Looked up by key instead of comparing the whole dictionary: records with a packed list, such
    // as KCellularWcdmaSelReselCellInfo, also carry that list while it is empty.
    const Dictionary dict = record->dictionaryRepresentation();
    const Value* value = dict.find(c.key);
    // Fatal because the next line dereferences the pointer. It leaves the whole test, so the rows
    // after a missing key are not run.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, c.expected);
    // A number without a name survives: cause 31 reads as "(unknown: 31)" in the dictionary, yet
    // goes out as 31 again. Booleans lose their number, so a sent 7 is expected back as 1.
    EXPECT_EQ(encode(*record),
              f.kind == FieldKind::Bool ? varintField(f.number, c.wire != 0) : bytes);
  }
}

// What an enumeration getter answers depends on the presence flag, not on the stored number. The
// checks cover fields never set, a field set and then cleared, and a field present with 0.
TEST(RecordParts, AbsentEnumerationsAnswerTheirDefault) {
  // Two fields answer 1, the first value of their tables, when absent; all others answer 0.
  KCellularGsmScellInfo scell;
  EXPECT_EQ(scell.state(), 1);
  EXPECT_EQ(scell.gsmBand(), 0);
  // Leaves 2 stored behind a cleared flag. The getter must answer the default 1, not the stored 2.
  scell.setState(2);
  scell.setHasState(false);
  EXPECT_EQ(scell.state(), 1);
  KCellularMmContext mm;
  EXPECT_EQ(mm.updateStatus(), 1);
  // 0x18 is the key of field 3 with wire type 0, followed by the value 0. The field is present, so
  // its real 0 wins over the default 1 that the line above sees.
  EXPECT_EQ(KCellularMmContext::decodeFromBytes(Wire{0x18, 0x00})->updateStatus(), 0);

  KCellularEmmContext emm;
  KCellularGmmContext gmm;
  EXPECT_EQ(emm.updateStatus(), 0);
  EXPECT_EQ(gmm.updateStatus(), 0);
  KCellularLteRrcState rrc;
  // The OR of the getters is 0 only when each of them is 0, so one check covers the three fields.
  EXPECT_EQ(rrc.state() | rrc.prevState() | rrc.cause(), 0);
  KCellularLteCdrxConfig cdrx;
  EXPECT_EQ(cdrx.rrcState(), 0);
  NbrEutra nbr;
  EXPECT_EQ(nbr.frameType(), 0);
  SecondaryComponentCarrier scc;
  EXPECT_EQ(scc.state(), 0);
  BearerContext bearer;
  EXPECT_EQ(bearer.pdpType() | bearer.primaryDnsType() | bearer.secondaryDnsType(), 0);

  // Defaults never show in the dictionary form.
  for (const WireCodable* r : std::initializer_list<const WireCodable*>{
           &scell, &mm, &emm, &gmm, &rrc, &cdrx, &nbr, &scc, &bearer}) {
    // `scell` still stores the 2 set above, so this also shows that the dictionary goes by the
    // flags and not by stored values.
    EXPECT_TRUE(r->dictionaryRepresentation().empty()) << r->descriptor().name;
  }
}

TEST(RecordParts, PackedListsAtTheirOwnNumbers) {
  struct Case {
    const char* record;
    std::uint32_t number;
    // True where the elements are signed and ZigZag-coded on the wire.
    bool zigZag;
  };
  const Case cases[] = {
      {"KCellularWcdmaSelReselCellInfo", 5, false},
      {"KCellularLteSelReselCellInfo", 2, false},
      {"KCellularGsmCsRfMeasurement", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const RecordDescriptor& d = recordNamed(c.record);
    // Found by number, not by key, so the test pins both the field's number and its element kind.
    const FieldDescriptor* f = d.fieldWithNumber(c.number);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, c.zigZag ? FieldKind::PackedSInt32 : FieldKind::PackedUInt32);

    // Always in the dictionary, and nothing on the wire while empty.
    const auto empty = decode(d, {});
    // The whole dictionary is compared: in these three record types nothing but the packed list
    // shows up for empty input.
    EXPECT_EQ(empty->dictionaryRepresentation(), (Dictionary{{f->key, List{}}}));
    EXPECT_TRUE(encode(*empty).empty());

    // Single varints and packed blocks mixed keep their arrival order; encoding packs them.
    const auto r = decode(
        d, varintField(c.number, 1) + delimited(c.number, {0x08, 0x03}) + varintField(c.number, 5));
    // The wire values arrive as 1, 8, 3, 5. Undoing ZigZag gives -1, 4, -2, -3, and the unsigned
    // lists keep the numbers as they are.
    const List expected = c.zigZag
                              ? List{Value::i32(-1), Value::i32(4), Value::i32(-2), Value::i32(-3)}
                              : List{Value::u32(1), Value::u32(8), Value::u32(3), Value::u32(5)};
    EXPECT_EQ(r->dictionaryRepresentation(), (Dictionary{{f->key, expected}}));
    // One block of four bytes, whichever way the elements came in. The signed list expects the
    // same bytes, since writing applies ZigZag again: -1 goes back to 1 and 4 to 8.
    EXPECT_EQ(encode(*r), delimited(c.number, {0x01, 0x08, 0x03, 0x05}));
  }

  KCellularGsmCsRfMeasurement rf;
  const std::int32_t powers[] = {-3, 24};
  rf.setCsTxPwrs(powers, 2);
  EXPECT_EQ(rf.csTxPwrAtIndex(0), -3);
  // A try block instead of EXPECT_THROW, because the text of the error is checked too. Index 2 is
  // the first one outside a list of two, so it tests the boundary itself.
  try {
    rf.csTxPwrAtIndex(2);
    FAIL() << "no range error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "idx (2) is out of range (2)");
  }
}

// The field's own name begins with "has", so `hasUplink` reads the value and `hasHasUplink` the
// presence flag. The two are easy to swap; setting the value to false while the flag becomes true
// tells them apart.
TEST(RecordParts, HasUplinkAccessors) {
  SecondaryComponentCarrier scc;
  scc.setHasUplink(false);
  EXPECT_FALSE(scc.hasUplink());
  EXPECT_TRUE(scc.hasHasUplink());
  EXPECT_EQ(scc.dictionaryRepresentation(), (Dictionary{{"has_uplink", Value::boolean(false)}}));
  scc.setHasHasUplink(false);
  EXPECT_FALSE(scc.dictionaryRepresentation().contains("has_uplink"));
  // Raises the flag without giving a value, so encoding writes what was stored before, the false
  // from above. 0x38 is the key of field 7 with wire type 0.
  scc.setHasHasUplink(true);
  EXPECT_EQ(encode(scc), (Wire{0x38, 0x00}));
}

// With 34 flags a 32-bit mask is too small: a shift that wrapped would make two fields share a
// bit. Decoding each field alone and then the others without it shows such sharing from both
// sides.
TEST(RecordParts, GsmIdleConfigKeepsItsThirtyFourFlagsApart) {
  const RecordDescriptor& d = KCellularGsmIdleConfig::kDescriptor;
  // The counts 33 and 32 further down follow from this size, so a change to the record's fields
  // has to be carried through to them.
  ASSERT_EQ(d.fields.size(), 34u);
  // Each field carries its own number as its value, so a value stored in the wrong member is
  // noticed as well as a wrong flag. It handles uint64 and treats other kinds as uint32; a new
  // field of another kind needs its own case here.
  const auto valueOf = [](const FieldDescriptor& f) {
    return f.kind == FieldKind::UInt64 ? Value::u64(f.number) : Value::u32(f.number);
  };
  Wire all;
  for (const FieldDescriptor& f : d.fields) all = all + varintField(f.number, f.number);

  for (const FieldDescriptor& f : d.fields) {
    SCOPED_TRACE(f.key);
    // Only this field: only its flag is set.
    const Wire alone = varintField(f.number, f.number);
    const auto one = decode(d, alone);
    EXPECT_EQ(one->dictionaryRepresentation(), (Dictionary{{f.key, valueOf(f)}}));
    EXPECT_EQ(encode(*one), alone);
    // Every field but this one: its flag alone is clear.
    Wire others;
    for (const FieldDescriptor& g : d.fields) {
      // Compares addresses, which identify the field because both loops walk the same table.
      if (&g != &f) others = others + varintField(g.number, g.number);
    }
    const Dictionary dict = decode(d, others)->dictionaryRepresentation();
    EXPECT_EQ(dict.size(), 33u);
    EXPECT_FALSE(dict.contains(f.key));
  }

  // Clearing the flag in the high half of the word through the accessors.
  auto r = KCellularGsmIdleConfig::decodeFromBytes(all);
  ASSERT_NE(r, nullptr);
  // Two flags are cleared out of 34, which leaves the 32 entries checked below. The flags read in
  // between must survive, so a mask that reached beyond its own bit would fail here.
  r->setHasTypeOfCurChan(false);
  r->setHasTimestamp(false);
  EXPECT_TRUE(r->hasSi2TerNeeded());
  EXPECT_TRUE(r->hasTmpOffset());
  EXPECT_TRUE(r->hasAcc());
  EXPECT_EQ(r->dictionaryRepresentation().size(), 32u);
  r->setHasSi2TerNeeded(false);
  EXPECT_FALSE(r->hasSi2TerNeeded());
  EXPECT_TRUE(r->hasEcsc());
}

// avg_values, guti, lai and rai: present with an empty body, and the last occurrence wins.
TEST(RecordParts, SingleNestedRecordsAreReplacedNotMerged) {
  // Counts the fields visited, so that the test can't pass by finding none. The check at the end
  // is a lower bound, which lets records with further nested fields be added without touching it.
  int seen = 0;
  for (const RecordDescriptor* d : allRecordDescriptors()) {
    for (const FieldDescriptor& f : d->fields) {
      if (f.kind != FieldKind::Record) continue;
      SCOPED_TRACE(std::string(d->name) + "." + std::string(f.key));
      ++seen;
      const Marker marker = markerOf(*f.recordType);
      const auto nested = [&](const WireCodable& r) {
        const Dictionary dict = r.dictionaryRepresentation();
        const Value* v = dict.find(f.key);
        return v != nullptr && v->dictionary() != nullptr ? *v->dictionary()
                                                          : Dictionary{{"missing", Value()}};
      };
      EXPECT_EQ(nested(*decode(*d, delimited(f.number, {}))), Dictionary{});
      // The empty occurrence comes second and must wipe out the 7. Merging would have kept it.
      EXPECT_EQ(nested(*decode(*d, delimited(f.number, marker.body(7)) + delimited(f.number, {}))),
                Dictionary{});
      const auto last = decode(*d, delimited(f.number, {}) + delimited(f.number, marker.body(7)));
      EXPECT_EQ(nested(*last), marker.dictionary(7));
      // Two occurrences came in and one goes out, holding just the last body.
      EXPECT_EQ(encode(*last), delimited(f.number, marker.body(7)));
      EXPECT_FALSE(decode(*d, {})->dictionaryRepresentation().contains(f.key));
    }
  }
  EXPECT_GE(seen, 4);
}

// Elements of several lists arriving interleaved each keep their arrival order in their own
// list; encoding writes every list in field-number order. An element without fields counts.
TEST(RecordParts, InterleavedListsKeepTheirOwnOrder) {
  // Walks the descriptors instead of naming records, so a new record with lists of records is
  // covered without a change here.
  for (const RecordDescriptor* d : allRecordDescriptors()) {
    std::vector<const FieldDescriptor*> lists;
    for (const FieldDescriptor& f : d->fields) {
      if (f.kind == FieldKind::Records) lists.push_back(&f);
    }
    if (lists.empty()) continue;
    SCOPED_TRACE(d->name);
    Wire arrived;
    // Ordered by field number, so joining its entries gives the bytes that encoding must produce.
    std::map<std::uint32_t, Wire> byNumber;
    std::map<std::string_view, List> expected;
    for (std::uint32_t round = 0; round < 3; ++round) {
      for (std::size_t j = 0; j < lists.size(); ++j) {
        // Starts each round one list further on. With two lists A and B the arrival order is A B,
        // B A, A B, so elements of the same list are sometimes adjacent and sometimes apart.
        const FieldDescriptor& f = *lists[(j + round) % lists.size()];
        const Marker marker = markerOf(*f.recordType);
        // The tens digit is the round and the last digit the position in it, so 21 is the second
        // element of the third round. Values stay distinct for up to ten lists, and an element in
        // the wrong place is easy to recognise.
        const auto v = static_cast<std::uint32_t>(10 * round + j);
        // The middle round of the first list carries an empty element.
        const bool empty = round == 1 && &f == lists.front();
        const Wire element = delimited(f.number, empty ? Wire{} : marker.body(v));
        arrived = arrived + element;
        byNumber[f.number] = byNumber[f.number] + element;
        expected[f.key].push_back(empty ? Dictionary{} : marker.dictionary(v));
      }
    }
    const auto r = decode(*d, arrived);
    const Dictionary dict = r->dictionaryRepresentation();
    // Looks at the lists of records one by one, since the record may also show an empty packed
    // list that is not part of `expected`.
    for (const FieldDescriptor* f : lists) {
      const Value* v = dict.find(f->key);
      ASSERT_NE(v, nullptr) << f->key;
      EXPECT_EQ(*v, Value(expected[f->key])) << f->key;
    }
    Wire ordered;
    for (const auto& [number, elements] : byNumber) ordered = ordered + elements;
    // Nothing but these lists was sent, and an empty packed list writes no bytes, so the whole
    // encoding can be compared.
    EXPECT_EQ(encode(*r), ordered);
  }
}

// Undeclared numbers between declared ones are skipped whatever their wire type; a number that
// is a metric tag unwraps instead, unless the record declares it (19).
TEST(RecordParts, UndeclaredNumbersAndMetricTags) {
  struct Case {
    const char* what;
    const char* record;
    Wire bytes;
    Dictionary expected;
    // The exact log lines expected from decoding; empty where no metric tag is met.
    std::vector<std::string> log;
  };
  const Wire plmn{0x13, 0xF0, 0x54};
  // Field numbers count modulo 65536, so 65555 reaches field 19. For a metric tag only key and
  // length are consumed and the body is read as fields of the same record. The log gives tag and
  // length in hex: 54017 with the two bytes 10 07 is "d301:2". The row that skips 14 to 20 covers
  // wire types 0, 2, 5, 1 and a group; field 1 inside that group must not end up as the record's
  // timestamp.
  const Case cases[] = {
      {"19 declared as cr_offset",
       "KCellularGsmIdleConfig",
       varintField(19, 5),
       {{"cr_offset", Value::u32(5)}},
       {}},
      {"65555 aliases the declared 19",
       "KCellularGsmIdleConfig",
       varintField(65555, 5),
       {{"cr_offset", Value::u32(5)}},
       {}},
      {"19 declared as Thresh_serving_lowQ",
       "KCellularLteSelReselCellInfo",
       varintField(19, 5),
       {{"multi_band_info", List{}}, {"Thresh_serving_lowQ", Value::u32(5)}},
       {}},
      {"19 undeclared: a metric tag, unwrapped",
       "KCellularWcdmaSelReselCellInfo",
       delimited(19, varintField(21, 3)),
       {{"multi_band_info", List{}}, {"s_cell_prio", Value::u32(3)}},
       {"valid metricId tag", "Unknown tag: 13:3"}},
      {"14 to 18 and 20 undeclared and skipped before 21",
       "KCellularWcdmaSelReselCellInfo",
       varintField(14, 1) + delimited(15, {1, 2}) + key(16, 5) + Wire{1, 2, 3, 4} + key(17, 1) +
           Wire{1, 2, 3, 4, 5, 6, 7, 8} + key(18, 3) + varintField(1, 9) + key(18, 4) +
           varintField(20, 300) + varintField(21, 3) + varintField(13, 3),
       {{"multi_band_info", List{}},
        {"s_search_rat", Value::i32(-2)},
        {"s_cell_prio", Value::u32(3)}},
       {}},
      {"54017 undeclared: only its length is read",
       "KCellularGsmIdleConfig",
       delimited(54017, varintField(2, 7)),
       {{"arfcn_bcch", Value::u32(7)}},
       {"valid metricId tag", "Unknown tag: d301:2"}},
      {"RoutingAreaId drops field 2",
       "RoutingAreaId",
       delimited(1, plmn) + varintField(2, 9) + varintField(3, 5) + varintField(4, 6),
       {{"encoded_plmn", platform::bytesOf(plmn)}, {"lac", Value::u32(5)}, {"rac", Value::u32(6)}},
       {}},
      {"KCellularGsmScellInfo skips 2, 3 and 12",
       "KCellularGsmScellInfo",
       varintField(1, 1) + delimited(2, {9, 9}) + key(3, 5) + Wire{1, 2, 3, 4} +
           varintField(11, 2) + key(12, 1) + Wire{1, 2, 3, 4, 5, 6, 7, 8} + varintField(13, 3),
       {{"timestamp", Value::u64(1)},
        {"state", Value::text("NON_DEDICATED_STATE")},
        {"num_mnc_digits", Value::u32(3)}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordDescriptor& d = recordNamed(c.record);
    // Must exist before the decoding below, whose log lines it collects.
    LogCapture log;
    const auto r = decode(d, c.bytes);
    EXPECT_EQ(r->dictionaryRepresentation(), c.expected);
    EXPECT_EQ(log.lines, c.log);
    // Encoding writes the declared fields alone.
    LogCapture quiet;
    // The tag around an unwrapped body isn't written back. Its fields go out directly, so the
    // second decoding gives an equal record and logs nothing.
    EXPECT_TRUE(decode(d, encode(*r))->isEqual(r.get()));
    EXPECT_TRUE(quiet.lines.empty());
  }
}

TEST(RecordParts, BytesAndListElementsKeptAsSent) {
  // Two files with the same identifier both stay, in order; zero bytes inside content stay.
  const Wire content{0x00, 0x41, 0x00, 0x00, 0x42};
  const Wire file = delimited(2, varintField(1, 0x6F07) + delimited(2, content));
  // The second file repeats the identifier without any content, and the timestamp arrives last.
  // The dictionary still puts the timestamp first, in declared order.
  const auto sim = decode(KCellularSimCardFiles::kDescriptor,
                          file + delimited(2, varintField(1, 0x6F07)) + varintField(1, 4));
  const Value fileDict =
      Dictionary{{"ef_id", Value::u32(0x6F07)}, {"content", platform::bytesOf(content)}};
  EXPECT_EQ(sim->dictionaryRepresentation(),
            (Dictionary{{"timestamp", Value::u64(4)},
                        {"ef_list", List{fileDict, Dictionary{{"ef_id", Value::u32(0x6F07)}}}}}));
  // Content differing only after a zero byte is a different record.
  const auto other =
      decode(ElementaryFile::kDescriptor, delimited(2, Wire{0x00, 0x41, 0x00, 0x00, 0x43}));
  const auto same = decode(ElementaryFile::kDescriptor, delimited(2, content));
  // The two contents differ only in their last byte, 0x43 against 0x42.
  EXPECT_FALSE(other->isEqual(same.get()));
  EXPECT_TRUE(same->copyWithZone()->isEqual(same.get()));

  // The count of bearer contexts is a field of its own, never derived from the list.
  const auto bearers =
      decode(KCellularActivatedBearerContexts::kDescriptor,
             varintField(2, 2) + delimited(3, {}) + delimited(3, {}) + delimited(3, {}));
  // The count says 2 while three empty elements arrive. Both stay as sent, so the two may disagree
  // in a decoded record.
  EXPECT_EQ(bearers->dictionaryRepresentation(),
            (Dictionary{{"bearer_context_count", Value::u32(2)},
                        {"bearer_contexts", List{Dictionary{}, Dictionary{}, Dictionary{}}}}));
}
