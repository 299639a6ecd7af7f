#include "qvl_core/packed_state.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace qvl_core::transform;

const InputMethodSpec* const SPECS[] = {&qvl_core::rules::TELEX, &qvl_core::rules::SIMPLE_TELEX,
                                        &qvl_core::rules::VNI, &qvl_core::rules::VIQR};

ComposeOptions options_of(unsigned bits) {
  ComposeOptions o;
  o.tone_style = (bits & 1) != 0 ? ToneStyle::Old : ToneStyle::New;
  o.spell_check = (bits & 2) == 0;
  o.w_as_u = (bits & 4) == 0;
  o.bracket_keys = (bits & 8) != 0;
  o.quick_telex = (bits & 16) != 0;
  o.allow_coda_k = (bits & 32) != 0;
  return o;
}

// Words whose states use every field: literal keys and undone keys (ww, ss),
// a bare u (huơ, thuở), an open đ, tones, capitals, bracket keys.
const char32_t* const WORDS[] = {U"huow",     U"thuowr",  U"dd",         U"ddd",     U"nddaa",
                                 U"wwwa",     U"tieesss", U"NGUOWIF",    U"[]aw",    U"ccuoonj",
                                 U"ngu7o7i2", U"a^'",     U"Vieetj Nam", U"khuyeenr"};

std::u32string random_keys(std::mt19937& rng) {
  static const std::u32string pool = U"aAbcdDeEfghiIjklmnoOpqrsStuUvwWxyzZ0123456789[]'`?~.^(+-";
  std::u32string keys;
  const std::size_t n = rng() % (MAX_KEYS + 4);
  for (std::size_t i = 0; i < n; ++i) keys.push_back(pool[rng() % pool.size()]);
  return keys;
}

// Every state comes back whole from its bytes, and a composer restored from
// a word's first keys and the state after them steps on, renders and pops
// as one that pushed them.
TEST(PackedState, RestoredComposerStepsOnAsPushed) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 3000; ++round) {
    const InputMethodSpec& spec = *SPECS[round % 4];
    const ComposeOptions options = options_of(static_cast<unsigned>(rng()));
    const std::u32string keys = round < 200 ? WORDS[round % std::size(WORDS)] : random_keys(rng);
    Composer pushed(spec, options);
    for (char32_t k : keys) pushed.push(k);

    for (const WordState& s : pushed.states()) {
      char bytes[PACKED_STATE_BYTES];
      ASSERT_NE(pack_state(s, bytes), 0u);
      WordState back;
      unpack_state(bytes, back);
      ASSERT_EQ(back, s) << "state of " << round;
    }

    const std::size_t kept = std::min<std::size_t>(rng() % (keys.size() + 1), MAX_KEYS);
    Composer restored(*SPECS[(round + 1) % 4], options_of(~0u));
    restored.restore(spec, options, std::u32string_view(keys).substr(0, kept)) =
        pushed.states()[kept];
    for (char32_t k : std::u32string_view(keys).substr(kept)) restored.push(k);
    ASSERT_EQ(restored.raw(), pushed.raw());
    ASSERT_EQ(restored.state(), pushed.state());
    for (bool final : {false, true}) ASSERT_EQ(restored.result(final), pushed.result(final));
    // Down to no keys: the states below the restored one come back.
    while (!pushed.raw().empty()) {
      restored.pop();
      pushed.pop();
      ASSERT_EQ(restored.state(), pushed.state());
      ASSERT_EQ(restored.result(false), pushed.result(false));
    }
  }
}

TEST(PackedState, StatesPastAsciiAreNotPacked) {
  Composer c(qvl_core::rules::TELEX, ComposeOptions{});
  for (char32_t k : std::u32string_view(U"vi\u00EA")) c.push(k);
  char bytes[PACKED_STATE_BYTES];
  EXPECT_EQ(pack_state(c.state(), bytes), 0u);
}

}  // namespace
