/*
 * Tests the English-word layer: WordList decoding and lookup on a hand-built front-coded list and
 * on both embedded lists, KeyWord's limits, decide's verdicts for Telex examples, and the user's
 * lists taking precedence. Two sweeps cover whole lists: no hunspell syllable typed in Telex, VNI
 * or VIQR, in either tone style, may come back as English, and at least 99.5 % of the embedded
 * English words typed in Telex must.
 */
#include "qvl_english/english.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "qvl_core/transform.hpp"
#include "qvl_unicode/unicode.hpp"

namespace {

using qvl_core::rules::InputMethodSpec;
using qvl_core::transform::ComposeOptions;
using qvl_english::Verdict;
using qvl_english::WordList;

// User lists for the tests; std::less<> lets contains look up a string_view without building a
// std::string.
class Words final : public qvl_english::UserWords {
 public:
  std::set<std::string, std::less<>> english_set;
  std::set<std::string, std::less<>> vietnamese_set;

  bool english(std::string_view w) const override { return english_set.contains(w); }
  bool vietnamese(std::string_view w) const override { return vietnamese_set.contains(w); }
};

// Blocks of 16: the 17th word starts a new block in full.
std::string front_coded(const std::vector<std::string>& words) {
  std::string out;
  std::string prev;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (i % 16 == 0) {
      out += w;
    } else {
      std::size_t shared = 0;
      while (shared < w.size() && shared < prev.size() && w[shared] == prev[shared]) ++shared;
      // The count is one character counted from '0', the form continues_block reads: after "ba",
      // "bab" is written "2b".
      out += static_cast<char>('0' + shared);
      out += w.substr(shared);
    }
    out += '\n';
    prev = w;
  }
  return out;
}

TEST(WordList, FindsExactlyItsWordsAcrossBlocks) {
  std::vector<std::string> words;
  // Eight letters from b to w times five tails give 40 sorted words, so blocks begin at words 0,
  // 16 and 32 and decoding restarts from a full word twice.
  for (char a = 'b'; a <= 'y'; a += 3) {
    for (const char* tail : {"", "a", "ab", "abc", "b"}) words.push_back(std::string(1, a) + tail);
  }
  const std::string data = front_coded(words);
  const WordList list(data);
  for (const std::string& w : words) EXPECT_TRUE(list.contains(w)) << w;
  // Prefixes, extensions, a space, an upper-case letter and the empty word must all miss.
  for (const char* absent :
       {"", "a", "z", "zz", "ba b", "bac", "bc", "bba", "ec", "yabcd", "c", "bA"}) {
    EXPECT_FALSE(list.contains(absent)) << absent;
  }
  std::vector<std::string> listed;
  list.for_each([&](std::string_view w) { listed.emplace_back(w); });
  EXPECT_EQ(listed, words);
  EXPECT_FALSE(WordList("").contains("a"));
}

TEST(WordList, EmbeddedListsFindEveryWordTheyHold) {
  for (const WordList* list :
       {&qvl_english::english_words(), &qvl_english::vietnamese_syllables()}) {
    std::size_t n = 0;
    std::string prev;
    list->for_each([&](std::string_view w) {
      // An ASSERT inside the lambda returns only from that call, so the walk goes on past a
      // failure.
      ASSERT_LT(prev, w);  // sorted, so the search may rely on it
      EXPECT_TRUE(list->contains(w)) << w;
      prev = w;
      ++n;
    });
    EXPECT_GT(n, 6000u);
  }
  EXPECT_TRUE(qvl_english::english_words().contains("affair"));
  EXPECT_FALSE(qvl_english::english_words().contains("affai"));
  EXPECT_TRUE(qvl_english::vietnamese_syllables().contains("nghiêng"));
  EXPECT_FALSE(qvl_english::vietnamese_syllables().contains("ủe"));
}

TEST(KeyWord, OnlyAsciiLettersUpToTheLongestWord) {
  // Upper case is lowered; a digit, a non-ASCII letter or a 25th key rejects the keys.
  EXPECT_EQ(qvl_english::KeyWord::of(U"AfFair")->view(), "affair");
  EXPECT_FALSE(qvl_english::KeyWord::of(U""));
  EXPECT_FALSE(qvl_english::KeyWord::of(U"vie6t"));
  EXPECT_FALSE(qvl_english::KeyWord::of(U"caf\u00e9"));
  EXPECT_TRUE(qvl_english::KeyWord::of(std::u32string(24, U'a')));
  EXPECT_FALSE(qvl_english::KeyWord::of(std::u32string(25, U'a')));
}

struct Case {
  const char32_t* keys;
  const char* text;
  Verdict verdict;
};

TEST(Decide, EnglishKeysComeBackUnlessTypedAsVietnamese) {
  // barn reaches TypedVietnamese only through tone_before_coda, which puts the tone key of the
  // usual keys in front of the final n; asus spells no listed English word.
  const Case cases[] = {
      {U"affair", "afair", Verdict::English},  // a doubled tone key undoes itself
      {U"afar", "ẩ", Verdict::English},        // two tone keys
      {U"these", "thế", Verdict::English},     // the tone key in the middle
      {U"did", "đi", Verdict::English},        // the stroke from a later d
      {U"user", "ủe", Verdict::English},       // no Vietnamese syllable
      {U"mass", "mas", Verdict::English},
      {U"Afar", "Ẩ", Verdict::English},
      {U"been", "bên", Verdict::TypedVietnamese},
      {U"car", "cả", Verdict::TypedVietnamese},
      {U"Been", "Bên", Verdict::TypedVietnamese},
      {U"vieejt", "việt", Verdict::NotEnglish},
      // the tone key before the final consonants, as many type it
      {U"barn", "bản", Verdict::TypedVietnamese},
      {U"Must", "Mút", Verdict::TypedVietnamese},
      {U"tarns", "tán", Verdict::English},  // a second tone key
      {U"asus", "áu", Verdict::NotEnglish},
      {U"bank", "bank", Verdict::Unchanged},
  };
  // With empty user lists each verdict comes from the embedded lists and the syllable check alone.
  const Words none;
  for (const Case& c : cases) {
    EXPECT_EQ(qvl_english::decide(c.keys, c.text, qvl_core::rules::TELEX, none), c.verdict)
        << c.text;
  }
}

TEST(Decide, TheUsersListsWin) {
  Words user;
  user.english_set = {"asus"};
  user.vietnamese_set = {"ẩ"};
  // The user's English list makes asus English, and the lowered text ẩ, found in the user's
  // Vietnamese list, wins before the syllable check that otherwise makes Afar English.
  EXPECT_EQ(qvl_english::decide(U"asus", "áu", qvl_core::rules::TELEX, user), Verdict::English);
  EXPECT_EQ(qvl_english::decide(U"Afar", "Ẩ", qvl_core::rules::TELEX, user),
            Verdict::UserVietnamese);
}

std::vector<std::string> hunspell_syllables() {
  // A file that does not open yields no lines, and the test using it then skips.
  std::ifstream in(QUORVEL_HUNSPELL_DIC);
  std::vector<std::string> words;
  std::string line;
  std::getline(in, line);  // the count
  while (std::getline(in, line)) {
    // Lower case and NFC, the form decide compares against.
    if (!line.empty()) words.push_back(qvl_unicode::to_lower(qvl_unicode::nfc(line)));
  }
  return words;
}

// Every Vietnamese syllable typed the usual way, in each convention and tone
// style, with the tone key last or before the final consonants, keeps its
// Vietnamese text.
TEST(Decide, VietnameseSyllablesStayVietnamese) {
  const std::vector<std::string> words = hunspell_syllables();
  if (words.empty()) GTEST_SKIP() << "no " << QUORVEL_HUNSPELL_DIC;
  const Words none;
  for (const InputMethodSpec* spec :
       {&qvl_core::rules::TELEX, &qvl_core::rules::VNI, &qvl_core::rules::VIQR}) {
    for (const auto style : {vi_syllable::ToneStyle::New, vi_syllable::ToneStyle::Old}) {
      ComposeOptions options;
      options.tone_style = style;
      for (const std::string& w : words) {
        const std::optional<std::string> raw = qvl_core::transform::to_raw(w, *spec);
        if (!raw) continue;
        std::array<char, qvl_english::MAX_WORD> buf{};
        for (const std::string_view typed :
             {std::string_view(*raw), qvl_english::tone_before_coda(*raw, *spec, buf)}) {
          // tone_before_coda gives an empty view when there is no tone key at the end or no final
          // consonant, so only the usual order is tried.
          if (typed.empty()) continue;
          const std::u32string keys = qvl_unicode::decode(typed);
          const auto r = qvl_core::transform::transform(keys, *spec, options, true);
          if (r.restored) continue;
          // Any verdict but English passes, since all of them keep the composed text.
          EXPECT_NE(qvl_english::decide(keys, r.text, *spec, none), Verdict::English)
              << spec->name << ": " << typed << " → " << r.text;
        }
      }
    }
  }
}

// The embedded English list typed in Telex: at least 99.5 % come back as typed.
TEST(Decide, EnglishWordsComeBackAsTyped) {
  const Words none;
  std::size_t total = 0;
  std::size_t kept = 0;
  qvl_english::english_words().for_each([&](std::string_view w) {
    const std::u32string keys = qvl_unicode::decode(w);
    const auto r =
        qvl_core::transform::transform(keys, qvl_core::rules::TELEX, ComposeOptions{}, true);
    ++total;
    // A word the composer leaves as typed counts as kept without asking decide.
    if (r.text == w || qvl_english::keep_as_typed(keys, r.text, qvl_core::rules::TELEX, none)) {
      ++kept;
    }
  });
  // Integer form of 99.5 %: with 100000 words, 99500 must be kept.
  EXPECT_GE(kept * 1000, total * 995) << kept << " of " << total;
}

}  // namespace
