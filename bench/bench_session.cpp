// Real Vietnamese typed through the session: the hunspell words as Telex keys,
// joined by spaces, one key per iteration. Reports the median and the 99th
// percentile of the time per key and the heap allocations per key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "null_ports.hpp"
#include "qvl_core/rules.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_engine/ports.hpp"
#include "qvl_engine/session.hpp"
#include "qvl_english/english.hpp"
#include "qvl_unicode/unicode.hpp"

namespace {

using qvl_engine::session::ImeSession;
using qvl_engine::session::Key;
using qvl_engine::session::KeyEvent;

const std::vector<KeyEvent>& keys() {
  static const std::vector<KeyEvent> list = [] {
    std::vector<std::string> words = quorvel_bench::hunspell_words();
    if (words.empty()) words = {"người", "việt", "nghiêng", "khuỷu", "quyết", "hoà", "đắk"};
    std::vector<KeyEvent> out;
    for (const std::string& w : words) {
      const std::optional<std::string> raw =
          qvl_core::transform::to_raw(qvl_unicode::to_lower(w), qvl_core::rules::TELEX);
      if (!raw) continue;
      qvl_unicode::for_each_char(*raw, [&](char32_t c) { out.push_back({Key::character(c)}); });
      out.push_back({Key::character(U' ')});
    }
    return out;
  }();
  return list;
}

void type_words(benchmark::State& state, bool replace_mode, bool english_words = false) {
  const auto& list = keys();
  auto session =
      std::make_unique<ImeSession>(quorvel_bench::null_ports(english_words), replace_mode);
  // The word lists are indexed once per process, at their first use.
  if (english_words) qvl_english::english_words().contains("warm");
  std::vector<double> samples;
  samples.reserve(1 << 22);
  std::size_t i = 0;
  quorvel_bench::AllocationScope allocations;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(session->process_key(list[i]));
    const auto stop = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
    state.SetIterationTime(ns * 1e-9);
    if (samples.size() < samples.capacity()) samples.push_back(ns);
    if (++i == list.size()) i = 0;
  }
  const double allocs = static_cast<double>(allocations.count());
  std::sort(samples.begin(), samples.end());
  auto percentile = [&](double p) {
    return samples.empty() ? 0.0 : samples[static_cast<std::size_t>(p * (samples.size() - 1))];
  };
  state.counters["p50_ns"] = percentile(0.50);
  state.counters["p99_ns"] = percentile(0.99);
  state.counters["allocs_per_key"] = allocs / static_cast<double>(state.iterations());
}

void BM_session_preedit(benchmark::State& state) { type_words(state, false); }
void BM_session_replace(benchmark::State& state) { type_words(state, true); }
// With the english_words option, which decides at every word end.
void BM_session_preedit_english(benchmark::State& state) { type_words(state, false, true); }
BENCHMARK(BM_session_preedit)->UseManualTime()->Iterations(2000000);
BENCHMARK(BM_session_replace)->UseManualTime()->Iterations(2000000);
BENCHMARK(BM_session_preedit_english)->UseManualTime()->Iterations(2000000);

}  // namespace

BENCHMARK_MAIN();
