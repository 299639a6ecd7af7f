// The key path as a frontend drives it: a long real Vietnamese text typed as
// Telex keys (words separated by spaces, Enter at line ends) through
// qvl_process_key in one preedit session, and the text's distinct words each
// typed once in a new session. Each pass types the whole stream;
// the counters give ns/key as the median and range over the passes, and the
// allocations per key after the first pass. The same stream through the
// engine's session alone, and through the reference session kept in the
// tests (when the tests are built), gives the old path beside the new.
#include <benchmark/benchmark.h>
#include <qvl.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "alloc_counter.hpp"
#include "null_ports.hpp"
#include "qvl_core/rules.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_engine/ports.hpp"
#include "qvl_engine/session.hpp"
#include "qvl_unicode/unicode.hpp"
#include "typed_text.hpp"
#ifdef QUORVEL_HAVE_REFERENCE
#include "reference/session.hpp"
#endif

namespace {

// The thread's CPU time in nanoseconds.
double cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The key names of the stream: the Telex keys of each word, every other
// character as itself, "Enter" at line ends.
const std::vector<std::string>& stream_keys() {
  static const std::vector<std::string> keys = [] {
    std::ifstream in(QUORVEL_BENCH_TEXT);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return quorvel_test::key_names_of_text(buffer.str(), qvl_core::rules::TELEX);
  }();
  return keys;
}

// The stream's words, each once, in the order they first come, with a space
// after each: in a new session every word is composed for the first time.
const std::vector<std::string>& first_time_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    std::vector<std::string> word;
    std::string spelled;
    std::unordered_set<std::string> seen;
    for (const std::string& key : stream_keys()) {
      if (key != " " && key != "Enter") {
        word.push_back(key);
        spelled += key;
        continue;
      }
      if (!word.empty() && seen.insert(spelled).second) {
        out.insert(out.end(), word.begin(), word.end());
        out.emplace_back(" ");
      }
      word.clear();
      spelled.clear();
    }
    return out;
  }();
  return keys;
}

// Passes over a stream, timed whole so that no clock read sits in a key;
// `before_pass` runs untimed before each.
template <class TypeAll, class BeforePass>
void run_passes(benchmark::State& state, std::size_t keys, TypeAll&& type_all,
                BeforePass&& before_pass) {
  if (keys == 0) {
    state.SkipWithError("no stream text at " QUORVEL_BENCH_TEXT);
    return;
  }
  before_pass();
  type_all();  // the first pass warms the tables and the buffers
  std::vector<double> ns_per_key;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    before_pass();
    quorvel_bench::AllocationScope scope;
    const double start = cpu_ns();
    type_all();
    const double stop = cpu_ns();
    allocations += scope.count();
    ns_per_key.push_back((stop - start) / static_cast<double>(keys));
  }
  std::sort(ns_per_key.begin(), ns_per_key.end());
  const std::size_t passes = ns_per_key.size();
  state.SetItemsProcessed(static_cast<std::int64_t>(passes * keys));
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["passes"] = static_cast<double>(passes);
  state.counters["ns_per_key_median"] = ns_per_key[passes / 2];
  state.counters["ns_per_key_min"] = ns_per_key.front();
  state.counters["ns_per_key_max"] = ns_per_key.back();
  state.counters["allocs_per_key"] =
      static_cast<double>(allocations) / static_cast<double>(passes * keys);
}

void type_stream(QvlSession* session, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const QvlAction action = qvl_process_key(session, key.c_str(), false, false, false);
    benchmark::DoNotOptimize(action);
  }
}

// Out of line and named, so that scripts/callgrind-keys.sh can collect the
// measured passes alone (the first pass goes through here too).
[[gnu::noinline]] void quorvel_type_stream(QvlSession* session,
                                           const std::vector<std::string>& keys) {
  type_stream(session, keys);
}

template <class TypeAll>
void run_passes(benchmark::State& state, TypeAll&& type_all) {
  run_passes(state, stream_keys().size(), type_all, [] {});
}

// A session that has typed one word, so that the tables built on first use
// stay out of the collected passes.
QvlSession* new_session() {
  QvlSession* session = qvl_session_new(nullptr, QVL_OUTPUT_PREEDIT);
  qvl_process_key(session, "a", false, false, false);
  qvl_process_key(session, "s", false, false, false);
  qvl_process_key(session, "Enter", false, false, false);
  return session;
}

// Every pass in the same session, which remembers the words it has seen:
// the steady state of a long session.
void BM_KeyPathC(benchmark::State& state) {
  QvlSession* session = new_session();
  type_stream(session, stream_keys());  // seen once, outside what callgrind collects
  run_passes(state, [&] { quorvel_type_stream(session, stream_keys()); });
  qvl_session_free(session);
}
BENCHMARK(BM_KeyPathC)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every pass of `keys` in a new session.
void fresh_passes(benchmark::State& state, const std::vector<std::string>& keys) {
  QvlSession* session = nullptr;
  run_passes(
      state, keys.size(), [&] { quorvel_type_stream(session, keys); },
      [&] {
        qvl_session_free(session);
        session = new_session();
      });
  qvl_session_free(session);
}

// The stream typed once, each word composed the first time it comes.
void BM_KeyPathCFresh(benchmark::State& state) { fresh_passes(state, stream_keys()); }
BENCHMARK(BM_KeyPathCFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only words never typed before.
void BM_KeyPathCFirstTime(benchmark::State& state) { fresh_passes(state, first_time_keys()); }
BENCHMARK(BM_KeyPathCFirstTime)->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::vector<qvl_engine::session::KeyEvent> stream_events() {
  std::vector<qvl_engine::session::KeyEvent> events;
  for (const std::string& key : stream_keys()) {
    events.push_back(qvl_engine::session::KeyEvent::parse(key));
  }
  return events;
}

template <class Session>
void session_passes(benchmark::State& state) {
  const auto events = stream_events();
  Session session(quorvel_bench::null_ports(), false);
  run_passes(state, [&] {
    for (const auto& event : events) {
      auto action = session.process_key(event);
      benchmark::DoNotOptimize(action);
    }
  });
}

void BM_KeyPathSession(benchmark::State& state) {
  session_passes<qvl_engine::session::ImeSession>(state);
}
BENCHMARK(BM_KeyPathSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef QUORVEL_HAVE_REFERENCE
void BM_KeyPathReferenceSession(benchmark::State& state) {
  session_passes<qvl_reference::session::ImeSession>(state);
}
BENCHMARK(BM_KeyPathReferenceSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

BENCHMARK_MAIN();
