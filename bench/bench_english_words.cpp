// The english_words option measured: first a report, then the cost of the
// decision at the end of a word.
//
// Report (on standard output, before the benchmarks):
//  1. English kept: the share of an English word list typed in Telex, one
//     word and a space each, that comes back exactly as typed, with the option
//     off and on; on the embedded list and on lists not embedded.
//  2. Vietnamese unchanged: the words of a real Vietnamese text (Debian's New
//     Maintainers' Guide in Vietnamese) and every hunspell-vi syllable, typed
//     in Telex, VNI and VIQR with the option off and on: the words whose
//     result differs, with the reason. Typed the usual way (tone key last)
//     and with the tone key before the final consonants.
//  3. Conflicts: English words of the embedded list that type a Vietnamese
//     syllable the usual way and so stay Vietnamese, by how often that
//     syllable occurs in the text.
//
// Run: build/release/bench/bench_english_words [--report-only | --no-report]
//      [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alloc_counter.hpp"
#include "qvl_core/rules.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_engine/ports.hpp"
#include "qvl_engine/session.hpp"
#include "qvl_english/english.hpp"
#include "qvl_unicode/unicode.hpp"

namespace {

using qvl_core::rules::InputMethodSpec;
using qvl_engine::ports::Config;
using qvl_engine::ports::WordListDictionary;
using qvl_engine::session::ImeSession;
using qvl_engine::session::Key;
using qvl_engine::session::KeyEvent;

// Lists not embedded (wamerican, the smaller list, is a subset of the embedded one).
constexpr const char* OTHER_LISTS[] = {
    "/usr/share/dict/british-english-large",
    "/usr/share/dict/british-english",
    "/usr/share/hunspell/en_US.dic",
    "/usr/share/dict/american-english",
};
constexpr const char* GUIDE_DIR = "/usr/share/doc/maint-guide-vi/html";

// A field without surrounding text, with the built-in word lists.
class ReportPorts final : public qvl_engine::ports::ConfigStore,
                          public qvl_engine::ports::AppContext,
                          public qvl_engine::ports::SurroundingText,
                          public qvl_engine::ports::Dictionary {
 public:
  explicit ReportPorts(Config config) : config_(std::move(config)) {}
  Config load() override { return config_; }
  void save(const Config&) override {}
  std::optional<std::string> current_app() override { return std::nullopt; }
  std::optional<std::string> before_cursor(std::size_t) override { return std::nullopt; }
  bool is_english(std::string_view w) const override {
    return WordListDictionary::shared_default()->is_english(w);
  }
  bool is_vietnamese(std::string_view w) const override {
    return WordListDictionary::shared_default()->is_vietnamese(w);
  }

 private:
  Config config_;
};

std::unique_ptr<ImeSession> make_session(const InputMethodSpec& spec, bool english_words) {
  Config config;
  config.input_method = std::string(spec.name);
  config.english_words = english_words;
  return std::make_unique<ImeSession>(
      qvl_engine::session::Ports{
          std::make_unique<ReportPorts>(config), std::make_unique<ReportPorts>(config),
          std::make_unique<ReportPorts>(config), std::make_unique<ReportPorts>(config)},
      false);
}

// The text a session commits for `keys` followed by a space, without the space.
std::string type_word(ImeSession& session, std::string_view keys) {
  std::string out;
  qvl_unicode::for_each_char(keys, [&](char32_t c) {
    const auto a = session.process_key({Key::character(c)});
    if (a.kind == qvl_engine::session::Action::Kind::Commit) out += a.text;
  });
  const auto a = session.process_key({Key::character(U' ')});
  out += a.text;
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string percent(std::size_t part, std::size_t whole) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f %%", whole ? 100.0 * part / whole : 0.0);
  return buf;
}

// Words of ASCII letters only, lower-cased, once each.
std::vector<std::string> ascii_words(const std::vector<std::string>& words) {
  std::set<std::string> set;
  for (std::string w : words) {
    if (w.empty() || w.size() > qvl_english::MAX_WORD) continue;
    bool ok = true;
    for (char& c : w) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c < 'a' || c > 'z') ok = false;
    }
    if (ok) set.insert(w);
  }
  return {set.begin(), set.end()};
}

std::vector<std::string> read_lines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void report_english(const char* name, const std::vector<std::string>& words) {
  if (words.empty()) {
    std::printf("  %-44s missing\n", name);
    return;
  }
  auto off = make_session(qvl_core::rules::TELEX, false);
  auto on = make_session(qvl_core::rules::TELEX, true);
  std::size_t kept_off = 0;
  std::size_t kept_on = 0;
  for (const std::string& w : words) {
    kept_off += type_word(*off, w) == w;
    kept_on += type_word(*on, w) == w;
  }
  std::printf("  %-44s %6zu words  off %s  on %s (%zu changed)\n", name, words.size(),
              percent(kept_off, words.size()).c_str(), percent(kept_on, words.size()).c_str(),
              words.size() - kept_on);
}

// The text of the guide's pages, tags dropped and entities decoded.
std::string guide_text() {
  std::string text;
  if (!std::filesystem::is_directory(GUIDE_DIR)) return text;
  std::vector<std::filesystem::path> pages;
  for (const auto& e : std::filesystem::directory_iterator(GUIDE_DIR)) {
    if (e.path().extension() == ".html") pages.push_back(e.path());
  }
  std::sort(pages.begin(), pages.end());
  for (const auto& page : pages) {
    std::ifstream in(page);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string html = ss.str();
    bool tag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
      const char c = html[i];
      if (c == '<') tag = true;
      if (tag) {
        if (c == '>') {
          tag = false;
          text += ' ';
        }
        continue;
      }
      if (c == '&') {
        const std::size_t end = html.find(';', i);
        if (end != std::string::npos && end - i < 10) {
          const std::string entity = html.substr(i + 1, end - i - 1);
          if (entity.starts_with("#")) {
            const char32_t cp = static_cast<char32_t>(std::stoul(
                entity.substr(entity[1] == 'x' ? 2 : 1), nullptr, entity[1] == 'x' ? 16 : 10));
            qvl_unicode::append_utf8(text, cp);
          } else {
            text += ' ';
          }
          i = end;
          continue;
        }
      }
      text += c;
    }
    text += '\n';
  }
  return qvl_unicode::nfc(text);
}

// Runs of letters (and combining marks) of a text.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  qvl_unicode::for_each_char(text, [&](char32_t c) {
    if ((c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) ||
        (c >= 0x80 && qvl_unicode::is_alphabetic(c))) {
      qvl_unicode::append_utf8(word, c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  });
  if (!word.empty()) words.push_back(word);
  return words;
}

// The tone key moved before the final consonants: tieengs → tieesng.
std::optional<std::string> tone_before_coda(const std::string& keys, const InputMethodSpec& spec) {
  if (keys.empty() || !spec.tone_of(static_cast<unsigned char>(keys.back()))) return std::nullopt;
  std::size_t coda = keys.size() - 1;
  while (coda > 0 && std::string_view("cghmnptCGHMNPT").find(keys[coda - 1]) != std::string::npos) {
    --coda;
  }
  if (coda == keys.size() - 1) return std::nullopt;
  return keys.substr(0, coda) + keys.back() + keys.substr(coda, keys.size() - 1 - coda);
}

struct Change {
  std::string keys;
  std::string off;
  std::string on;
  std::size_t count = 0;
};

// Types every distinct word of `words` in each convention and typing style,
// option off and on, and lists the words whose result differs.
void report_vietnamese(const char* name, const std::vector<std::string>& words) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& w : words) ++counts[w];
  std::printf("  %s: %zu words, %zu distinct\n", name, words.size(), counts.size());
  for (const InputMethodSpec* spec :
       {&qvl_core::rules::TELEX, &qvl_core::rules::VNI, &qvl_core::rules::VIQR}) {
    for (const bool moved : {false, true}) {
      auto off = make_session(*spec, false);
      auto on = make_session(*spec, true);
      std::size_t typed = 0;
      std::size_t changed = 0;
      std::vector<Change> changes;
      for (const auto& [w, n] : counts) {
        std::optional<std::string> keys = qvl_core::transform::to_raw(w, *spec);
        if (keys && moved) keys = tone_before_coda(*keys, *spec);
        if (!keys) continue;
        const std::string a = type_word(*off, *keys);
        // Words the engine does not type back (foreign words, misspellings)
        // are not Vietnamese text.
        if (!moved && a != w) continue;
        typed += n;
        const std::string b = type_word(*on, *keys);
        if (a != b) {
          changed += n;
          changes.push_back({*keys, a, b, n});
        }
      }
      std::printf("    %-5s %-26s %7zu typed, %zu changed\n", std::string(spec->name).c_str(),
                  moved ? "tone before final consonant" : "tone key last", typed, changed);
      std::sort(changes.begin(), changes.end(),
                [](const Change& x, const Change& y) { return x.count > y.count; });
      for (const Change& c : changes) {
        std::printf("        %s → %s, not %s (×%zu): the keys spell an English word\n",
                    c.keys.c_str(), c.on.c_str(), c.off.c_str(), c.count);
      }
    }
  }
}

class NoUserWords final : public qvl_english::UserWords {
 public:
  bool english(std::string_view) const override { return false; }
  bool vietnamese(std::string_view) const override { return false; }
};

void report_conflicts(const std::vector<std::string>& text_words) {
  std::unordered_map<std::string, std::size_t> freq;
  for (const std::string& w : text_words) ++freq[qvl_unicode::to_lower(w)];
  struct Conflict {
    std::string english;
    std::string vietnamese;
    std::size_t count;
  };
  std::vector<Conflict> conflicts;
  const NoUserWords none;
  qvl_english::english_words().for_each([&](std::string_view w) {
    const std::u32string keys = qvl_unicode::decode(w);
    const auto r = qvl_core::transform::transform(keys, qvl_core::rules::TELEX, {}, true);
    if (qvl_english::decide(keys, r.text, qvl_core::rules::TELEX, none) ==
        qvl_english::Verdict::TypedVietnamese) {
      const auto f = freq.find(r.text);
      conflicts.push_back({std::string(w), r.text, f == freq.end() ? 0 : f->second});
    }
  });
  std::stable_sort(conflicts.begin(), conflicts.end(),
                   [](const Conflict& a, const Conflict& b) { return a.count > b.count; });
  std::printf(
      "\n3. Conflicts left: %zu English words of the embedded list type a Vietnamese\n"
      "   syllable the usual way and stay Vietnamese (× occurrences in the text):\n",
      conflicts.size());
  std::string line = "  ";
  for (const Conflict& c : conflicts) {
    char item[96];
    std::snprintf(item, sizeof item, " %s/%s×%zu", c.english.c_str(), c.vietnamese.c_str(),
                  c.count);
    if (line.size() + std::string_view(item).size() > 100) {
      std::printf("%s\n", line.c_str());
      line = "  ";
    }
    line += item;
  }
  std::printf("%s\n", line.c_str());
}

void report() {
  std::printf("1. English words kept exactly as typed (Telex, one word and a space each):\n");
  std::vector<std::string> embedded;
  qvl_english::english_words().for_each([&](std::string_view w) { embedded.emplace_back(w); });
  char name[64];
  std::snprintf(name, sizeof name, "embedded (wamerican-large, %zu bytes)",
                qvl_english::english_words().size_bytes());
  report_english(name, embedded);
  for (const char* path : OTHER_LISTS) {
    std::vector<std::string> lines = read_lines(path);
    if (std::string_view(path).ends_with(".dic")) lines = quorvel_bench::hunspell_words(path);
    report_english(path, ascii_words(lines));
  }

  std::printf("\n2. Vietnamese words whose result changes with the option on:\n");
  const std::vector<std::string> text_words = words_of(guide_text());
  if (text_words.empty()) std::printf("  %s missing\n", GUIDE_DIR);
  report_vietnamese("maint-guide-vi text", text_words);
  std::vector<std::string> syllables;
  for (const std::string& w : quorvel_bench::hunspell_words()) {
    syllables.push_back(qvl_unicode::to_lower(qvl_unicode::nfc(w)));
  }
  report_vietnamese("hunspell-vi syllables", syllables);

  report_conflicts(text_words);
  std::printf("\n");
}

// The decision for typical words, as the session asks it at every word end.
void decide_words(benchmark::State& state, std::vector<std::pair<std::u32string, std::string>> in) {
  const NoUserWords none;
  std::size_t i = 0;
  quorvel_bench::AllocationScope allocations;
  for (auto _ : state) {
    const auto& [keys, text] = in[i];
    benchmark::DoNotOptimize(qvl_english::decide(keys, text, qvl_core::rules::TELEX, none));
    if (++i == in.size()) i = 0;
  }
  state.counters["allocs_per_word"] =
      static_cast<double>(allocations.count()) / static_cast<double>(state.iterations());
}

std::vector<std::pair<std::u32string, std::string>> composed(std::vector<std::string> keys) {
  std::vector<std::pair<std::u32string, std::string>> out;
  for (const std::string& k : keys) {
    const std::u32string raw = qvl_unicode::decode(k);
    out.emplace_back(raw,
                     qvl_core::transform::transform(raw, qvl_core::rules::TELEX, {}, true).text);
  }
  return out;
}

void BM_decide_vietnamese(benchmark::State& state) {
  decide_words(state, composed({"vieejt", "nguwowif", "dduwowcj", "khoong", "tieengs", "cuar"}));
}
void BM_decide_english(benchmark::State& state) {
  decide_words(state, composed({"affair", "afar", "these", "user", "mass", "did"}));
}
void BM_decide_conflict(benchmark::State& state) {
  decide_words(state, composed({"been", "car", "barn", "this", "must", "six"}));
}
BENCHMARK(BM_decide_vietnamese);
BENCHMARK(BM_decide_english);
BENCHMARK(BM_decide_conflict);

}  // namespace

int main(int argc, char** argv) {
  bool report_only = false;
  bool no_report = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--report-only") {
      report_only = true;
    } else if (std::string_view(argv[i]) == "--no-report") {
      no_report = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!no_report) report();
  if (report_only) return 0;
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
