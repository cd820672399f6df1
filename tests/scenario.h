// Metric reports and the hub's contents they lead to, written out by hand: the element builders,
// a comparable form of everything the decoder writes, and one report of each handled metric ID.
// Shared by the scenario test and the screens test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metric_events.h"
#include "metrics/aggregates.h"
#include "metrics/metric_validator.h"
#include "platform/services/value.h"
#include "records/records.h"

namespace scenario {

using platform::Dictionary;
using platform::List;
using platform::Value;
using MV = MetricValidator;
using S = MetricStore;

inline Value u64(std::uint64_t v) { return Value::u64(v); }
inline Value u32(std::uint32_t v) { return Value::u32(v); }
inline Value i32(std::int32_t v) { return Value::i32(v); }
inline Value i64(std::int64_t v) { return Value::i64(v); }
inline Value f32(float v) { return Value::f32(v); }
inline Value boolean(bool v) { return Value::boolean(v); }
inline Value txt(std::string_view v) { return Value::text(v); }
inline platform::Bytes bytes(std::initializer_list<std::uint8_t> raw) {
  return platform::bytesOf(raw);
}
inline Value list(std::initializer_list<Value> items) { return Value(List(items)); }

// `base` with the given entries replaced or added: a row is its element with converted levels
// and a timestamp.
inline Dictionary with(Dictionary base,
                       std::initializer_list<std::pair<std::string_view, Value>> entries) {
  for (const auto& [key, value] : entries) base.set(key, value);
  return base;
}

template <typename Record, typename Fill>
inline std::shared_ptr<Record> element(Fill fill) {
  auto record = std::make_shared<Record>();
  fill(*record);
  return record;
}

// Element records, from their field values in declaration order.
inline std::shared_ptr<TxPowerInfo> txPower(std::int32_t pucch, std::int32_t pusch,
                                            std::uint32_t subframe) {
  return element<TxPowerInfo>([=](auto& e) {
    e.setPucchTxPower(pucch);
    e.setPuschTxPower(pusch);
    e.setSubframeIndex(subframe);
  });
}
inline std::shared_ptr<RxInfo> rxInfo(std::int32_t rssi, std::uint32_t rsrpRange,
                                      std::uint32_t rsrqRange, std::int32_t snr) {
  return element<RxInfo>([=](auto& e) {
    e.setRssi(rssi);
    e.setRsrpRange(rsrpRange);
    e.setRsrqRange(rsrqRange);
    e.setSnr(snr);
  });
}
inline std::shared_ptr<GsmNcellMeas> gsmNcell(std::uint32_t mcc, std::uint32_t mnc,
                                              std::uint32_t lac, std::uint32_t ci,
                                              std::uint32_t bsic, std::uint32_t arfcn,
                                              std::uint32_t rxlev) {
  return element<GsmNcellMeas>([=](auto& e) {
    e.setMcc(mcc);
    e.setMnc(mnc);
    e.setLac(lac);
    e.setCi(ci);
    e.setBsic(bsic);
    e.setArfcn(arfcn);
    e.setRxlev(rxlev);
  });
}
inline std::shared_ptr<UmtsNcellMeas> umtsNcell(std::uint32_t cellType, std::uint32_t sc,
                                                std::uint32_t uarfcn, std::uint32_t rscp,
                                                std::uint32_t ecn0) {
  return element<UmtsNcellMeas>([=](auto& e) {
    e.setCellType(cellType);
    e.setCpichSc(sc);
    e.setDlUarfcn(uarfcn);
    e.setCpichRscp(rscp);
    e.setCpichEcn0(ecn0);
  });
}
inline std::shared_ptr<LteNcellMeas> lteNcell(std::uint32_t pci, std::uint32_t bandwidth,
                                              std::uint32_t rsrp, std::uint32_t earfcn,
                                              std::uint32_t rsrq) {
  return element<LteNcellMeas>([=](auto& e) {
    e.setPhysicalCellId(pci);
    e.setBandwidth(bandwidth);
    e.setRsrp(rsrp);
    e.setEarfcn(earfcn);
    e.setRsrq(rsrq);
  });
}
// `GsmCellMeasResult` and `RuvErrcNbrGeranMeas` share their fields.
template <typename Record>
inline std::shared_ptr<Record> geranCell(std::uint32_t arfcn, std::uint32_t bsic,
                                         std::uint32_t rxlev) {
  return element<Record>([=](auto& e) {
    e.setArfcn(arfcn);
    e.setBsic(bsic);
    e.setRxlev(rxlev);
  });
}
inline std::shared_ptr<UtraCellMeasResult> utraResult(std::uint32_t uarfcn, std::uint32_t band,
                                                      std::uint32_t psc, std::uint32_t ecno,
                                                      std::int32_t rscp) {
  return element<UtraCellMeasResult>([=](auto& e) {
    e.setUarfcn(uarfcn);
    e.setBand(band);
    e.setPsc(psc);
    e.setEcno(ecno);
    e.setRscp(rscp);
  });
}
inline std::shared_ptr<LteCellMeasResult> lteResult(std::uint32_t earfcn, std::uint32_t pci,
                                                    std::uint32_t band, std::int32_t rsrp,
                                                    std::int32_t rsrq) {
  return element<LteCellMeasResult>([=](auto& e) {
    e.setEarfcn(earfcn);
    e.setPhyCellId(pci);
    e.setEutraBand(band);
    e.setRsrp(rsrp);
    e.setRsrq(rsrq);
  });
}
inline std::shared_ptr<RuvErrcNbrUtraMeas> utraNbr(std::uint32_t uarfcn, std::uint32_t psc,
                                                   std::int32_t rscp, std::uint32_t ecno) {
  return element<RuvErrcNbrUtraMeas>([=](auto& e) {
    e.setUarfcn(uarfcn);
    e.setPsc(psc);
    e.setRscp(rscp);
    e.setEcno(ecno);
  });
}
inline std::shared_ptr<RuvErrcNbrEutraMeas> eutraNbr(std::uint32_t earfcn, std::uint32_t pci,
                                                     std::uint32_t band, std::int32_t rsrp,
                                                     std::int32_t rsrq) {
  return element<RuvErrcNbrEutraMeas>([=](auto& e) {
    e.setNbrEarfcn(earfcn);
    e.setNbrPhysCellId(pci);
    e.setFreqBandInd(band);
    e.setNbrRsrp(rsrp);
    e.setNbrRsrq(rsrq);
  });
}

// A value's text form with every number tagged by its kind, since the comparison is
// kind-exact ("u32:5" is not "i64:5").
inline void describe(const Value& v, std::string& out) {
  using K = Value::Kind;
  static constexpr std::pair<K, const char*> kTags[] = {{K::UInt64, "u64:"}, {K::UInt32, "u32:"},
                                                        {K::Int32, "i32:"},  {K::Int64, "i64:"},
                                                        {K::Float, "f32:"},  {K::Double, "f64:"}};
  for (const auto& [kind, tag] : kTags) {
    if (v.kind() == kind) out += tag;
  }
  if (const List* items = v.list()) {
    out += '[';
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) out += ", ";
      describe((*items)[i], out);
    }
    out += ']';
  } else if (const Dictionary* d = v.dictionary()) {
    out += '[';
    bool first = true;
    for (const auto& e : *d) {
      if (!first) out += ", ";
      first = false;
      out += '"';
      out += e.key.view();
      out += "\": ";
      describe(e.value, out);
    }
    out += d->empty() ? ":]" : "]";
  } else {
    v.appendTextForm(out);
  }
}

inline std::string described(const Value& v) {
  std::string out;
  describe(v, out);
  return out;
}

// Everything the decoder writes.
struct World {
  std::array<MetricStoreValue, kMetricStoreCount> stores;
  LTE lte;
  UMTS umts;
  GSM gsm;
  Common common;

  MetricStoreValue& operator[](MetricStore which) {
    return stores[static_cast<std::size_t>(which)];
  }
};

inline World worldOf(const MetricValidator& hub) {
  World w;
  for (std::size_t i = 0; i < kMetricStoreCount; ++i) {
    w.stores[i] = hub.store(static_cast<MetricStore>(i));
  }
  w.lte = hub.myLTE();
  w.umts = hub.myUMTS();
  w.gsm = hub.myGSM();
  w.common = hub.myCommon();
  return w;
}

inline Value asValue(const RowList& rows) {
  List items;
  for (const Row& row : rows) items.push_back(Value(row));
  return Value(std::move(items));
}
inline Value asValue(const Dictionary& d) { return Value(d); }
inline Value asValue(const Value& v) { return v; }

// clang-format off
#define VEMO_SCENARIO_FIELDS(X)                                                              \
  X(LTE, lte, SelReselCellInfo) X(LTE, lte, EutraNbrs) X(LTE, lte, RsrpRsrqSinr)             \
  X(LTE, lte, TxPower) X(LTE, lte, EutraNbrsMeas) X(LTE, lte, UtraNbrsMeas)                  \
  X(LTE, lte, GeraNbrsMeas) X(LTE, lte, CAStatusList) X(LTE, lte, MMCommonInfo)              \
  X(LTE, lte, IMSI)                                                                          \
  X(UMTS, umts, rXInfo) X(UMTS, umts, TxPower) X(UMTS, umts, SelReselCellInfo)               \
  X(UMTS, umts, eUtraNbrs) X(UMTS, umts, utraNbrs) X(UMTS, umts, geraNbrs)                   \
  X(UMTS, umts, eUtraNbrMeas) X(UMTS, umts, utraNbrMeas) X(UMTS, umts, geraNbrMeas)          \
  X(GSM, gsm, eUtraNbrMeas) X(GSM, gsm, utraNbrMeas) X(GSM, gsm, geraNbrMeas)                \
  X(Common, common, activeBearer) X(Common, common, simContents)
// clang-format on

// "myLTERRCStateDict" ..., by `MetricStore`.
inline constexpr const char* kStoreNames[] = {
#define VEMO_STORE_NAME(name) "my" #name "Dict",
    VEMO_METRIC_STORES(VEMO_STORE_NAME)
#undef VEMO_STORE_NAME
};

// Calls `visit(name, the hub's field, the same field of the world)` for every store and every
// aggregate field, under the names of `entriesOf`.
template <typename Visit>
void forEachField(MetricValidator& hub, World& world, Visit&& visit) {
  for (std::size_t i = 0; i < kMetricStoreCount; ++i) {
    visit(kStoreNames[i], hub.store(static_cast<MetricStore>(i)), world.stores[i]);
  }
#define VEMO_VISIT_FIELD(type, member, field) \
  visit("my" #type "." #field, hub.editMy##type().field, world.member.field);
  VEMO_SCENARIO_FIELDS(VEMO_VISIT_FIELD)
#undef VEMO_VISIT_FIELD
}

// Every store and every aggregate field under its own name ("myLTETxPowerDict",
// "myLTE.TxPower"), an absent store as null, so two worlds compare entry by entry.
inline Dictionary entriesOf(const World& w) {
  Dictionary entries;
  for (std::size_t i = 0; i < kMetricStoreCount; ++i) {
    entries.set(kStoreNames[i], w.stores[i] ? Value(*w.stores[i]) : Value());
  }
#define VEMO_FIELD_ENTRY(type, member, field) \
  entries.set("my" #type "." #field, asValue(w.member.field));
  VEMO_SCENARIO_FIELDS(VEMO_FIELD_ENTRY)
#undef VEMO_FIELD_ENTRY
  return entries;
}

// The event the wrapper hands the hub for `record` under metric ID `id`.
inline Dictionary metricEvent(std::int64_t id, const WireCodable& record) {
  return Dictionary{{"kKeyMetricID", Value::i64(id)},
                    {"kKeyPayload", Value(encode(record))},
                    {"kKeyProfileID", Value::i64(0)}};
}

using Report = std::function<void(std::int64_t id, const WireCodable& record)>;

// One report of each of the 29 handled metric IDs, in ID order, one second apart from
// 1700000000000 ms on; before each report, `expected` is brought to what the hub must hold
// after it (time zone UTC).
void reportRoundOne(World& expected, const Report& report);

}  // namespace scenario
