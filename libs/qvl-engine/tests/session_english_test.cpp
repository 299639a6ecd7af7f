// The english_words option at the end of a word.
#include <gtest/gtest.h>

#include "session_fixture.hpp"

namespace {

using namespace quorvel_test;

// Turns on english_words, which the scenarios show acting only when the word ends.
void on(World& w) { w.config.english_words = true; }
// The Dictionary port answers from these lists: "asus" is known English and "ẩ" is known
// Vietnamese.
void on_with_lists(World& w) {
  on(w);
  w.english = {"asus"};
  w.vietnamese = {"ẩ"};
}
// Adds a macro whose key is the very word the English check would otherwise restore.
void on_macros(World& w) {
  on(w);
  w.config.macros = {{"afar", "xa"}};
}

using Steps = std::vector<std::pair<std::string, Action>>;

// Keys a, f, a, r in preedit mode (ẩ while open), then `more`.
Steps afar(Steps more) {
  // In Telex, a, f, a, r gives à, then ầ (aa), then ẩ (r), all shown in preedit.
  Steps steps = {{"a", pre("a")}, {"f", pre("à")}, {"a", pre("ầ")}, {"r", pre("ẩ")}};
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// In "the word ends as typed", the doubled s shows "mas" while the word is open, but the space
// commits the keys "mass ". In replace mode the space gives rep("afar", 1, true), deleting the
// single "ẩ" and forwarding the space. With "asus" in the English list, the shown "áu" is
// committed as "asus ". Macros are looked up before the English check, so "afar" becomes "xa ".
const Scenario ENGLISH_SCENARIOS[] = {
    {"off: a doubled key undoes the tone",
     nullptr,
     false,
     {{"m", pre("m")}, {"a", pre("ma")}, {"s", pre("má")}, {"s", pre("mas")}, {" ", com("mas ")}}},
    {"off: a word the grammar accepts",
     nullptr,
     false,
     {{"u", pre("u")}, {"s", pre("ú")}, {"e", pre("úe")}, {"r", pre("ủe")}, {" ", com("ủe ")}}},
    {"the word ends as typed, never while open",
     on,
     false,
     {{"m", pre("m")}, {"a", pre("ma")}, {"s", pre("má")}, {"s", pre("mas")}, {" ", com("mass ")}}},
    {"at Enter", on, false, afar({{"Enter", com("afar", true)}})},
    {"in capitals",
     on,
     false,
     {{"U", pre("U")}, {"S", pre("Ú")}, {"E", pre("ÚE")}, {"R", pre("ỦE")}, {".", com("USER.")}}},
    {"a Vietnamese syllable typed the usual way stays",
     on,
     false,
     {{"b", pre("b")}, {"e", pre("be")}, {"e", pre("bê")}, {"n", pre("bên")}, {" ", com("bên ")}}},
    {"Vietnamese words are left alone",
     on,
     false,
     {{"d", pre("d")}, {"d", pre("đ")}, {"i", pre("đi")}, {" ", com("đi ")}}},
    {"replace mode corrects the word in place",
     on,
     true,
     {{"a", pass()},
      {"f", rep("à", 1)},
      {"a", rep("ầ", 1)},
      {"r", rep("ẩ", 1)},
      {" ", rep("afar", 1, true)}}},
    {"Backspace after the space takes back the word as typed", on, false,
     afar({{" ", com("afar ")}, {"Backspace", pass()}, {"s", rep("s", 0)}, {" ", rep(" ", 0)}})},
    {"the user's English words count",
     on_with_lists,
     false,
     {{"a", pre("a")}, {"s", pre("á")}, {"u", pre("áu")}, {"s", pre("áu")}, {" ", com("asus ")}}},
    {"the user's Vietnamese words stay", on_with_lists, false, afar({{" ", com("ẩ ")}})},
    {"macros come first", on_macros, false, afar({{" ", com("xa ")}})},
};

// Each row of ENGLISH_SCENARIOS runs as its own parameterized test.
class EnglishScenarios : public ::testing::TestWithParam<Scenario> {};
TEST_P(EnglishScenarios, ActionPerStep) { QVL_RUN_SCENARIO(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Session, EnglishScenarios, ::testing::ValuesIn(ENGLISH_SCENARIOS));

}  // namespace
