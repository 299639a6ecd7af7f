/*
 * Checks the composer against a table of key sequences with the text, alternative, restored flag
 * and status each must yield. Further tests check that popping keys gives back earlier results,
 * that keys past MAX_KEYS are only recorded, that building from raw keys matches pushing them, and
 * that asking after every key matches composing the prefix whole. Each named option set differs
 * from the standard one in one field and is shared by all tests. Random rounds push arbitrary
 * scalar values and require valid UTF-8 and no InternalError.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvl_core/internal_error.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_unicode/unicode.hpp"

namespace {

using namespace qvl_core::transform;
using qvl_core::rules::SIMPLE_TELEX;
using qvl_core::rules::TELEX;
using qvl_core::rules::VIQR;
using qvl_core::rules::VNI;

constexpr auto VALID = SyllableStatus::Valid;
constexpr auto INCOMPLETE = SyllableStatus::Incomplete;
constexpr auto INVALID = SyllableStatus::Invalid;

// Starts from the standard options and lets a captureless lambda change one field, so each set
// below differs from STD in exactly one option.
ComposeOptions options(void (*change)(ComposeOptions&) = nullptr) {
  ComposeOptions o;
  o.tone_style = ToneStyle::New;
  o.spell_check = true;
  o.w_as_u = true;
  o.bracket_keys = false;
  o.quick_telex = false;
  o.allow_coda_k = false;
  if (change != nullptr) change(o);
  return o;
}

const ComposeOptions STD = options();
const ComposeOptions OLD = options([](ComposeOptions& o) { o.tone_style = ToneStyle::Old; });
const ComposeOptions NO_SPELL = options([](ComposeOptions& o) { o.spell_check = false; });
const ComposeOptions NO_W = options([](ComposeOptions& o) { o.w_as_u = false; });
const ComposeOptions BRACKET = options([](ComposeOptions& o) { o.bracket_keys = true; });
const ComposeOptions QUICK = options([](ComposeOptions& o) { o.quick_telex = true; });
const ComposeOptions CODA_K = options([](ComposeOptions& o) { o.allow_coda_k = true; });

// One expected outcome: keys typed under spec and opts, composed at the end of a word or mid-word
// as final says, and the four fields the result must carry.
struct Row {
  const InputMethodSpec* spec;
  const ComposeOptions* opts;
  const char* keys;
  bool final;
  const char* text;
  const char* alternative;
  bool restored;
  SyllableStatus status;
};

// One key per decoded scalar value.
std::u32string keys_of(std::string_view utf8) { return qvl_unicode::decode(utf8); }

// One row per rule of the step and of the finishing.
const Row ROWS[] = {
    // Whole words in each convention.
    {&TELEX, &STD, "vieetj", false, "việt", "", false, VALID},
    {&TELEX, &STD, "truwowngf", true, "trường", "", false, VALID},
    {&TELEX, &STD, "quyeenf", true, "quyền", "", false, VALID},
    {&TELEX, &STD, "ddaay", true, "đây", "", false, VALID},
    {&TELEX, &STD, "Vieetj", false, "Việt", "", false, VALID},
    {&TELEX, &STD, "VIEETJ", false, "VIỆT", "", false, VALID},
    {&VNI, &STD, "vie65t", true, "việt", "", false, VALID},
    {&VIQR, &STD, "vie^t.", true, "việt", "", false, VALID},
    {&VIQR, &STD, "ddu+o+`ng", true, "đường", "", false, VALID},
    {&SIMPLE_TELEX, &STD, "w", false, "w", "", false, INVALID},
    // Tone keys: set, replace, refuse on a stop coda, swallow, undo.
    {&TELEX, &STD, "mas", false, "má", "", false, VALID},
    {&TELEX, &STD, "mafs", false, "má", "", false, VALID},
    {&TELEX, &STD, "mass", false, "mas", "mas", false, INVALID},
    {&TELEX, &STD, "masss", false, "mass", "mass", false, INVALID},
    {&TELEX, &STD, "masts", false, "mát", "", false, VALID},
    {&TELEX, &STD, "hoocf", true, "hoocf", "", true, INVALID},
    {&TELEX, &STD, "hocf", true, "hocf", "", false, INVALID},
    {&TELEX, &STD, "sa", false, "sa", "", false, VALID},
    {&TELEX, &STD, "qus", false, "qú", "", false, INCOMPLETE},
    {&TELEX, &OLD, "hoaf", false, "hòa", "", false, VALID},
    {&TELEX, &STD, "hoaf", false, "hoà", "", false, VALID},
    // Remove key: the tone first, then the marks; nothing to remove is a letter.
    {&TELEX, &STD, "masz", false, "ma", "", false, VALID},
    {&TELEX, &STD, "aaz", false, "a", "", false, VALID},
    {&TELEX, &STD, "ddaaz", false, "đa", "", false, VALID},
    {&TELEX, &STD, "maz", false, "maz", "", false, INVALID},
    {&VNI, &STD, "a0", false, "a0", "", false, INVALID},
    // Mark keys: undo by repetition, pairs, deferred and open strokes.
    {&TELEX, &STD, "aa", false, "â", "", false, INCOMPLETE},
    {&TELEX, &STD, "aaa", false, "aa", "", false, INVALID},
    {&TELEX, &STD, "aaaa", false, "aaa", "", false, INVALID},
    {&TELEX, &STD, "dd", true, "đ", "", false, INCOMPLETE},
    {&TELEX, &STD, "ddd", true, "dd", "", false, INVALID},
    {&TELEX, &STD, "dad", false, "đa", "", false, VALID},
    {&TELEX, &STD, "add", true, "add", "", false, INVALID},
    {&TELEX, &STD, "huow", false, "huơ", "", false, VALID},
    {&TELEX, &STD, "huoww", false, "hươ", "", false, INCOMPLETE},
    {&TELEX, &STD, "huowww", false, "huow", "", false, INVALID},
    {&TELEX, &STD, "nguowif", false, "người", "", false, VALID},
    {&TELEX, &STD, "uwo", false, "ươ", "", false, INCOMPLETE},
    {&TELEX, &STD, "tower", true, "tower", "", true, INVALID},
    {&TELEX, &NO_SPELL, "tower", true, "tởe", "", false, INVALID},
    {&TELEX, &STD, "xoaw", false, "xoă", "", false, INCOMPLETE},
    {&TELEX, &STD, "xoaw", true, "xoaw", "", true, INCOMPLETE},
    {&TELEX, &STD, "truwow", true, "trươ", "", false, INCOMPLETE},
    {&TELEX, &STD, "vieet", true, "vieet", "", true, INVALID},
    {&TELEX, &STD, "user", true, "ủe", "", false, INCOMPLETE},
    {&TELEX, &STD, "ddawks", true, "ddawks", "", true, INVALID},
    {&TELEX, &CODA_K, "ddawks", true, "đắk", "", false, VALID},
    // Standalone and insert keys.
    {&TELEX, &STD, "tw", false, "tư", "", false, VALID},
    {&TELEX, &NO_W, "tw", false, "tw", "", false, INVALID},
    {&TELEX, &STD, "W", false, "Ư", "", false, VALID},
    {&TELEX, &STD, "ww", false, "w", "w", false, INVALID},
    {&TELEX, &STD, "waw", false, "waw", "waw", false, INVALID},
    {&TELEX, &BRACKET, "[", false, "ơ", "", false, VALID},
    {&TELEX, &BRACKET, "T]", false, "Tư", "", false, VALID},
    {&TELEX, &BRACKET, "{", false, "Ơ", "", false, VALID},
    {&TELEX, &BRACKET, "{s", false, "Ớ", "", false, VALID},
    {&TELEX, &BRACKET, "T}", false, "TƯ", "", false, VALID},
    {&TELEX, &STD, "t]", false, "t]", "", false, INVALID},
    // Quick Telex needs a one-letter word.
    {&TELEX, &QUICK, "nn", false, "ng", "", false, INCOMPLETE},
    {&TELEX, &QUICK, "Nn", false, "Ng", "", false, INCOMPLETE},
    {&TELEX, &QUICK, "NN", false, "NG", "", false, INCOMPLETE},
    {&TELEX, &QUICK, "nnn", false, "nnn", "", true, INVALID},
    {&TELEX, &QUICK, "qqa", true, "qua", "", false, VALID},
    {&TELEX, &STD, "nn", false, "nn", "", false, INVALID},
    // VNI digits.
    {&VNI, &STD, "a6", false, "â", "", false, INCOMPLETE},
    {&VNI, &STD, "a66", false, "a6", "", true, INVALID},
    {&VNI, &STD, "a12", false, "a12", "", true, INVALID},
    {&VNI, &STD, "a16", false, "ấ", "", false, INCOMPLETE},
    {&VNI, &STD, "d9", false, "đ", "", false, INCOMPLETE},
    // The 24-key bound.
    {&TELEX, &STD, "aaaaaaaaaaaaaaaaaaaaaaaaa", false, "aaaaaaaaaaaaaaaaaaaaaaaaa", "", false,
     INVALID},
};

// Composes each row in one transform call; the trace names the spec, keys and final flag of a
// failing row.
TEST(Composer, StepsAndFinishes) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(testing::Message()
                 << row.spec->name << " '" << row.keys << "' final=" << row.final);
    const ComposeResult r = transform(keys_of(row.keys), *row.spec, *row.opts, row.final);
    EXPECT_EQ(r.text, row.text);
    EXPECT_EQ(r.alternative, row.alternative);
    EXPECT_EQ(r.restored, row.restored);
    EXPECT_EQ(r.status, row.status);
  }
}

// before[i] is the result after the first i keys, taken before key i is pushed. Popping from the
// full word must reproduce it: for "mas", the first pop must give the result for "ma".
TEST(Composer, PushThenPopGivesTheEarlierResult) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.keys);
    const std::u32string keys = keys_of(row.keys);
    Composer c(*row.spec, *row.opts);
    std::vector<ComposeResult> before;
    for (char32_t k : keys) {
      before.push_back(c.result(row.final));
      c.push(k);
    }
    for (std::size_t i = keys.size(); i > 0; --i) {
      c.pop();
      EXPECT_EQ(c.result(row.final), before[i - 1]);
      EXPECT_EQ(c.raw(), std::u32string_view(keys).substr(0, i - 1));
    }
    c.pop();  // on an empty composer: nothing
    // states() keeps the initial empty state, so a composer with no keys still holds one.
    EXPECT_EQ(c.states().size(), 1u);
  }
}

// "nghieeng" is 8 keys, repeated to 40 so the word runs well past MAX_KEYS.
TEST(Composer, KeysAfterTheTwentyFourthAreOnlyRecorded) {
  const std::u32string word = U"nghieeng";
  std::u32string keys;
  while (keys.size() < 40) keys += word;
  Composer c(TELEX, STD);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    c.push(keys[i]);
    // States grow by one per key only up to MAX_KEYS; later keys add to raw() alone.
    EXPECT_EQ(c.states().size(), std::min<std::size_t>(i + 1, MAX_KEYS) + 1);
  }
  EXPECT_EQ(c.raw(), keys);
  const ComposeResult r = c.result(true);
  // Past the bound the final text is the raw keys encoded as typed, not counted as restored, and
  // invalid.
  EXPECT_EQ(r.text, qvl_unicode::encode(keys));
  EXPECT_FALSE(r.restored);
  EXPECT_EQ(r.status, INVALID);
  // Back under the bound, the stepped states are there again.
  while (c.raw().size() > word.size()) c.pop();
  // Once raw is back to 8 keys, the 9 stepped states are there again and compose the word.
  EXPECT_EQ(c.states().size(), word.size() + 1);
  EXPECT_EQ(c.result(false).text, "nghiêng");
}

// Building with all keys at once, pushing them one by one, and the UTF-8 entry point must agree.
TEST(Composer, WithRawEqualsPushes) {
  Composer pushed(VNI, OLD);
  for (char32_t k : std::u32string_view(U"ngu7o7i2")) pushed.push(k);
  const Composer built = Composer::with_raw(VNI, OLD, U"ngu7o7i2");
  EXPECT_EQ(built.raw(), pushed.raw());
  EXPECT_EQ(built.result(false), pushed.result(false));
  EXPECT_EQ(built.result(false).text, "người");
  EXPECT_EQ(transform_str("ngu7o7i2", VNI, OLD, false).text, "người");
}

// Any scalar values, pushed and popped at random: the composer answers every
// time and never reports a broken invariant.
TEST(Composer, RandomKeysNeverBreakIt) {
  // A fixed seed makes each round repeatable.
  std::mt19937 rng(20240611);
  // Mixes ASCII keys used by the four conventions with code points outside ASCII, including one
  // beyond the BMP.
  const std::u32string pool =
      U"aAbBcdDeEfgGhiIjklmnNoOpqQrsStuUvwWxXyYzZ0123456789[]'`?~.^(+-/:@_ "
      U"\u00E2\u01B0\u0301\u0323\u0303\u0110\u0111\u00DF\u0130\u212B\u03A9\u0416\u4E2D"
      U"\U0001F600\uFFFD";
  const InputMethodSpec* specs[] = {&TELEX, &SIMPLE_TELEX, &VNI, &VIQR};
  const ComposeOptions* opts[] = {&STD, &OLD, &NO_SPELL, &NO_W, &BRACKET, &QUICK, &CODA_K};
  std::uniform_int_distribution<std::uint32_t> any_scalar(0, 0x10FFFF);
  for (int round = 0; round < 1500; ++round) {
    // 4 and 7 share no factor, so every spec meets every option set within 28 rounds.
    Composer c(*specs[round % 4], *opts[round % 7]);
    std::u32string expected;
    const int length = static_cast<int>(rng() % 40);
    for (int i = 0; i < length; ++i) {
      // One step in five pops; popping an empty composer is allowed, and expected stays empty with
      // it.
      if (rng() % 5 == 0) {
        c.pop();
        if (!expected.empty()) expected.pop_back();
      } else {
        char32_t k = pool[rng() % pool.size()];
        // One push in eight draws any code point up to 0x10FFFF; surrogates are not scalar values,
        // so they become 'x'.
        if (rng() % 8 == 0) {
          k = any_scalar(rng);
          if (k >= 0xD800 && k <= 0xDFFF) k = U'x';
        }
        c.push(k);
        expected.push_back(k);
      }
      ASSERT_EQ(c.raw(), expected);
      // States track raw keys up to MAX_KEYS.
      ASSERT_EQ(c.states().size(), std::min(expected.size(), MAX_KEYS) + 1);
      try {
        // Either end of the word is asked at random.
        const ComposeResult r = c.result(rng() % 2 == 0);
        ASSERT_TRUE(qvl_unicode::is_valid_utf8(r.text));
        // A restored result is empty exactly when no keys remain.
        if (r.restored) {
          ASSERT_EQ(r.text.empty(), expected.empty());
        }
      } catch (const qvl_core::InternalError& e) {
        FAIL() << e.what();
      }
    }
  }
}

// Asked after every key, the composer builds on what it rendered for the
// key before; a composer asked once at the end renders the word whole. Both
// must agree, at both ends of the word, on words heavy with u, o and w.
TEST(Composer, AnswersAfterEveryKeyAsAfterAllKeys) {
  const InputMethodSpec* specs[] = {&TELEX, &SIMPLE_TELEX, &VNI, &VIQR};
  const ComposeOptions* opts[] = {&STD, &OLD, &NO_SPELL, &NO_W, &BRACKET, &QUICK, &CODA_K};
  // For each prefix of keys, compares the composer fed key by key with one built from the prefix
  // at once.
  const auto expect_same = [&](const InputMethodSpec& spec, const ComposeOptions& opt,
                               std::u32string_view keys) {
    Composer c(spec, opt);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      c.push(keys[i]);
      // Asked first without the status, as the session asks.
      ComposeResult shown;
      shown.status = SyllableStatus::Valid;
      c.result(false, shown, false);
      const ComposeResult whole =
          Composer::with_raw(spec, opt, keys.substr(0, i + 1)).result(false);
      ASSERT_EQ(shown.text, whole.text) << qvl_unicode::encode(keys.substr(0, i + 1));
      ASSERT_EQ(shown.restored, whole.restored) << qvl_unicode::encode(keys.substr(0, i + 1));
      ASSERT_EQ(shown.alternative, whole.alternative) << qvl_unicode::encode(keys.substr(0, i + 1));
      for (bool final : {false, true}) {
        ASSERT_EQ(c.result(final),
                  Composer::with_raw(spec, opt, keys.substr(0, i + 1)).result(final))
            << qvl_unicode::encode(keys.substr(0, i + 1)) << " " << spec.name << " final " << final;
      }
    }
  };
  // A final uơ shows its u bare after these initials (huơ, thuở) until a
  // letter follows.
  for (std::u32string_view keys : {U"huown", U"thuowng", U"khuowr", U"quowc", U"huu7o7n",
                                   U"thu+o+ng", U"huowo", U"uwown", U"chuowng"}) {
    for (const InputMethodSpec* spec : specs) {
      for (const ComposeOptions* opt : opts) expect_same(*spec, *opt, keys);
    }
  }
  std::mt19937 rng(1213);
  // u, o, w, a, d and n appear twice, so each is drawn twice as often as any other key.
  const std::u32string pool = U"uuoowwaaddnnghtcsfrjxzUOW6789[]{}'+";
  for (int round = 0; round < 20000; ++round) {
    std::u32string keys;
    // 1–10 keys per word.
    for (std::size_t n = 1 + rng() % 10; n > 0; --n) keys.push_back(pool[rng() % pool.size()]);
    // Specs change every round and options every 4 rounds, so each 28 rounds cover all 28
    // pairings.
    expect_same(*specs[round % 4], *opts[(round / 4) % 7], keys);
    // An ASSERT inside the lambda only returns from the lambda, so the loop stops here after the
    // first fatal failure.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
