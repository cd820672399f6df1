// The process-wide metric hub: the wrapper's delegate, which decodes every metric event into the
// store of its metric kind and into the per-technology aggregates that the screens read.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "metrics/aggregates.h"
#include "modem/bexa_wrapper.h"
#include "platform/services/value.h"

// The 30 stores, in declaration order: X(name) stands for the store `my<name>Dict`.
#define VEMO_METRIC_STORES(X) \
  X(LTERRCState)              \
  X(LTECDRXConfig)            \
  X(LTESCellInfo)             \
  X(LTESCellMeas)             \
  X(LTESelResel)              \
  X(LTERsrpRsrqSinr)          \
  X(LTECompCarr)              \
  X(LTETxPower)               \
  X(LTEInterRatMeas)          \
  X(LTEIntraRatMeas)          \
  X(LTECAStatus)              \
  X(LTEEMMContext)            \
  X(CellularMMCommonInfo)     \
  X(CellularActiveBearer)     \
  X(GMMContext)               \
  X(MMContext)                \
  X(UMTSRRCState)             \
  X(UMTSRRCConfig)            \
  X(UMTSCellInfo)             \
  X(UMTSCellMeas)             \
  X(UMTSTxPower)              \
  X(UMTSSelResel)             \
  X(UMTSNbrMeas)              \
  X(GSMScellInfo)             \
  X(GSMIdleConfigInfo)        \
  X(GSMIdleScellMeas)         \
  X(GSMConnRfMeas)            \
  X(GSMNbrMeas)               \
  X(GSMGPRSConfig)            \
  X(SIMFileInfo)

// Names one store; `MetricStore::LTERRCState` is the store of `myLTERRCStateDict`.
enum class MetricStore : std::size_t {
#define VEMO_STORE_ENUMERATOR(name) name,
  VEMO_METRIC_STORES(VEMO_STORE_ENUMERATOR)
#undef VEMO_STORE_ENUMERATOR
};
#define VEMO_STORE_COUNT(name) +1
inline constexpr std::size_t kMetricStoreCount = 0 VEMO_METRIC_STORES(VEMO_STORE_COUNT);
#undef VEMO_STORE_COUNT
static_assert(kMetricStoreCount == 30);

// A store: the latest record dictionary of one metric kind, none until the first arrives.
using MetricStoreValue = std::optional<platform::Dictionary>;

// The aggregates, in declaration order.
#define VEMO_AGGREGATES(X) X(LTE) X(UMTS) X(GSM) X(Common)

class MetricValidator final : public BexaWrapperDelegate,
                              public std::enable_shared_from_this<MetricValidator> {
  struct Token {
    explicit Token() = default;  // only sharedInstance can make the hub
  };

 public:
  // Metric IDs: 0x3C0000 plus the metric tag.
  static constexpr std::int64_t K_LTE_CDRX_CONFIG = 0x3C4E18;
  static constexpr std::int64_t K_LTE_RRC_STATE = 0x3C4E04;
  static constexpr std::int64_t K_LTE_SCELL_INFO = 0x3C40C2;
  static constexpr std::int64_t K_LTE_RLF = 0x3C4E25;
  static constexpr std::int64_t K_LTE_SEL_RESEL_INFO = 0x3CD30E;
  static constexpr std::int64_t K_LTE_SCELL_MEAS = 0x3CD301;
  static constexpr std::int64_t K_LTE_TX_POWER = 0x3CD302;
  static constexpr std::int64_t K_LTE_RSRP_RSRQ_SINR = 0x3C4F6A;
  static constexpr std::int64_t K_LTE_COMPCARR_INFO = 0x3CD30B;
  static constexpr std::int64_t K_LTE_CA_STATUS = 0x3CD313;
  static constexpr std::int64_t K_LTE_INTERRAT_MEAS = 0x3CD310;
  static constexpr std::int64_t K_LTE_INTRARAT_MEAS = 0x3CD30F;
  static constexpr std::int64_t K_CELLULAR_MM_INFO = 0x3CD509;
  static constexpr std::int64_t K_CELLULAR_ACTIVE_BEARER = 0x3CD50D;
  static constexpr std::int64_t K_LTE_EMM_CTXT = 0x3CD50C;
  static constexpr std::int64_t K_CELLULAR_MM_CTXT = 0x3CD50A;
  static constexpr std::int64_t K_CELLULAR_GMM_CTXT = 0x3CD50B;
  static constexpr std::int64_t K_UMTS_RRC_STATE = 0x3CD112;
  static constexpr std::int64_t K_UMTS_RRC_CONFIG = 0x3CD113;
  static constexpr std::int64_t K_UMTS_SCELL_INFO = 0x3C300C;
  static constexpr std::int64_t K_UMTS_SCELL_MEAS = 0x3CD102;
  static constexpr std::int64_t K_UMTS_TX_POWER = 0x3CD103;
  static constexpr std::int64_t K_UMTS_SEL_RESEL_INFO = 0x3CD104;
  static constexpr std::int64_t K_UMTS_NCELL_MEAS = 0x3CD105;
  static constexpr std::int64_t K_GSM_SCELL_INFO = 0x3C2E0C;
  static constexpr std::int64_t K_GSM_IDLE_CONFIG = 0x3CD001;
  static constexpr std::int64_t K_GSM_IDLE_SCELL_MEAS = 0x3CD002;
  static constexpr std::int64_t K_GSM_CS_RF_MEAS = 0x3CD003;
  static constexpr std::int64_t K_GSM_NCELL_MEAS = 0x3CD009;
  static constexpr std::int64_t K_GSM_GPRS_CONFIG = 0x3CD00C;
  static constexpr std::int64_t K_SIM_FILE_INFO = 0x3C0013;

  // Keys of a metric event.
  static constexpr std::string_view metricIDKey = "kKeyMetricID";
  static constexpr std::string_view payloadKey = "kKeyPayload";
  static constexpr std::string_view profileIDKey = "kKeyProfileID";  // not read

  // The one hub, created by the first call, exactly once even under concurrent first use; never
  // destroyed.
  static std::shared_ptr<MetricValidator> sharedInstance();
  explicit MetricValidator(Token);

  // Aggregates: read gives a copy, set replaces the whole record, edit changes it in place.
#define VEMO_AGGREGATE_ACCESSORS(type)                             \
  type my##type() const { return my##type##_; }                    \
  void setMy##type(type value) { my##type##_ = std::move(value); } \
  type& editMy##type() { return my##type##_; }
  VEMO_AGGREGATES(VEMO_AGGREGATE_ACCESSORS)
#undef VEMO_AGGREGATE_ACCESSORS

  // The aggregate of a type in place: `aggregate<LTE>()` reads `myLTE` without copying it and
  // without leave to change it; `editAggregate<LTE>()` is `editMyLTE()`. Fields are reached
  // through `metrics::aggregateField`.
  template <typename Aggregate>
  const Aggregate& aggregate() const;
  template <typename Aggregate>
  Aggregate& editAggregate();

  // Stores: read, replace (none empties it), edit in place.
#define VEMO_STORE_ACCESSORS(name)                                                                \
  const MetricStoreValue& my##name##Dict() const { return store(MetricStore::name); }             \
  void setMy##name##Dict(MetricStoreValue value) { store(MetricStore::name) = std::move(value); } \
  MetricStoreValue& editMy##name##Dict() { return store(MetricStore::name); }
  VEMO_METRIC_STORES(VEMO_STORE_ACCESSORS)
#undef VEMO_STORE_ACCESSORS

  // Any store by name.
  const MetricStoreValue& store(MetricStore which) const {
    return stores_[static_cast<std::size_t>(which)];
  }
  MetricStoreValue& store(MetricStore which) { return stores_[static_cast<std::size_t>(which)]; }

  // The wrapper this hub listens through; held strongly, it holds the hub only weakly.
  const std::shared_ptr<BexaWrapper>& mySharedBexaInstance() const { return mySharedBexaInstance_; }

  // The ID of the latest metric event, none when it carried no number under "kKeyMetricID".
  std::optional<std::int64_t> metricID() const { return metricID_; }

  // Decodes the event; prints "Received Valid Metric" when its record was stored. Nothing
  // happens without a dictionary.
  void metricsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) override;
  // Trigger events are not used: prints "I dont care for events" for each.
  void eventsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) override;

  // The decoder: true when the event's ID is handled and its record was built and stored.
  bool isMetricIDValidWithMetricdict(const platform::Dictionary& dict);

  // Milliseconds since 1970 as local date text "yyyy-MM-dd HH:mm:ss zzz"; the fraction of a
  // second is dropped (toward the earlier second). "Invalid Date" for a time the pattern cannot
  // show (`metrics::dateText`).
  static std::string epochtohuman(double epochtime);

 private:
  static std::shared_ptr<MetricValidator> init();

  std::shared_ptr<BexaWrapper> mySharedBexaInstance_;
  std::optional<std::int64_t> metricID_;
  LTE myLTE_;
  UMTS myUMTS_;
  GSM myGSM_;
  Common myCommon_;
  std::array<MetricStoreValue, kMetricStoreCount> stores_;
};

#define VEMO_AGGREGATE_OF_TYPE(type)                            \
  template <>                                                   \
  inline const type& MetricValidator::aggregate<type>() const { \
    return my##type##_;                                         \
  }                                                             \
  template <>                                                   \
  inline type& MetricValidator::editAggregate<type>() {         \
    return my##type##_;                                         \
  }
VEMO_AGGREGATES(VEMO_AGGREGATE_OF_TYPE)
#undef VEMO_AGGREGATE_OF_TYPE

namespace metrics {

namespace detail {
template <typename>
struct MemberOf;
template <typename Class, typename Type>
struct MemberOf<Type Class::*> {
  using Aggregate = Class;
};
}  // namespace detail

// The hub, or the hub read-only.
template <typename T>
concept MetricHub = std::same_as<std::remove_const_t<T>, MetricValidator>;

// The hub's own field behind a member of an aggregate, never a copy: through a hub that may be
// changed it can be written (`&aggregateField<&LTE::TxPower>` is the decoder's target of a list
// rule), through a const hub only read (the screens' content sources).
template <auto Member, MetricHub Hub>
auto& aggregateField(Hub& hub) {
  using Aggregate = typename detail::MemberOf<decltype(Member)>::Aggregate;
  if constexpr (std::is_const_v<Hub>) {
    return hub.template aggregate<Aggregate>().*Member;
  } else {
    return hub.template editAggregate<Aggregate>().*Member;
  }
}

}  // namespace metrics
