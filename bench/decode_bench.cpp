// Decoding realistic metric payloads: our records (decode alone, and decode followed by the
// dictionary form the metric hub stores) side by side with the standard Protocol Buffers
// library parsing the same bytes into its generated classes.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>

#include "records/records.h"
#include "standard/records.pb.h"

namespace {

// Builds five serialized messages with the standard library's generated classes and times three
// ways of reading each one. `main` registers every payload as a builder function pointer together
// with the two classes that read its bytes. Each benchmark calls its builder once before the timed
// loop, so building and serializing stay out of the figures. All three then report through
// `setBytes`, so their throughputs for one payload compare directly.
constexpr std::uint64_t kTimestamp = 1718000000123;

// Two groups of four cells: i = 0 to 3 share 1850 and band 3, i = 4 to 7 share 5230 and band 13.
// The cell ids run from 101 to 101 + 37 * 7 = 360.
std::string lteNeighbours() {
  standard::KCellularLteNbrEutraCellMeas m;
  m.set_timestamp(kTimestamp);
  for (int i = 0; i < 8; ++i) {
    auto* n = m.add_meas_nbr_eutra();
    n->set_nbr_earfcn(i < 4 ? 1850 : 5230);
    n->set_nbr_phys_cell_id(static_cast<std::uint32_t>(101 + 37 * i));
    n->set_freq_band_ind(i < 4 ? 3 : 13);
    n->set_nbr_rsrp(-88 - 4 * i);
    n->set_nbr_rsrq(-9 - i);
  }
  return m.SerializeAsString();
}

// A flat message with no lists or nested messages. The 34 in its registered name counts these
// setters, timestamp included, so the two must change together.
std::string gsmIdleConfig() {
  standard::KCellularGsmIdleConfig m;
  m.set_timestamp(kTimestamp);
  m.set_arfcn_bcch(62);
  m.set_mcc(310);
  m.set_mnc(260);
  m.set_lac(21763);
  m.set_ci(40311);
  m.set_bsic(37);
  m.set_dtx_from_bs(1);
  m.set_radio_link_timeout(32);
  m.set_multib_rep(0);
  m.set_gsm_band(3);
  m.set_access_tech(1);
  m.set_type_of_cur_chan(2);
  m.set_ms_txpwr(5);
  m.set_rx_acc_min(8);
  m.set_cbq(0);
  m.set_cba(0);
  m.set_c2_valid(1);
  m.set_cr_offset(10);
  m.set_tmp_offset(2);
  m.set_penalty_t(20);
  m.set_t3212(240);
  m.set_acc(0xFFBF);
  m.set_bs_pa_mfrms(4);
  m.set_cs_pagemode(0);
  m.set_max_retrans_cs(4);
  m.set_emerg_call_allowed(1);
  m.set_attach_allowed(1);
  m.set_half_rate_supported(1);
  m.set_si_7_8_broadcast(0);
  m.set_cbch_supported(0);
  m.set_reest_allowed(1);
  m.set_ecsc(1);
  m.set_si_2_ter_needed(1);
  return m.SerializeAsString();
}

// Mixes scalars with a repeated number and three lists of nested messages, 3 + 2 + 4 = 9 entries
// in all.
std::string umtsSelection() {
  standard::KCellularWcdmaSelReselCellInfo m;
  m.set_timestamp(kTimestamp);
  m.set_hsdpa_capable(1);
  m.set_edch_capable(1);
  m.set_duplex_mode(0);
  for (std::uint32_t band : {1u, 2u, 5u}) m.add_multi_band_info(band);
  m.set_ims_emergency_support(0);
  m.set_cell_barred(0);
  m.set_fach_meas_occ_info_present(0);
  m.set_s_rxlev(34);
  m.set_s_qual(12);
  m.set_s_intrasearch(-4);
  m.set_s_intersearch(-8);
  m.set_s_search_rat(-2);
  m.set_s_cell_prio(3);
  for (std::uint32_t earfcn : {2175u, 5110u, 9820u}) {
    // The message owns what the `add_` calls return, so the pointer is only for filling the entry
    // and is never deleted.
    auto* e = m.add_eutra_prio_info();
    e->set_earfcn(earfcn);
    e->set_prio(5);
  }
  for (std::uint32_t uarfcn : {4385u, 4410u}) {
    auto* u = m.add_utra_prio_info();
    u->set_uarfcn(uarfcn);
    u->set_prio(3);
  }
  for (std::uint32_t arfcn : {128u, 190u, 512u, 661u}) {
    auto* g = m.add_gsm_prio_info();
    g->set_arfcn(arfcn);
    g->set_prio(1);
  }
  return m.SerializeAsString();
}

std::string emmContext() {
  standard::KCellularEmmContext m;
  m.set_timestamp(kTimestamp);
  m.set_reg_status(0);
  m.set_update_status(0);
  m.set_ue_op_mode(2);
  for (std::uint32_t tac : {0x2A01u, 0x2A02u, 0x2B10u}) {
    auto* t = m.add_tai_list();
    // The length is needed because the second byte is zero: without it the string would end there
    // and hold one byte, not three.
    t->set_encoded_plmn(std::string("\x13\x00\x62", 3));
    t->set_tac(tac);
  }
  auto* guti = m.mutable_guti();
  guti->set_mmegi(32769);
  guti->set_mmec(17);
  guti->set_m_tmsi(0xC2A41F03);
  m.set_reject_cause(0);
  m.set_reg_proc(4);
  m.set_t3412_dur_s(3240);
  m.set_is_ims_voice_supported(true);
  m.set_is_emerg_bearer_supported(false);
  return m.SerializeAsString();
}

std::string simFiles() {
  standard::KCellularSimCardFiles m;
  m.set_timestamp(kTimestamp);
  for (std::uint32_t id : {0x6F07u, 0x6F7Eu, 0x6F73u, 0x6FADu}) {
    auto* f = m.add_ef_list();
    f->set_ef_id(id);
    std::string content(20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
      // Even positions start from the id's high byte and odd ones from its low byte, plus 7 * i,
      // and the cast keeps the low eight bits. For 0x6F07 the content begins 0x6F, 0x0E, 0x7D,
      // 0x1C.
      content[i] = static_cast<char>((id >> (i % 2 ? 0 : 8)) + 7 * i);
    }
    f->set_content(content);
  }
  return m.SerializeAsString();
}

// A view without a copy: the string must outlive the span and stay unmodified, so never pass a
// temporary whose span is kept.
std::span<const std::uint8_t> spanOf(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Call it after the timed loop, when `iterations()` covers the whole run: 1000 iterations over 200
// bytes count as 200000 bytes processed.
void setBytes(benchmark::State& state, const std::string& payload) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

template <typename Ours>
void decode(benchmark::State& state, std::string (*make)()) {
  const std::string payload = make();
  for (auto _ : state) {
    // The record is destroyed at the end of each iteration, so its release is timed as well.
    auto record = Ours::decodeFromBytes(spanOf(payload));
    benchmark::DoNotOptimize(record);
  }
  setBytes(state, payload);
}

template <typename Ours>
void decodeAndDictionary(benchmark::State& state, std::string (*make)()) {
  const std::string payload = make();
  for (auto _ : state) {
    auto record = Ours::decodeFromBytes(spanOf(payload));
    // The record is dereferenced unchecked, so `make` must return bytes that `Ours` can decode.
    platform::Dictionary dict = record->dictionaryRepresentation();
    benchmark::DoNotOptimize(dict);
  }
  setBytes(state, payload);
}

template <typename Standard>
void standardParse(benchmark::State& state, std::string (*make)()) {
  const std::string payload = make();
  for (auto _ : state) {
    // A new message each time keeps the parser from reusing storage left by the previous
    // iteration, and puts allocation and release inside the timing.
    auto message = std::make_unique<Standard>();
    const bool ok = message->ParseFromArray(payload.data(), static_cast<int>(payload.size()));
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(message);
  }
  setBytes(state, payload);
}

// The three measurements of one payload, registered next to each other.
template <typename Ours, typename Standard>
void registerPayload(const char* name, std::string (*make)()) {
  const std::string n(name);
  // The library hands `make` on as the second argument of the benchmark function.
  benchmark::RegisterBenchmark((n + "/a_decode").c_str(), decode<Ours>, make);
  benchmark::RegisterBenchmark((n + "/b_decode_dictionary").c_str(), decodeAndDictionary<Ours>,
                               make);
  benchmark::RegisterBenchmark((n + "/c_standard_parse").c_str(), standardParse<Standard>, make);
}

}  // namespace

int main(int argc, char** argv) {
  // Builders return plain strings, so the compiler can't catch a class paired with another
  // message's builder.
  registerPayload<KCellularLteNbrEutraCellMeas, standard::KCellularLteNbrEutraCellMeas>(
      "LteNeighbours8", lteNeighbours);
  registerPayload<KCellularGsmIdleConfig, standard::KCellularGsmIdleConfig>("GsmIdleConfig34",
                                                                            gsmIdleConfig);
  registerPayload<KCellularWcdmaSelReselCellInfo, standard::KCellularWcdmaSelReselCellInfo>(
      "UmtsSelResel", umtsSelection);
  registerPayload<KCellularEmmContext, standard::KCellularEmmContext>("EmmContextGuti3Tai",
                                                                      emmContext);
  registerPayload<KCellularSimCardFiles, standard::KCellularSimCardFiles>("SimFiles4x20", simFiles);
  // `Initialize` removes the flags it knows from `argv`; whatever remains is reported next and
  // ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
