/*
 * Decides whether a lower-case, toneless word is a Vietnamese syllable, may still become one as
 * typing goes on, or never can. tables() expands lists of initials, vowel clusters and finals once
 * into string sets, adding every prefix and every variant whose vowel marks are not typed yet.
 * lookup() folds those sets into a flag array indexed by a numeric cluster code and a bitset
 * indexed by an initial code. analyse makes one pass over the code points and yields both the
 * typing and the finished status, and each check overload returns one of them.
 */
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "letters.hpp"
#include "qvl_unicode/unicode.hpp"
#include "vi_syllable/internal_error.hpp"
#include "vi_syllable/vi_syllable.hpp"

namespace vi_syllable {
namespace {

using namespace detail;

// The initials other than gi and qu, which build_tables adds. Only their prefixes are kept, to
// test a word that is still all consonants.
constexpr std::array<std::string_view, 25> INITIALS = {
    "ngh", "ng", "nh", "gh", "kh", "ph", "th", "tr", "ch", "b", "c", "d", "đ",
    "g",   "h",  "k",  "l",  "m",  "n",  "p",  "r",  "s",  "t", "v", "x"};

// Vowel clusters that can end a syllable with no coda.
constexpr std::array<std::string_view, 45> OPEN_CLUSTERS = {
    "a",   "e",   "ê",   "i",   "o",   "ô",   "ơ",   "u",   "ư",  "y",   "ai",  "ao",
    "au",  "ay",  "âu",  "ây",  "eo",  "êu",  "ia",  "iu",  "oa", "oe",  "oi",  "ôi",
    "ơi",  "ua",  "uê",  "ui",  "uy",  "ưa",  "ưi",  "ưu",  "uơ", "iêu", "yêu", "oai",
    "oay", "oao", "oeo", "uây", "uôi", "ươi", "ươu", "uya", "uyu"};

// Vowel clusters that take a coda. Those missing from OPEN_CLUSTERS, such as ă, iê or uô, are
// Incomplete when nothing follows them, never Valid.
constexpr std::array<std::string_view, 23> CODA_CLUSTERS = {
    "a",  "ă",  "â",  "e",  "ê",  "i",  "o",  "ô",  "ơ",  "u",   "ư", "oa",
    "oă", "oe", "uâ", "uê", "uy", "iê", "yê", "uô", "ươ", "uyê", "oo"};

// The only clusters allowed before ch or nh; analyse tests them through the CH_NH flag.
constexpr std::array<std::string_view, 6> CH_NH_CLUSTERS = {"a", "ê", "i", "oa", "uê", "uy"};

// k is absent here and is admitted only through PARTIAL_CODA_MAP_K and the allow_coda_k masks.
constexpr std::array<std::string_view, 8> FINALS = {"c", "ch", "m", "n", "ng", "nh", "p", "t"};

// Every non-empty prefix, shortest first: "ngh" gives n, ng, ngh. An empty input gives none.
std::vector<std::u32string> prefixes(std::u32string_view s) {
  std::vector<std::u32string> out;
  for (std::size_t n = 1; n <= s.size(); ++n) out.emplace_back(s.substr(0, n));
  return out;
}

// Returns 0 for any letter without a mark, which mark_variants reads as "no variant".
char32_t base_of_marked(char32_t c) {
  switch (c) {
    case U'\u0103':
    case U'\u00E2':
      return U'a';
    case U'\u00EA':
      return U'e';
    case U'\u00F4':
    case U'\u01A1':
      return U'o';
    case U'\u01B0':
      return U'u';
    default:
      return 0;
  }
}

// Each marked letter independently kept or replaced by its base.
void mark_variants(std::u32string_view s, std::set<std::string>& out) {
  // Starts from one empty variant, and each marked letter doubles the list, so k marked letters
  // give 2^k strings: ươ gives ươ, uơ, ưo and uo.
  std::vector<std::u32string> variants{std::u32string()};
  for (char32_t c : s) {
    const char32_t base = base_of_marked(c);
    // The size is read first, because the variants pushed during this letter already hold it and
    // must not be extended a second time.
    const std::size_t n = variants.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (base != 0) variants.push_back(variants[i] + base);
      variants[i] += c;
    }
  }
  // The sets hold UTF-8 strings, and duplicate variants collapse.
  for (const auto& v : variants) out.insert(qvl_unicode::encode(v));
}

template <std::size_t N>
std::set<std::string> as_set(const std::array<std::string_view, N>& list) {
  return std::set<std::string>(list.begin(), list.end());
}

// Prefixes let a half-typed word match, and mark variants let it match before its marks are typed:
// tuong finds uo under ng as a variant of uô.
SyllableTables build_tables() {
  SyllableTables t;
  std::vector<std::string_view> initials(INITIALS.begin(), INITIALS.end());
  // gi and qu are initials typed letter by letter too, and q on its own is only a prefix of qu.
  initials.push_back("gi");
  initials.push_back("qu");
  for (auto x : initials) {
    for (const auto& p : prefixes(qvl_unicode::decode(x)))
      t.INITIAL_PREFIXES.insert(qvl_unicode::encode(p));
  }
  t.OPEN_CLUSTERS = as_set(OPEN_CLUSTERS);
  t.CODA_CLUSTERS = as_set(CODA_CLUSTERS);
  t.CH_NH_CLUSTERS = as_set(CH_NH_CLUSTERS);
  // PARTIAL_CLUSTERS holds every prefix of every cluster, with marks optional, for a word that
  // ends in its vowels and may still grow.
  for (const auto& v : t.OPEN_CLUSTERS) {
    for (const auto& p : prefixes(qvl_unicode::decode(v))) mark_variants(p, t.PARTIAL_CLUSTERS);
  }
  for (const auto& v : t.CODA_CLUSTERS) {
    for (const auto& p : prefixes(qvl_unicode::decode(v))) mark_variants(p, t.PARTIAL_CLUSTERS);
  }
  // Each prefix of each final maps to the coda clusters, with marks optional, that may precede it.
  // For ch and nh only CH_NH clusters count, so e is kept under nh (as a variant of ê) but o is
  // not.
  for (auto f : FINALS) {
    const bool ch_nh = f == "ch" || f == "nh";
    for (const auto& v : t.CODA_CLUSTERS) {
      if (ch_nh && !t.CH_NH_CLUSTERS.contains(v)) continue;
      for (const auto& p : prefixes(qvl_unicode::decode(f)))
        mark_variants(qvl_unicode::decode(v), t.PARTIAL_CODA_MAP[qvl_unicode::encode(p)]);
    }
  }
  // A copy of the plain map plus a k key holding every coda cluster and its variants; analyse
  // reads it only when allow_coda_k is set.
  t.PARTIAL_CODA_MAP_K = t.PARTIAL_CODA_MAP;
  auto& k = t.PARTIAL_CODA_MAP_K["k"];
  for (const auto& v : t.CODA_CLUSTERS) mark_variants(qvl_unicode::decode(v), k);
  return t;
}

// A vowel cluster of up to three letters as 4 bits per letter; -1 when it
// cannot be in any table.
int cluster_code(std::u32string_view cluster, bool leading_u = false) {
  // Vowel indices run 1..12 and fit in 4 bits, so three letters fit the 12 bits of
  // Lookup::cluster: oa is (7 << 4) | 1 = 113. The swallowed u counts toward the three.
  if (cluster.empty() || cluster.size() + (leading_u ? 1 : 0) > 3) return -1;
  int code = leading_u ? vowel_index(U'u') : 0;
  for (char32_t c : cluster) {
    const int v = vowel_index(c);
    if (v == 0) return -1;
    code = (code << 4) | v;
  }
  return code;
}

// Up to three letters a-z or đ as 5 bits per letter; -1 otherwise.
int initial_code(std::u32string_view s) {
  // a..z code as 1..26 and đ as 27, so no letter codes as 0, and three letters fit the 15 bits of
  // Lookup::initial_prefix: ng is (14 << 5) | 7 = 455.
  if (s.empty() || s.size() > 3) return -1;
  int code = 0;
  for (char32_t c : s) {
    int v = 0;
    if (c >= U'a' && c <= U'z') v = static_cast<int>(c - U'a') + 1;
    if (c == D_STROKE) v = 27;
    if (v == 0) return -1;
    code = (code << 5) | v;
  }
  return code;
}

// Flags of a cluster code: set membership, then the coda keys under which
// each coda map holds it.
constexpr std::uint32_t OPEN = 1u << 0;
constexpr std::uint32_t CODA = 1u << 1;
constexpr std::uint32_t CH_NH = 1u << 2;
constexpr std::uint32_t PARTIAL = 1u << 3;
// Bits 4..12 mark membership in PARTIAL_CODA_MAP under coda ids 0..8, and bits 13..21 the same for
// PARTIAL_CODA_MAP_K. All of them fit in 32 bits.
constexpr int MAP_SHIFT = 4;
constexpr int MAP_K_SHIFT = MAP_SHIFT + CODA_COUNT;

// The tables folded into bit lookups, so that a check costs a few array reads.
struct Lookup {
  // A code that is in no set reads as 0, which analyse turns into Invalid.
  std::array<std::uint32_t, 1 << 12> cluster{};
  std::bitset<1 << 15> initial_prefix;
  // The coda ids that are keys of PARTIAL_CODA_MAP; map_keys_k holds the same for the k map.
  std::uint32_t map_keys = 0;
  std::uint32_t map_keys_k = 0;
};

// A string with no cluster code (more than three letters, or a non-vowel) throws InternalError,
// since the lists must hold vowels only.
void fold_cluster_set(Lookup& l, const std::set<std::string>& set, std::uint32_t flag) {
  for (const auto& s : set) {
    const int code = cluster_code(qvl_unicode::decode(s));
    if (code < 0) throw InternalError("vi_syllable: no cluster code for " + s);
    l.cluster[static_cast<std::size_t>(code)] |= flag;
  }
}

// Each key's coda id both sets a key bit and chooses the flag bit that marks the clusters in its
// set.
void fold_coda_map(Lookup& l, const std::map<std::string, std::set<std::string>>& map, int shift,
                   std::uint32_t& keys) {
  for (const auto& [key, set] : map) {
    const int id = coda_id(qvl_unicode::decode(key));
    if (id == NO_CODA) throw InternalError("vi_syllable: unknown coda key " + key);
    keys |= bit(id);
    fold_cluster_set(l, set, std::uint32_t{1} << (shift + id));
  }
}

// Any mismatch between the lists and the coding throws here, when the lookup is first built.
Lookup build_lookup(const SyllableTables& t) {
  Lookup l;
  for (const auto& s : t.INITIAL_PREFIXES) {
    const int code = initial_code(qvl_unicode::decode(s));
    if (code < 0) throw InternalError("vi_syllable: no initial code for " + s);
    l.initial_prefix.set(static_cast<std::size_t>(code));
  }
  fold_cluster_set(l, t.OPEN_CLUSTERS, OPEN);
  fold_cluster_set(l, t.CODA_CLUSTERS, CODA);
  fold_cluster_set(l, t.CH_NH_CLUSTERS, CH_NH);
  fold_cluster_set(l, t.PARTIAL_CLUSTERS, PARTIAL);
  fold_coda_map(l, t.PARTIAL_CODA_MAP, MAP_SHIFT, l.map_keys);
  fold_coda_map(l, t.PARTIAL_CODA_MAP_K, MAP_K_SHIFT, l.map_keys_k);
  return l;
}

// Built once, on the first call. A function-local static is initialised only once, even when
// several threads call it.
[[gnu::always_inline]] inline const Lookup& lookup() {
  static const Lookup l = build_lookup(tables());
  return l;
}

// The spelling rules of the initials before the first vowel: k, gh and ngh
// before front vowels only, c and ng never; no u after qu; g not before e.
[[gnu::always_inline]] inline bool spelling_ok(std::u32string_view initial, char32_t v) {
  // v is the first letter of the cluster, and an empty initial passes. For example, ke passes and
  // ka fails, ghi passes, and nge fails because ng may not precede a front vowel.
  const bool front = is_front_vowel(v);
  switch (initial.size()) {
    case 1:
      if (initial[0] == U'k') return front;
      if (initial[0] == U'c') return !front;
      if (initial[0] == U'g') return v != U'e' && v != U'\u00EA';
      return true;
    case 2:
      if (initial[1] == U'h' && initial[0] == U'g') return front;
      if (initial[1] == U'g' && initial[0] == U'n') return !front;
      if (initial[1] == U'u' && initial[0] == U'q') return v != U'u' && v != U'\u01B0';
      return true;
    case 3:
      return front;  // ngh, the only initial of three
    default:
      return true;
  }
}

// Huyền, hỏi and ngã (2, 3, 4) can never stand on a stop coda, neither while typing nor when
// finished.
bool is_tone_clash(int coda, std::uint8_t tone, bool allow_coda_k) {
  return is_stop_coda(coda, allow_coda_k) && (tone == 2 || tone == 3 || tone == 4);
}

}  // namespace

// Built on first use and kept for the life of the program; lookup() builds its bit tables from it.
const SyllableTables& tables() {
  static const SyllableTables t = build_tables();
  return t;
}

SyllableStatus check_with(std::u32string_view word, std::uint8_t tone, bool allow_coda_k) {
  return analyse(word, tone, allow_coda_k).checks.typing;
}

// Reads the initial from at most three characters, then the vowel run, packing its first three
// letters into code as cluster_code does. Both statuses start as Invalid, so every early return
// below rejects the word.
Analysis analyse(std::u32string_view word, std::uint8_t tone, bool allow_coda_k) {
  const std::size_t n = word.size();
  const char32_t* w = word.data();
  const std::size_t initial = initial_length(n > 0 ? w[0] : 0, n > 1 ? w[1] : 0, n > 2 ? w[2] : 0);
  // The vowel cluster, coded as it is read.
  std::size_t end = initial;
  int code = 0;
  while (end < n) {
    const int v = vowel_index(w[end]);
    if (v == 0) break;
    if (end - initial < 3) code = (code << 4) | v;  // longer clusters are in no table
    ++end;
  }
  Analysis a{SyllableView::cut(word, initial, end - initial),
             {SyllableStatus::Invalid, SyllableStatus::Invalid}};
  // The empty word is the start of every syllable.
  if (n == 0) {
    a.checks = {SyllableStatus::Incomplete, SyllableStatus::Incomplete};
    return a;
  }
  // Initials are made of Latin letters only, and clusters of vowels: only
  // the coda can hold something else.
  const std::size_t cluster = end - initial;
  const Lookup& l = lookup();
  // With no vowel after the initial, the word can only be a whole or partial initial. ng is
  // Incomplete as a recognised initial. q has no initial of its own, but its code is a prefix of
  // qu, so it is Incomplete too. ngx is no prefix and stays Invalid.
  if (cluster == 0) {
    for (std::size_t i = end; i < n; ++i) {
      if (!is_word_letter(w[i])) return a;
    }
    if (end == n) {
      a.checks = {SyllableStatus::Incomplete, SyllableStatus::Incomplete};
      return a;
    }
    // A word of more than three letters gives -1 and stays Invalid.
    const int prefix = initial_code(word);
    if (prefix >= 0 && l.initial_prefix.test(static_cast<std::size_t>(prefix)))
      a.checks = {SyllableStatus::Incomplete, SyllableStatus::Incomplete};
    return a;
  }
  // Vowel, consonant, vowel can never be one syllable.
  for (std::size_t i = end; i < n; ++i) {
    if (!is_word_letter(w[i]) || is_vowel(w[i])) return a;
  }
  // qu swallows the u of uy: quy, quyên and quynh look up uy, uyê and uy.
  const bool leading_u = initial == 2 && w[0] == U'q' && w[1] == U'u' && w[initial] == U'y';
  // The cluster is non-empty here, so w[initial] is its first vowel.
  if (!spelling_ok(a.parsed.initial, w[initial])) return a;
  std::uint32_t flags = 0;
  // For a cluster longer than three letters (counting the swallowed u), flags stays 0, and the
  // word is Invalid however it ends.
  if (cluster + (leading_u ? 1 : 0) <= 3) {
    // quy: code holds y = 12, and u = 10 goes above it, giving (10 << 4) | 12, which is the code
    // of uy.
    if (leading_u) code |= vowel_index(U'u') << (4 * cluster);
    flags = l.cluster[static_cast<std::size_t>(code)];
  }
  // An open cluster with no coda is a finished syllable. A cluster that is only a prefix, or lacks
  // a mark (such as ă or uo), may still grow.
  if (end == n) {
    if (flags & OPEN) {
      a.checks = {SyllableStatus::Valid, SyllableStatus::Valid};
      return a;
    }
    if (flags & PARTIAL) a.checks = {SyllableStatus::Incomplete, SyllableStatus::Incomplete};
    return a;
  }
  // A consonant run that is not one of the nine codas, such as x or ngh, can never end a syllable.
  const int coda = coda_id(a.parsed.coda);
  if (coda == NO_CODA) return a;
  const std::uint32_t finals = allow_coda_k ? FINALS_MASK | bit(K) : FINALS_MASK;
  const bool clash = is_tone_clash(coda, tone, allow_coda_k);
  // The complete case needs three things: a final the options admit, a cluster that takes a coda,
  // and for ch or nh a CH_NH cluster. For example, mat with tone 0 is Valid while typing but
  // Invalid once finished. With tone 1 it is Valid in both, and with tone 2 it clashes and is
  // Invalid in both.
  if ((finals & bit(coda)) && (flags & CODA) && ((coda != CH && coda != NH) || (flags & CH_NH))) {
    if (clash) return a;
    // A finished syllable on a stop coda carries sắc or nặng.
    a.checks = {SyllableStatus::Valid, is_stop_coda(coda, allow_coda_k) && tone != 1 && tone != 5
                                           ? SyllableStatus::Invalid
                                           : SyllableStatus::Valid};
    return a;
  }
  // Otherwise the cluster may still gain a mark: enh is Incomplete, because e is kept under nh as
  // a variant of ê. A clashing tone still rejects the word, and k without allow_coda_k has no key.
  const std::uint32_t keys = allow_coda_k ? l.map_keys_k : l.map_keys;
  const int shift = allow_coda_k ? MAP_K_SHIFT : MAP_SHIFT;
  if (!clash && (keys & bit(coda)) && (flags & (std::uint32_t{1} << (shift + coda)))) {
    a.checks = {SyllableStatus::Incomplete, SyllableStatus::Incomplete};
    return a;
  }
  return a;
}

// cluster_start counts characters, so the cluster's character count is added, not its byte length.
std::size_t Syllable::cluster_end() const {
  return cluster_start + qvl_unicode::char_count(cluster);
}

// The same split as analyse, without the tables; the views point into word and live only as long
// as it does.
SyllableView parse_view(std::u32string_view word) {
  const Split s = split(word);
  return SyllableView::cut(word, s.initial, s.cluster);
}

// Works on UTF-8 bytes: only the first three code points are decoded, and ends keeps the byte
// offset after each. So cluster_begin is a byte offset, while cluster_start gets the character
// count. nghiêng gives ends 1, 2, 3, the initial ngh, the cluster iê (three bytes) and the coda
// ng.
Syllable parse(std::string_view word) {
  // The initial needs at most three characters of look-ahead.
  std::array<char32_t, 3> head{};
  std::array<std::size_t, 3> ends{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < head.size() && pos < word.size(); ++i) {
    const qvl_unicode::Decoded d = qvl_unicode::decode_at(word, pos);
    head[i] = d.cp;
    pos += d.length;
    ends[i] = pos;
  }
  const std::size_t initial = initial_length(head[0], head[1], head[2]);
  const std::size_t cluster_begin = initial == 0 ? 0 : ends[initial - 1];
  std::size_t cluster_end = cluster_begin;
  while (cluster_end < word.size()) {
    const qvl_unicode::Decoded d = qvl_unicode::decode_at(word, cluster_end);
    if (!is_vowel(d.cp)) break;
    cluster_end += d.length;
  }
  return {std::string(word.substr(0, cluster_begin)),
          std::string(word.substr(cluster_begin, cluster_end - cluster_begin)),
          std::string(word.substr(cluster_end)), initial};
}

// k is not admitted as a coda.
SyllableStatus check(std::u32string_view word, std::uint8_t tone) {
  return check_with(word, tone, false);
}

// Stricter than the typing check: it also rejects a stop coda that carries no tone.
SyllableStatus check_final(std::u32string_view word, std::uint8_t tone, bool allow_coda_k) {
  return analyse(word, tone, allow_coda_k).checks.finished;
}

// Decodes the UTF-8 and runs the same analysis on the code points.
SyllableStatus check_with(std::string_view word, std::uint8_t tone, bool allow_coda_k) {
  return with_code_points(word,
                          [&](std::u32string_view w) { return check_with(w, tone, allow_coda_k); });
}

SyllableStatus check(std::string_view word, std::uint8_t tone) {
  return check_with(word, tone, false);
}

SyllableStatus check_final(std::string_view word, std::uint8_t tone, bool allow_coda_k) {
  return with_code_points(
      word, [&](std::u32string_view w) { return check_final(w, tone, allow_coda_k); });
}

}  // namespace vi_syllable
