// Metric events per second through the whole intake: from the baseband service through the
// wrapper's serial queue and the main queue into the hub, beside the hub alone
// (`metricsDidUpdate` on the main thread), so the cost of the queues shows: for the simulator's
// mix (its seeded drive reporting the shipped configuration) and for representative IDs.
// Standard output and standard error go to /dev/null, as when the viewer runs with its output
// redirected; the report goes to the original standard output.
//
// The resident-memory benchmarks report VmRSS and VmHWM (kB) after a number of events of the
// simulator's stream, and after hostile ones once the allocator has given memory back.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "metrics/metric_validator.h"
#include "platform/services/bexa_client.h"
#include "platform/services/dispatch.h"
#include "platform/services/ipc.h"
#include "platform/services/log.h"
#include "records/records.h"
#include "simulator/generator.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kTimestamp = 1718000000123;

struct Event {
  std::string_view stream = bexa::kEventMetric;      // or bexa::kEventTrigger
  const char* name = "";                             // of a representative ID
  platform::IpcValue ipc;                            // as the service sends it
  std::shared_ptr<const platform::Dictionary> dict;  // as the wrapper hands it on
};

Event fromIpc(std::string_view stream, const char* name, platform::IpcValue ipc) {
  auto dict = std::make_shared<const platform::Dictionary>(*platform::toPlatformDictionary(ipc));
  return {stream, name, std::move(ipc), std::move(dict)};
}

// The simulator's drive, seeded, from a fixed start, reporting the shipped configuration.
simulator::Generator simulatorDrive() {
  constexpr std::uint64_t kStartMs = 1718000000000;
  simulator::Generator drive(1, kStartMs);
  drive.configure(simulator::defaultConfiguration(), kStartMs);
  return drive;
}

Event fromSimulator(simulator::Event e) {
  return fromIpc(e.name, "", platform::IpcValue(std::move(e.payload)));
}

// The first events of the drive (several minutes of it, every ID of the configuration many
// times over), sent in turn.
const std::vector<Event>& simulatorMix() {
  static const auto* events = [] {
    auto* mix = new std::vector<Event>;
    simulator::Generator drive = simulatorDrive();
    while (mix->size() < 4096) mix->push_back(fromSimulator(*drive.next()));
    return mix;
  }();
  return *events;
}

template <typename Record, typename Fill>
std::shared_ptr<Record> make(Fill fill) {
  auto record = std::make_shared<Record>();
  fill(*record);
  return record;
}

Event event(const char* name, std::int64_t id, const WireCodable& record) {
  WireWriter w;
  record.writeTo(w);
  platform::IpcDictionary d;
  d.set(bexa::kKeyMetricID, platform::IpcValue::int64(id));
  d.set(bexa::kKeyPayload, platform::IpcValue::data(w.bytes()));
  d.set(bexa::kKeyProfileID, platform::IpcValue::int64(0));
  return fromIpc(bexa::kEventMetric, name, platform::IpcValue(std::move(d)));
}

Event lteRrcState() {
  return event("LteRrcState", MetricValidator::K_LTE_RRC_STATE,
               *make<KCellularLteRrcState>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 m.setState(3);
                 m.setPrevState(2);
                 m.setPrevStateDurMs(5120);
                 m.setCause(1);
               }));
}

Event lteServingCell() {
  return event("LteScellInfo", MetricValidator::K_LTE_SCELL_INFO,
               *make<KCellularLteScellInfo>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 m.setPhyCellId(301);
                 m.setDlFreq(1850);
                 m.setUlFreq(19850);
                 m.setDlBw(100);
                 m.setUlBw(100);
                 m.setCellId(0x1A2B3C);
                 m.setFreqBandInd(3);
                 m.setTrackingAreaCode(21763);
                 m.setNumMncDigits(2);
                 m.setSelPlmnMcc(262);
                 m.setSelPlmnMnc(1);
               }));
}

Event lteSignal() {
  return event("LteRsrpRsrqSinr4", MetricValidator::K_LTE_RSRP_RSRQ_SINR,
               *make<KCellularLteRsrpRsrqSinr>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 m.setSamplePeriodMs(40);
                 m.setNumSamples(4);
                 for (int i = 0; i < 4; ++i) {
                   m.addInstValues(make<RsrpRsrqSinr>([i](auto& e) {
                     e.setPhyCellId(301);
                     e.setRsrp0(52 - i);
                     e.setRsrp1(50 - i);
                     e.setRsrq0(20 + i);
                     e.setRsrq1(19 + i);
                     e.setSinr0(25 - i);
                     e.setSinr1(24 - i);
                   }));
                 }
               }));
}

Event lteNeighbours() {
  return event("LteNeighbours8", MetricValidator::K_LTE_INTRARAT_MEAS,
               *make<KCellularLteNbrEutraCellMeas>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 for (int i = 0; i < 8; ++i) {
                   m.addMeasNbrEutra(make<RuvErrcNbrEutraMeas>([i](auto& n) {
                     n.setNbrEarfcn(i < 4 ? 1850 : 5230);
                     n.setNbrPhysCellId(static_cast<std::uint32_t>(101 + 37 * i));
                     n.setFreqBandInd(i < 4 ? 3 : 13);
                     n.setNbrRsrp(48 - 4 * i);
                     n.setNbrRsrq(21 - i);
                   }));
                 }
               }));
}

Event lteCarriers() {
  return event("LteCaStatus2", MetricValidator::K_LTE_CA_STATUS,
               *make<KCellularLteCarrierAggregationStatus>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 for (std::uint32_t i = 1; i <= 2; ++i) {
                   m.addSccList(make<SecondaryComponentCarrier>([i](auto& c) {
                     c.setIndex(i);
                     c.setState(2);
                     c.setPci(200 + i);
                     c.setDlEarfcn(i == 1 ? 6300 : 3050);
                     c.setDlRfBand(i == 1 ? 20 : 7);
                     c.setDlBandwidth(100);
                     c.setRsrp(-9500);
                     c.setRsrq(-1100);
                     c.setSnr(1250);
                     c.setRssi(-6500);
                   }));
                 }
               }));
}

Event lteTxPower() {
  return event("LteTxPower4", MetricValidator::K_LTE_TX_POWER,
               *make<KCellularLteTxPower>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 for (std::uint32_t i = 0; i < 4; ++i) {
                   m.addTxPowerInfo(make<TxPowerInfo>([i](auto& e) {
                     e.setPucchTxPower(static_cast<std::int32_t>(10 + i));
                     e.setPuschTxPower(static_cast<std::int32_t>(13 + i));
                     e.setSubframeIndex(i);
                   }));
                 }
               }));
}

Event umtsServingMeas() {
  return event("UmtsScellMeas2", MetricValidator::K_UMTS_SCELL_MEAS,
               *make<KCellularWcdmaScellMeasurement>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 m.setConnectedMode(true);
                 for (int i = 0; i < 2; ++i) {
                   m.addRxInfo(make<RxInfo>([i](auto& e) {
                     e.setRssi(-70 - i);
                     e.setRsrpRange(30u + static_cast<std::uint32_t>(i));
                     e.setRsrqRange(20);
                     e.setSnr(12);
                   }));
                 }
               }));
}

Event gsmIdleConfig() {
  return event("GsmIdleConfig", MetricValidator::K_GSM_IDLE_CONFIG,
               *make<KCellularGsmIdleConfig>([](auto& m) {
                 m.setTimestamp(kTimestamp);
                 m.setArfcnBcch(62);
                 m.setMcc(310);
                 m.setMnc(260);
                 m.setLac(21763);
                 m.setCi(40311);
                 m.setBsic(37);
                 m.setRadioLinkTimeout(32);
                 m.setGsmBand(3);
                 m.setMsTxpwr(5);
                 m.setRxAccMin(8);
                 m.setCrOffset(10);
                 m.setT3212(240);
                 m.setAcc(0xFFBF);
                 m.setBsPaMfrms(4);
                 m.setMaxRetransCs(4);
               }));
}

// Representative IDs, each benchmarked alone; the lists are of typical lengths.
const std::vector<Event>& representative() {
  static const auto* events =
      new std::vector<Event>{lteRrcState(), lteServingCell(), lteSignal(),       lteNeighbours(),
                             lteCarriers(), lteTxPower(),     umtsServingMeas(), gsmIdleConfig()};
  return *events;
}

// Counts what reaches the hub, so the benchmark loop knows when a batch has passed.
class CountingDelegate final : public BexaWrapperDelegate {
 public:
  explicit CountingDelegate(std::shared_ptr<MetricValidator> hub) : hub_(std::move(hub)) {}
  void metricsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) override {
    hub_->metricsDidUpdate(std::move(dict));
    ++delivered;
  }
  void eventsDidUpdate(std::shared_ptr<const platform::Dictionary> dict) override {
    hub_->eventsDidUpdate(std::move(dict));
    ++delivered;
  }
  std::uint64_t delivered = 0;  // main thread only

 private:
  std::shared_ptr<MetricValidator> hub_;
};

CountingDelegate& intake() {
  static auto* delegate = [] {
    auto hub = MetricValidator::sharedInstance();
    auto counting = new std::shared_ptr<CountingDelegate>(std::make_shared<CountingDelegate>(hub));
    hub->mySharedBexaInstance()->setDelegate(*counting);
    return counting;
  }();
  return **delegate;
}

// Sends `count` events, taken in turn from `events` (from the one at `from` on, round), through the
// service and runs the main loop until all have reached the hub.
void sendThroughIntake(const std::vector<Event>& events, std::size_t count, std::size_t from = 0) {
  CountingDelegate& counter = intake();
  const std::uint64_t target = counter.delivered + count;
  for (std::size_t i = from; i < from + count; ++i) {
    const Event& e = events[i % events.size()];
    bexa::service::sendEvent(e.stream, e.ipc);
  }
  platform::runMainLoopUntil([&] { return counter.delivered == target; }, 60s);
}

constexpr std::size_t kBatch = 64;

// Each batch goes on where the previous one stopped, so that a run goes through the whole mix.
void runFullPath(benchmark::State& state, const std::vector<Event>& events) {
  std::size_t sent = 0;
  for (auto _ : state) {
    sendThroughIntake(events, kBatch, sent);
    sent += kBatch;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatch));
}

void runHubAlone(benchmark::State& state, const std::vector<Event>& events) {
  const std::shared_ptr<MetricValidator> hub = MetricValidator::sharedInstance();
  std::size_t i = 0;
  for (auto _ : state) {
    const Event& e = events[i++ % events.size()];
    if (e.stream == bexa::kEventMetric) {
      hub->metricsDidUpdate(e.dict);
    } else {
      hub->eventsDidUpdate(e.dict);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// With a log sink installed, the wrapper's line for every event is built and handed over.
void BM_FullPathLogged(benchmark::State& state) {
  std::size_t bytes = 0;
  platform::LogSink previous =
      platform::setLogSink([&bytes](std::string_view line) { bytes += line.size(); });
  runFullPath(state, simulatorMix());
  platform::setLogSink(std::move(previous));
  benchmark::DoNotOptimize(bytes);
}

// VmRSS and VmHWM of this process, in kB.
std::pair<double, double> residentKilobytes() {
  std::ifstream status("/proc/self/status");
  double rss = 0;
  double hwm = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) hwm = std::stod(line.substr(6));
  }
  return {rss, hwm};
}

void reportResident(benchmark::State& state) {
  const auto [rss, hwm] = residentKilobytes();
  state.counters["VmRSS_kB"] = rss;
  state.counters["VmHWM_kB"] = hwm;
}

// Sends the next `count` events of the drive through the intake, a batch at a time.
void streamThroughIntake(simulator::Generator& drive, std::size_t count) {
  std::vector<Event> batch;
  while (count > 0) {
    const std::size_t n = std::min(kBatch, count);
    batch.clear();
    for (std::size_t i = 0; i < n; ++i) batch.push_back(fromSimulator(*drive.next()));
    sendThroughIntake(batch, n);
    count -= n;
  }
}

// The process's figures after `range(0)` events of the simulator's stream in all (the runs add
// up, so run them in order and on their own with --benchmark_filter=Resident).
void BM_ResidentAfterEvents(benchmark::State& state) {
  static simulator::Generator* const drive = new simulator::Generator(simulatorDrive());
  static std::size_t sent = 0;
  const auto total = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    streamThroughIntake(*drive, total - sent);
    sent = total;
  }
  reportResident(state);
}

// Hostile events: neighbour lists of 10^4 and 10^5 cells and a SIM-files report of 400 kB,
// then ordinary events, then the allocator gives back what it can (as the main loop's idle
// handler does).
void BM_ResidentAfterHostile(benchmark::State& state) {
  for (auto _ : state) {
    for (int cells : {10000, 100000}) {
      const Event big = event("hostile", MetricValidator::K_LTE_INTRARAT_MEAS,
                              *make<KCellularLteNbrEutraCellMeas>([cells](auto& m) {
                                m.setTimestamp(kTimestamp);
                                for (int i = 0; i < cells; ++i) {
                                  m.addMeasNbrEutra(make<RuvErrcNbrEutraMeas>([i](auto& n) {
                                    n.setNbrEarfcn(1850);
                                    n.setNbrPhysCellId(static_cast<std::uint32_t>(i % 504));
                                    n.setNbrRsrp(40);
                                    n.setNbrRsrq(20);
                                  }));
                                }
                              }));
      sendThroughIntake({big}, 1);
    }
    const Event files = event("hostile", MetricValidator::K_SIM_FILE_INFO,
                              *make<KCellularSimCardFiles>([](auto& m) {
                                m.setTimestamp(kTimestamp);
                                for (int i = 0; i < 4; ++i) {
                                  m.addEfList(make<ElementaryFile>([i](auto& f) {
                                    f.setEfId(0x6F07u + static_cast<std::uint32_t>(i));
                                    f.setContent(platform::Bytes(std::string(100000, 'x')));
                                  }));
                                }
                              }));
    sendThroughIntake({files}, 1);
    simulator::Generator drive = simulatorDrive();
    streamThroughIntake(drive, 10000);
    const auto [before, hwm] = residentKilobytes();
    state.counters["VmRSS_before_trim_kB"] = before;
    ::malloc_trim(0);
  }
  reportResident(state);
}

// The mix first, then each representative ID, then the memory figures. The full path runs on
// two threads, so its rate is taken from the wall clock. With VEMO_BENCH_ITERATIONS set, every
// rate is measured over that many iterations, so that instruction counts (callgrind) divide
// evenly.
void registerAll() {
  const char* fixed = std::getenv("VEMO_BENCH_ITERATIONS");
  const auto rate = [fixed](benchmark::internal::Benchmark* b) {
    if (fixed != nullptr) b->Iterations(std::atoll(fixed));
    return b;
  };
  rate(benchmark::RegisterBenchmark("BM_FullPath/SimulatorMix", [](benchmark::State& s) {
    runFullPath(s, simulatorMix());
  }))->UseRealTime();
  rate(benchmark::RegisterBenchmark("BM_HubAlone/SimulatorMix",
                                    [](benchmark::State& s) { runHubAlone(s, simulatorMix()); }));
  rate(benchmark::RegisterBenchmark("BM_FullPathLogged/SimulatorMix", BM_FullPathLogged))
      ->UseRealTime();
  for (const Event& e : representative()) {
    const std::vector<Event> one{e};
    rate(benchmark::RegisterBenchmark((std::string("BM_FullPath/") + e.name).c_str(),
                                      [one](benchmark::State& s) { runFullPath(s, one); }))
        ->UseRealTime();
    rate(benchmark::RegisterBenchmark((std::string("BM_HubAlone/") + e.name).c_str(),
                                      [one](benchmark::State& s) { runHubAlone(s, one); }));
  }
  benchmark::RegisterBenchmark("BM_ResidentAfterEvents", BM_ResidentAfterEvents)
      ->Arg(1000)
      ->Arg(100000)
      ->Arg(1000000)
      ->Iterations(1);
  benchmark::RegisterBenchmark("BM_ResidentAfterHostile", BM_ResidentAfterHostile)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  // The report goes to the original standard output; the program's own output goes nowhere.
  const int report = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  std::ofstream out("/proc/self/fd/" + std::to_string(report));

  benchmark::Initialize(&argc, argv);
  registerAll();
  intake();
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&out);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
