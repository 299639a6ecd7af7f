/*
 * Tests the syllable parser and checker. parse and parse_view split a word into initial, vowel
 * cluster and coda. check_with, check_final and check classify the word as Valid, Incomplete or
 * Invalid, once for a word still being typed and once for a finished one. tables() exposes the
 * derived sets, and the tables test pins their contents. The last test checks analyse against
 * parse_view and against reference_checks, which rebuilds the grammar from those tables, on random
 * words. Each case runs through both the UTF-8 and the code-point overloads, and they must agree.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>

#include "qvl_unicode/unicode.hpp"
#include "vi_syllable/vi_syllable.hpp"

namespace vi_syllable {
namespace {

using enum SyllableStatus;

// Expected split of one word. Each part is UTF-8 text, and cluster_start is a position counted in
// characters, not bytes.
struct ParseCase {
  std::string_view word;
  std::string_view initial;
  std::string_view cluster;
  std::string_view coda;
  // Equals the initial's length in characters in every case below, e.g. 3 for "ngh".
  std::size_t cluster_start;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, SplitsInitialClusterAndCoda) {
  const ParseCase& c = GetParam();
  const Syllable s = parse(c.word);
  // Syllable equality compares all four fields, so a wrong cluster_start fails here as well as a
  // wrong split.
  EXPECT_EQ(s, (Syllable{std::string(c.initial), std::string(c.cluster), std::string(c.coda),
                         c.cluster_start}));
  // cluster_end counts characters: "nghiêng" gives 3 + 2 = 5, although "iê" takes three bytes.
  EXPECT_EQ(s.cluster_end(), c.cluster_start + qvl_unicode::char_count(c.cluster));

  // The code-point form splits at the same characters.
  const std::u32string w = qvl_unicode::decode(c.word);
  // Only the initial, the cluster and both positions of the view are compared here;
  // AgreesWithParseAndTables compares the coda of the view too.
  const SyllableView v = parse_view(w);
  EXPECT_EQ(qvl_unicode::encode(v.initial), c.initial);
  EXPECT_EQ(qvl_unicode::encode(v.cluster), c.cluster);
  EXPECT_EQ(v.cluster_start(), c.cluster_start);
  EXPECT_EQ(v.cluster_end(), s.cluster_end());
}

// The cases show the fallback: a word whose start is no initial followed by a grammar vowel ("q",
// "fa", "\xFF\xFE") is put whole into the coda with cluster_start 0.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseTest,
    testing::Values(
        // gi is an initial only before a vowel.
        ParseCase{"gia", "gi", "a", "", 2}, ParseCase{"giêng", "gi", "ê", "ng", 2},
        ParseCase{"gi", "g", "i", "", 1}, ParseCase{"gin", "g", "i", "n", 1},
        // qu needs nothing after it.
        ParseCase{"qu", "qu", "", "", 2}, ParseCase{"quyêt", "qu", "yê", "t", 2},
        ParseCase{"q", "", "", "q", 0}, ParseCase{"nghiêng", "ngh", "iê", "ng", 3},
        ParseCase{"ngh", "ngh", "", "", 3}, ParseCase{"nga", "ng", "a", "", 2},
        ParseCase{"đ", "đ", "", "", 1}, ParseCase{"khuya", "kh", "uya", "", 2},
        ParseCase{"fa", "", "", "fa", 0}, ParseCase{"anh", "", "a", "nh", 0},
        // A toned letter is no vowel of the grammar.
        ParseCase{"hóa", "h", "", "óa", 1}, ParseCase{"", "", "", "", 0},
        // Ill-formed bytes stay in the coda untouched.
        ParseCase{"ho\xC3", "h", "o", "\xC3", 1}, ParseCase{"\xFF\xFE", "", "", "\xFF\xFE", 0}));

// tone is the tone number 0 to 5; with is the expected check_with result (typing) and final the
// expected check_final result (finished).
struct CheckCase {
  std::string_view word;
  std::uint8_t tone;
  bool allow_coda_k;
  SyllableStatus with;
  SyllableStatus final;
};

class CheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, ClassifiesTheWord) {
  const CheckCase& c = GetParam();
  // Both overloads get the same flag, so a word must classify the same from UTF-8 and from code
  // points.
  EXPECT_EQ(check_with(c.word, c.tone, c.allow_coda_k), c.with);
  EXPECT_EQ(check_final(c.word, c.tone, c.allow_coda_k), c.final);
  const std::u32string w = qvl_unicode::decode(c.word);
  EXPECT_EQ(check_with(w, c.tone, c.allow_coda_k), c.with);
  EXPECT_EQ(check_final(w, c.tone, c.allow_coda_k), c.final);
  // check takes no k option, so it is compared only where the option is off, and only with the
  // typing result.
  if (!c.allow_coda_k) {
    EXPECT_EQ(check(c.word, c.tone), c.with);
    EXPECT_EQ(check(w, c.tone), c.with);
  }
}

// Growing words: bare initials and partial clusters or codas.
INSTANTIATE_TEST_SUITE_P(Incomplete, CheckTest,
                         testing::Values(CheckCase{"", 0, false, Incomplete, Incomplete},
                                         CheckCase{"ngh", 0, false, Incomplete, Incomplete},
                                         CheckCase{"q", 0, false, Incomplete, Incomplete},
                                         CheckCase{"qu", 0, false, Incomplete, Incomplete},
                                         CheckCase{"đ", 0, false, Incomplete, Incomplete},
                                         CheckCase{"truo", 0, false, Incomplete, Incomplete},
                                         CheckCase{"truong", 0, false, Incomplete, Incomplete},
                                         CheckCase{"enh", 0, false, Incomplete, Incomplete},
                                         CheckCase{"ech", 0, false, Incomplete, Incomplete},
                                         CheckCase{"xoo", 0, false, Incomplete, Incomplete},
                                         CheckCase{"oă", 0, false, Incomplete, Incomplete},
                                         CheckCase{"ă", 0, false, Incomplete, Incomplete},
                                         CheckCase{"thuo", 0, false, Incomplete, Incomplete},
                                         // A partial coda still refuses a tone that its stop would.
                                         CheckCase{"ech", 2, false, Invalid, Invalid}));

// Complete syllables with no tone and no stop coda, so typing and finished agree.
INSTANTIATE_TEST_SUITE_P(
    Valid, CheckTest,
    testing::Values(
        CheckCase{"hoa", 0, false, Valid, Valid}, CheckCase{"hoan", 0, false, Valid, Valid},
        CheckCase{"anh", 0, false, Valid, Valid}, CheckCase{"xoong", 0, false, Valid, Valid},
        CheckCase{"khuya", 0, false, Valid, Valid}, CheckCase{"nghe", 0, false, Valid, Valid},
        CheckCase{"nghiêng", 0, false, Valid, Valid}, CheckCase{"ke", 0, false, Valid, Valid},
        CheckCase{"gi", 0, false, Valid, Valid}, CheckCase{"gin", 0, false, Valid, Valid},
        CheckCase{"gia", 0, false, Valid, Valid}, CheckCase{"giêng", 0, false, Valid, Valid},
        CheckCase{"nga", 0, false, Valid, Valid}, CheckCase{"quy", 0, false, Valid, Valid},
        CheckCase{"quynh", 0, false, Valid, Valid}, CheckCase{"quyên", 0, false, Valid, Valid},
        CheckCase{"ngươi", 0, false, Valid, Valid}, CheckCase{"khuyu", 0, false, Valid, Valid},
        CheckCase{"xuênh", 0, false, Valid, Valid}, CheckCase{"uơ", 0, false, Valid, Valid}));

// Stop codas: free of tone while typing, sắc or nặng once finished.
INSTANTIATE_TEST_SUITE_P(
    StopCodas, CheckTest,
    testing::Values(
        CheckCase{"ach", 0, false, Valid, Invalid}, CheckCase{"ach", 1, false, Valid, Valid},
        CheckCase{"ach", 5, false, Valid, Valid}, CheckCase{"ach", 2, false, Invalid, Invalid},
        CheckCase{"ach", 3, false, Invalid, Invalid}, CheckCase{"ach", 4, false, Invalid, Invalid},
        CheckCase{"quyt", 0, false, Valid, Invalid}, CheckCase{"quyêt", 1, false, Valid, Valid},
        CheckCase{"hoach", 5, false, Valid, Valid}, CheckCase{"đăk", 0, false, Invalid, Invalid},
        CheckCase{"đăk", 0, true, Valid, Invalid}, CheckCase{"đăk", 1, true, Valid, Valid},
        CheckCase{"đăk", 2, true, Invalid, Invalid},
        // Without the option k is no coda at all.
        CheckCase{"đăk", 1, false, Invalid, Invalid}, CheckCase{"ang", 2, false, Valid, Valid}));

// Uppercase, digits and toned letters are refused outright, as are spellings such as k, gh or ngh
// before a back vowel or c and ng before a front one.
INSTANTIATE_TEST_SUITE_P(
    Invalid, CheckTest,
    testing::Values(
        CheckCase{"bc", 0, false, Invalid, Invalid}, CheckCase{"fa", 0, false, Invalid, Invalid},
        CheckCase{"Hoa", 0, false, Invalid, Invalid}, CheckCase{"hóa", 0, false, Invalid, Invalid},
        CheckCase{"ho1", 0, false, Invalid, Invalid}, CheckCase{"ka", 0, false, Invalid, Invalid},
        CheckCase{"ce", 0, false, Invalid, Invalid}, CheckCase{"ge", 0, false, Invalid, Invalid},
        CheckCase{"gha", 0, false, Invalid, Invalid}, CheckCase{"ngi", 0, false, Invalid, Invalid},
        CheckCase{"quu", 0, false, Invalid, Invalid}, CheckCase{"anha", 0, false, Invalid, Invalid},
        // ch and nh follow only a, ê, i, oa, uê and uy.
        CheckCase{"ôch", 1, false, Invalid, Invalid}, CheckCase{"ônh", 0, false, Invalid, Invalid},
        CheckCase{"ax", 0, false, Invalid, Invalid}, CheckCase{"aaaa", 0, false, Invalid, Invalid},
        CheckCase{"quyêu", 0, false, Invalid, Invalid},
        CheckCase{"\xC3", 0, false, Invalid, Invalid},
        CheckCase{"nghiênggggggggggggggggggggggggggggggggggg", 0, false, Invalid, Invalid}));

// Builds an ordered set from literals so whole tables can be compared in one expectation.
std::set<std::string> strings(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

// Pins the derived tables, which reference_checks below relies on; a change to the grammar shows
// up here first.
TEST(SyllableTablesTest, HoldTheDerivedContents) {
  const SyllableTables& t = tables();
  EXPECT_EQ(t.INITIAL_PREFIXES, strings({"b",  "c", "ch", "d", "đ",  "g",   "gh", "gi", "h",  "k",
                                         "kh", "l", "m",  "n", "ng", "ngh", "nh", "p",  "ph", "q",
                                         "qu", "r", "s",  "t", "th", "tr",  "v",  "x"}));
  // Only the sizes are pinned for the large sets; their members are exercised through the check
  // cases.
  EXPECT_EQ(t.OPEN_CLUSTERS.size(), 45u);
  EXPECT_EQ(t.CODA_CLUSTERS.size(), 23u);
  EXPECT_EQ(t.CH_NH_CLUSTERS, strings({"a", "ê", "i", "oa", "uê", "uy"}));
  EXPECT_EQ(t.PARTIAL_CLUSTERS.size(), 72u);
  // Prefixes of clusters that are not clusters themselves, such as "ă", must be in the partial set
  // so growing words stay Incomplete.
  for (const char* p : {"ươ", "uơ", "ưo", "uo", "oă", "ye", "uye", "oo", "ă"})
    EXPECT_TRUE(t.PARTIAL_CLUSTERS.contains(p)) << p;

  // For ch and nh the partial set is CH_NH_CLUSTERS plus e and ue, the forms of ê and uê before
  // the circumflex is typed.
  const std::set<std::string> ch_nh = strings({"a", "ê", "e", "i", "oa", "uê", "ue", "uy"});
  std::set<std::string> keys;
  for (const auto& [key, set] : t.PARTIAL_CODA_MAP) {
    keys.insert(key);
    if (key == "ch" || key == "nh") {
      EXPECT_EQ(set, ch_nh) << key;
    } else {
      // Every other partial coda accepts the same 31 clusters.
      EXPECT_EQ(set.size(), 31u) << key;
    }
  }
  EXPECT_EQ(keys, strings({"c", "ch", "m", "n", "ng", "nh", "p", "t"}));

  // A copy, so erasing "k" leaves the tables untouched; the k map must be the plain map plus "k"
  // treated like "t".
  auto with_k = t.PARTIAL_CODA_MAP_K;
  ASSERT_TRUE(with_k.contains("k"));
  EXPECT_EQ(with_k.at("k"), t.PARTIAL_CODA_MAP.at("t"));
  with_k.erase("k");
  EXPECT_EQ(with_k, t.PARTIAL_CODA_MAP);
}

// The grammar read straight from the derived tables, one rule after the
// other, as the analysis must agree with it.
SyllableChecks reference_checks(const std::string& word, std::uint8_t tone, bool allow_coda_k) {
  const SyllableTables& t = tables();
  const auto same = [](SyllableStatus s) { return SyllableChecks{s, s}; };
  // An empty word can still grow, so it is Incomplete in both states.
  if (word.empty()) return same(Incomplete);
  const std::u32string letters = qvl_unicode::decode(word);
  // The untoned vowel letters; a letter outside a to z, đ and these (uppercase, digits, toned
  // vowels) makes the word Invalid.
  const std::u32string_view vowels = U"a\u0103\u00E2e\u00EAio\u00F4\u01A1u\u01B0y";
  for (char32_t c : letters) {
    if (!(c >= U'a' && c <= U'z') && c != U'\u0111' && vowels.find(c) == vowels.npos)
      return same(Invalid);
  }
  const Syllable s = parse(word);
  // No cluster: an empty coda means the word is an initial alone ("ngh", "qu"). Otherwise the
  // parser put the whole word in the coda, and it is Incomplete only if it is an initial prefix,
  // as "q" is, and Invalid otherwise, as for "bc".
  if (s.cluster.empty()) {
    if (s.coda.empty()) return same(Incomplete);
    return same(t.INITIAL_PREFIXES.contains(word) ? Incomplete : Invalid);
  }
  // A vowel in the coda means letters follow a finished coda, e.g. "anha".
  for (char32_t c : qvl_unicode::decode(s.coda)) {
    if (vowels.find(c) != vowels.npos) return same(Invalid);
  }
  const std::u32string cluster = qvl_unicode::decode(s.cluster);
  const char32_t v = cluster[0];
  // The spelling rules below look only at the first letter of the cluster.
  const bool front = v == U'e' || v == U'\u00EA' || v == U'i' || v == U'y';
  const std::string& i = s.initial;
  // k, gh and ngh only before e, ê, i or y ("ka", "gha"); c and ng never before them ("ce",
  // "ngi"); qu not before u or ư ("quu"); g not before e or ê ("ge").
  if ((i == "k" || i == "gh" || i == "ngh") && !front) return same(Invalid);
  if ((i == "c" || i == "ng") && front) return same(Invalid);
  if (i == "qu" && (v == U'u' || v == U'\u01B0')) return same(Invalid);
  if (i == "g" && (v == U'e' || v == U'\u00EA')) return same(Invalid);
  // After qu a cluster starting with y is looked up with a u in front, e.g. "quyên" checks "uyê",
  // so the tables list uy clusters once for both spellings.
  const std::string key = i == "qu" && v == U'y' ? "u" + s.cluster : s.cluster;
  // Open syllable: Valid for a full open cluster, Incomplete for a prefix of one, e.g. "truo".
  if (s.coda.empty()) {
    if (t.OPEN_CLUSTERS.contains(key)) return same(Valid);
    return same(t.PARTIAL_CLUSTERS.contains(key) ? Incomplete : Invalid);
  }
  const std::set<std::string> finals = {"c", "ch", "m", "n", "ng", "nh", "p", "t"};
  const std::set<std::string> stops = {"c", "ch", "p", "t"};
  const std::string& c = s.coda;
  // k counts as a coda, and as a stop, only with the option; without it "đăk" is Invalid.
  const bool stop = stops.contains(c) || (allow_coda_k && c == "k");
  // Tones 2, 3 and 4 never go with a stop, so the clash makes the word Invalid even while typing.
  const bool clash = stop && (tone == 2 || tone == 3 || tone == 4);
  // A complete coda needs a cluster that takes codas, and for ch or nh one of CH_NH_CLUSTERS
  // ("ônh" fails).
  if ((finals.contains(c) || (allow_coda_k && c == "k")) && t.CODA_CLUSTERS.contains(key) &&
      ((c != "ch" && c != "nh") || t.CH_NH_CLUSTERS.contains(key))) {
    if (clash) return same(Invalid);
    // While typing a stop still accepts tone 0; once finished it needs tone 1 or 5. E.g. "ach"
    // with tone 0 gives {Valid, Invalid}.
    return {Valid, stop && tone != 1 && tone != 5 ? Invalid : Valid};
  }
  // Otherwise the coda may be the start of a longer one: "truong" has "ng" with cluster "uo",
  // which the partial map accepts, so it is Incomplete.
  const auto& map = allow_coda_k ? t.PARTIAL_CODA_MAP_K : t.PARTIAL_CODA_MAP;
  const auto partial = map.find(c);
  // The clash test applies here too, so "ech" with tone 2 is Invalid although "ch" is partial.
  if (!clash && partial != map.end() && partial->second.contains(key)) return same(Incomplete);
  return same(Invalid);
}

// The one-pass analysis agrees with the parse and with the grammar read
// from the tables on any word made of syllable letters, near-letters and
// others.
TEST(AnalyseTest, AgreesWithParseAndTables) {
  // Vowels appear twice to weight them; the letters not in the grammar make sure refusals are
  // exercised too.
  const std::u32string alphabet =
      U"aaeeiioouuyy\u0103\u00E2\u00EA\u00F4\u01A1\u01B0\u0111bcdghkmnnpqrtx1'"
      U"\u00E0\u0300";
  // A fixed seed keeps any failing word reproducible.
  std::mt19937 rng(1212);
  for (int round = 0; round < 200000; ++round) {
    std::u32string word;
    // Words of 0 to 7 characters, the empty word included.
    for (std::size_t n = rng() % 8; n > 0; --n) word.push_back(alphabet[rng() % alphabet.size()]);
    // Tones 0 to 5 and both settings of the k option are drawn for every word.
    const auto tone = static_cast<std::uint8_t>(rng() % 6);
    const bool k = rng() % 2 == 0;
    const Analysis a = analyse(word, tone, k);
    const SyllableView p = parse_view(word);
    // The UTF-8 form feeds the reference and names the word in failure messages.
    const std::string shown = qvl_unicode::encode(word);
    ASSERT_EQ(a.parsed.initial, p.initial) << shown;
    ASSERT_EQ(a.parsed.cluster, p.cluster) << shown;
    ASSERT_EQ(a.parsed.coda, p.coda) << shown;
    const SyllableChecks expected = reference_checks(shown, tone, k);
    ASSERT_EQ(a.checks.typing, expected.typing) << shown << " tone " << int{tone} << " k " << k;
    ASSERT_EQ(a.checks.finished, expected.finished) << shown << " tone " << int{tone} << " k " << k;
  }
}

}  // namespace
}  // namespace vi_syllable
