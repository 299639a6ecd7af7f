// The engine against the reference session: random keys and events under
// every method and option, the hunspell words and a long real text must give
// the same action for every key.
#include "differential.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace quorvel_test;

std::string describe(const std::vector<std::string>& steps, std::size_t upto) {
  std::string out;
  for (std::size_t i = 0; i <= upto && i < steps.size(); ++i) {
    out += steps[i].size() > 1 ? "<" + steps[i] + ">" : steps[i];
  }
  return out;
}

// Runs every step through both sessions; stops at the first difference.
void expect_same(const Config& config, bool replace_mode, const std::vector<std::string>& steps,
                 const std::string& label) {
  SessionPair pair(config, replace_mode);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const SessionPair::Step s = pair.step(steps[i]);
    ASSERT_EQ(s.engine, s.reference) << label << (replace_mode ? " replace" : " preedit")
                                     << ", step " << i << ": " << describe(steps, i);
    ASSERT_TRUE(pair.same_state()) << label << ", step " << i << ": " << describe(steps, i);
    ASSERT_TRUE(pair.plain_display_holds(s.engine))
        << label << ", step " << i << ": " << describe(steps, i);
  }
}

TEST(Differential, RandomKeysAndEvents) {
  std::mt19937 rng(1212);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(1, 80);
  for (int round = 0; round < 10000; ++round) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(4 + length(rng)));
    for (auto& b : data) b = static_cast<std::uint8_t>(byte(rng));
    const Script script = script_from(data.data(), data.size());
    expect_same(script.config, script.replace_mode, script.steps,
                "round " + std::to_string(round) + " " + script.config.input_method);
    if (HasFatalFailure()) return;
  }
}

// A frontend that keeps one record: each key's action written over the one
// before is the action a fresh record gets.
TEST(Differential, ReusedActionRecord) {
  std::mt19937 rng(1414);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> data(48);
    for (auto& b : data) b = static_cast<std::uint8_t>(byte(rng));
    const Script script = script_from(data.data(), data.size());
    TextFieldSim fields[2];
    std::unique_ptr<ImeSession> sessions[2];
    for (int i = 0; i < 2; ++i) {
      auto world = std::make_shared<World>();
      world->config = script.config;
      world->field = &fields[i];
      sessions[i] = make_session(world, script.replace_mode);
    }
    Action record;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      if (script.steps[i].starts_with('!')) continue;
      const KeyEvent e = key_event(script.steps[i]);
      const Action fresh = sessions[0]->process_key(e);
      sessions[1]->process_key(e, record);
      ASSERT_EQ(record, fresh) << "round " << round << ", step " << i << ": "
                               << describe(script.steps, i);
      fields[0].apply(fresh, e.key);
      fields[1].apply(record, e.key);
    }
  }
}

// Words typed again and again, as in real text, between events and changes
// of configuration: a word the session has seen before must come out as
// composing it gives, under the settings of the moment.
TEST(Differential, RepeatedWords) {
  std::mt19937 rng(1515);
  std::uniform_int_distribution<int> byte(0, 255);
  // Letters of every method, tone and mark keys and digits among them.
  constexpr std::string_view LETTERS = "aaeeoouuiywwddnghtcmpkqlrsfxjzAEOUWDSN12345678[]";
  // What follows a word: an end, or an end and Backspace that brings the
  // word back.
  const std::vector<std::vector<std::string>> ends = {
      {" "},      {" "}, {" ", "Backspace"}, {" ", "Backspace", "Backspace"},
      {"."},      {","}, {"Enter"},          {"Backspace"},
      {"Escape"}, {"-"}};
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> head(8);
    for (auto& b : head) b = static_cast<std::uint8_t>(byte(rng));
    ByteReader in(head.data(), head.size());
    const Config config = config_from(in);
    // Random words, and keys of the macros config_from may give.
    std::vector<std::string> words = {"ko", "dc", "a1"};
    for (int i = 0; i < 5; ++i) {
      std::string& w = words.emplace_back();
      const int n = 1 + byte(rng) % 8;
      for (int j = 0; j < n; ++j) w.push_back(LETTERS[byte(rng) % LETTERS.size()]);
    }
    std::vector<std::string> steps;
    for (int i = 0; i < 60; ++i) {
      const int pick = byte(rng);
      if (pick < 12) {
        steps.emplace_back(pick < 8 ? EVENTS[pick] : "!change");
        continue;
      }
      for (char k : words[static_cast<std::size_t>(pick) % words.size()]) steps.emplace_back(1, k);
      for (const std::string& e : ends[static_cast<std::size_t>(byte(rng)) % ends.size()]) {
        steps.push_back(e);
      }
    }
    expect_same(config, (head[7] & 1) != 0, steps,
                "round " + std::to_string(round) + " " + config.input_method);
    if (HasFatalFailure()) return;
  }
}

std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each hunspell word typed and ended by a space, in every method, once with
// the defaults and once with the options that change letters on.
TEST(Differential, HunspellWords) {
  const std::string dic = read_file(QUORVEL_HUNSPELL_DIC);
  if (dic.empty()) GTEST_SKIP() << "no hunspell-vi at " << QUORVEL_HUNSPELL_DIC;
  std::string text;
  for (std::string_view rest = dic; !rest.empty();) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    line = line.substr(0, line.find('/'));
    text.append(line);
    text.push_back(' ');
  }
  for (const char* method : METHODS) {
    for (bool options : {false, true}) {
      Config config;
      config.input_method = method;
      if (options) {
        config.w_as_u = config.quick_telex = config.allow_coda_k = true;
        config.tone_style = vi_syllable::ToneStyle::Old;
      }
      const auto keys = key_names_of_text(text, qvl_core::rules::by_name(method));
      expect_same(config, options, keys, std::string("hunspell ") + method);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Differential, RealText) {
  const std::string text = read_file(QUORVEL_BENCH_TEXT);
  ASSERT_FALSE(text.empty()) << QUORVEL_BENCH_TEXT;
  const auto keys = key_names_of_text(text, qvl_core::rules::TELEX);
  for (bool replace_mode : {false, true}) {
    expect_same(Config(), replace_mode, keys, "real text");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
