/*
 * Converts each letter to and from its base, vowel mark, tone and case, and places a tone on the
 * right letter of a word. compose_char and decompose_char read tables filled on first use by the
 * slow paths, which rely on Unicode normalisation and decomposition. Letters outside the tables
 * take the slow paths on every call. strip_tone and place_tone take every letter apart and rebuild
 * it without its tone; place_tone then finds the tone letter by parsing a lower-case copy with
 * tone_index.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "letters.hpp"
#include "qvl_unicode/unicode.hpp"
#include "vi_syllable/internal_error.hpp"
#include "vi_syllable/vi_syllable.hpp"

namespace vi_syllable {
namespace {

using namespace detail;

// Entry t is the combining mark of tone t; entry 0 is never appended.
constexpr char32_t TONE_MARKS[6] = {0, U'\u0301', U'\u0300', U'\u0309', U'\u0303', U'\u0323'};

// Stroke has no combining mark, since đ is a letter of its own, and gives 0.
char32_t mark_char(Mark m) {
  switch (m) {
    case Mark::Circumflex:
      return U'\u0302';
    case Mark::Breve:
      return U'\u0306';
    case Mark::Horn:
      return U'\u031B';
    case Mark::Stroke:
      break;
  }
  return 0;
}

// Builds the base, mark and tone as a decomposed sequence, and NFC composes it into its first code
// point. Stroke turns only d into đ and leaves any other base bare. A tone outside 1..5 adds
// nothing.
char32_t compose_slow(char32_t base, std::optional<Mark> mark, std::uint8_t tone, bool upper) {
  std::u32string seq;
  if (mark == Mark::Stroke) {
    seq += base == U'd' ? D_STROKE : base;
  } else {
    seq += base;
    if (mark) seq += mark_char(*mark);
  }
  if (tone >= 1 && tone <= 5) seq += TONE_MARKS[tone];
  // NFC reorders the marks (nặng before the circumflex) and composes; marks
  // without a precomposed form are dropped with the rest of the sequence.
  const std::u32string composed = qvl_unicode::nfc(seq);
  const char32_t c = composed.empty() ? base : composed[0];
  // Case is applied to the single composed letter, after composing.
  return upper ? qvl_unicode::upper_single(c) : c;
}

// đ and Đ are handled before the decomposition, since they have none.
DecomposedChar decompose_slow(char32_t c) {
  const char32_t l = qvl_unicode::lower_single(c);
  const bool upper = c != l;
  if (l == D_STROKE) return {U'd', upper, Mark::Stroke, 0};
  const qvl_unicode::Decomposition d = qvl_unicode::canonical_decomposition(l);
  // A letter with no decomposition is its own base, with no mark or tone.
  DecomposedChar r{d.size == 0 ? l : d.cps[0], upper, std::nullopt, 0};
  for (std::size_t i = 1; i < d.size; ++i) {
    // A Hangul syllable decomposes into letters, not marks: taking it
    // apart would lose them, so it stays whole.
    if (qvl_unicode::combining_class(d.cps[i]) == 0) return {l, upper, std::nullopt, 0};
  }
  // Each known combining mark sets the tone or the vowel mark; a later mark of the same kind
  // replaces an earlier one.
  for (std::size_t i = 1; i < d.size; ++i) {
    switch (d.cps[i]) {
      case U'\u0301':
        r.tone = 1;
        break;
      case U'\u0300':
        r.tone = 2;
        break;
      case U'\u0309':
        r.tone = 3;
        break;
      case U'\u0303':
        r.tone = 4;
        break;
      case U'\u0323':
        r.tone = 5;
        break;
      case U'\u0302':
        r.mark = Mark::Circumflex;
        break;
      case U'\u0306':
        r.mark = Mark::Breve;
        break;
      case U'\u031B':
        r.mark = Mark::Horn;
        break;
      default:
        break;  // foreign marks: ü gives u
    }
  }
  return r;
}

constexpr std::size_t MARK_STATES = 5;  // none and the four marks
constexpr std::size_t TONES = 6;

// 0 means no mark; otherwise the Mark value plus one, the table's mark axis.
std::size_t mark_state(std::optional<Mark> mark) {
  return mark ? static_cast<std::size_t>(*mark) + 1 : 0;
}

// Every letter the composer can build, composed once through ICU.
struct ComposeTable {
  // 26 bases × 5 mark states × 6 tones × 2 cases = 1560 letters.
  std::array<char32_t, 26 * MARK_STATES * TONES * 2> c{};

  // Ordered by base, then mark, tone and case. For example, a with circumflex, tone 1, lower case
  // is ((0 × 5 + 1) × 6 + 1) × 2 + 0 = 14. compose_char keeps base in a..z, mark below 5 and tone
  // below 6.
  static std::size_t index(char32_t base, std::size_t mark, std::size_t tone, bool upper) {
    return (((base - U'a') * MARK_STATES + mark) * TONES + tone) * 2 + (upper ? 1 : 0);
  }

  // Every combination goes through compose_slow, even ones with no letter of their own, so the
  // table matches the slow path.
  ComposeTable() {
    for (char32_t base = U'a'; base <= U'z'; ++base) {
      for (std::size_t m = 0; m < MARK_STATES; ++m) {
        const std::optional<Mark> mark =
            m == 0 ? std::nullopt : std::optional<Mark>(static_cast<Mark>(m - 1));
        for (std::size_t t = 0; t < TONES; ++t) {
          for (bool upper : {false, true})
            c[index(base, m, t, upper)] =
                compose_slow(base, mark, static_cast<std::uint8_t>(t), upper);
        }
      }
    }
  }
};

const ComposeTable& compose_table() {
  static const ComposeTable t;
  return t;
}

// Latin letters live in these two blocks; all of them are decomposed once.
constexpr char32_t LOW_END = 0x0250;
constexpr char32_t EXT_BEGIN = 0x1E00;
constexpr char32_t EXT_END = 0x1F00;

// Decompositions of U+0000..U+024F and U+1E00..U+1EFF, computed once.
struct DecomposeTable {
  std::array<DecomposedChar, LOW_END> low;
  std::array<DecomposedChar, EXT_END - EXT_BEGIN> ext;

  DecomposeTable() {
    for (char32_t c = 0; c < LOW_END; ++c) low[c] = decompose_slow(c);
    for (char32_t c = EXT_BEGIN; c < EXT_END; ++c) ext[c - EXT_BEGIN] = decompose_slow(c);
  }
};

const DecomposeTable& decompose_table() {
  static const DecomposeTable t;
  return t;
}

}  // namespace

// The rules in order: the first ơ; else the first other marked vowel; else the last vowel when a
// coda follows; else the middle of three; else the only vowel; else oa, oe and uy by style; else
// the first of a pair. ngươi gives ơ, toan gives a, khuya gives y, and hoa gives o (Old) or a
// (New). The index counts characters of the whole word.
std::optional<std::size_t> tone_index(const SyllableView& s, ToneStyle style) {
  const std::u32string_view v = s.cluster;
  const std::size_t start = s.cluster_start();
  const std::size_t n = v.size();
  if (n == 0) return std::nullopt;
  // In ươ, uơ, ươi and ươu the tone goes on ơ, not on ư.
  std::size_t marked = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (v[i] == U'\u01A1') return start + i;
    // Only the first marked vowel is kept; the loop goes on just to find a later ơ.
    if (marked == n && is_marked_vowel(v[i])) marked = i;
  }
  if (marked != n) return start + marked;
  if (!s.coda.empty()) return start + n - 1;
  if (n == 3) return start + 1;
  if (n == 1) return start;
  const bool oa_oe_uy = n == 2 && ((v[0] == U'o' && (v[1] == U'a' || v[1] == U'e')) ||
                                   (v[0] == U'u' && v[1] == U'y'));
  if (oa_oe_uy) return style == ToneStyle::Old ? start : start + 1;
  return start;
}

namespace {

// The word must already be lower case and toneless.
std::optional<std::size_t> tone_index_of(std::u32string_view word, ToneStyle style) {
  return tone_index(parse_view(word), style);
}

}  // namespace

// A Mark beyond Stroke throws InternalError. For a..z the table is used, and a tone above 5 is
// read as 0. Any other base takes the slow path, where such a tone adds nothing.
char32_t compose_char(char32_t base, std::optional<Mark> mark, std::uint8_t tone, bool upper) {
  if (mark && *mark > Mark::Stroke)
    throw InternalError("vi_syllable: no such mark " + std::to_string(static_cast<int>(*mark)));
  if (base >= U'a' && base <= U'z') {
    return compose_table()
        .c[ComposeTable::index(base, mark_state(mark), tone <= 5 ? tone : 0, upper)];
  }
  return compose_slow(base, mark, tone, upper);
}

DecomposedChar decompose_char(char32_t c) {
  if (c < LOW_END) return decompose_table().low[c];
  if (c >= EXT_BEGIN && c < EXT_END) return decompose_table().ext[c - EXT_BEGIN];
  return decompose_slow(c);
}

// Việt gives Viêt and 5. Case and vowel marks stay, and if several letters carry a tone, the last
// one wins.
std::pair<std::string, std::uint8_t> strip_tone(std::string_view word) {
  std::pair<std::string, std::uint8_t> out;
  out.first.reserve(word.size());
  qvl_unicode::for_each_char(word, [&](char32_t c) {
    const DecomposedChar d = decompose_char(c);
    if (d.tone != 0) out.second = d.tone;
    qvl_unicode::append_utf8(out.first, compose_char(d.base, d.mark, 0, d.upper));
  });
  return out;
}

std::optional<std::size_t> tone_index(std::u32string_view word, ToneStyle style) {
  return tone_index_of(word, style);
}

std::optional<std::size_t> tone_index(std::string_view word, ToneStyle style) {
  return with_code_points(word, [&](std::u32string_view w) { return tone_index_of(w, style); });
}

// Strips every tone, finds the tone letter on a lower-case copy, and rebuilds only that letter
// with the new tone. Tone 0, or a word without a vowel cluster, gives the word with its tones
// stripped.
std::string place_tone(std::string_view word, std::uint8_t tone, ToneStyle style) {
  return with_code_points(word, [&](std::u32string_view w) {
    // Letters on the stack for any word a syllable could be.
    std::array<char32_t, 64> small;
    std::u32string large;
    char32_t* buf = small.data();
    // One buffer holds two halves of w.size() letters each: stripped and its lower-case copy.
    // Words of up to 32 letters stay on the stack.
    if (w.size() * 2 > small.size()) {
      large.resize(w.size() * 2);
      buf = large.data();
    }
    char32_t* stripped = buf;
    char32_t* lower = buf + w.size();
    for (std::size_t i = 0; i < w.size(); ++i) {
      const DecomposedChar d = decompose_char(w[i]);
      stripped[i] = compose_char(d.base, d.mark, 0, d.upper);
      // One character at a time, so that indices stay those of `stripped`.
      lower[i] = qvl_unicode::lower_single(stripped[i]);
    }
    if (tone != 0) {
      if (const auto i = tone_index_of(std::u32string_view(lower, w.size()), style)) {
        // Taking the stripped letter apart again recovers its base, mark and case, so only its
        // tone changes.
        const DecomposedChar d = decompose_char(stripped[*i]);
        stripped[*i] = compose_char(d.base, d.mark, tone, d.upper);
      }
    }
    std::string out;
    out.reserve(word.size() + 4);
    for (std::size_t i = 0; i < w.size(); ++i) qvl_unicode::append_utf8(out, stripped[i]);
    return out;
  });
}

// Any coda other than a stop admits every tone. No tone passes here, while check_final rejects it
// on a stop coda.
bool tone_allowed(const SyllableView& parsed, std::uint8_t tone, bool allow_coda_k) {
  if (!is_stop_coda(coda_id(parsed.coda), allow_coda_k)) return true;
  return tone == 0 || tone == 1 || tone == 5;
}

bool tone_allowed_with(std::u32string_view word, std::uint8_t tone, bool allow_coda_k) {
  return tone_allowed(parse_view(word), tone, allow_coda_k);
}

// k is not admitted as a coda.
bool tone_allowed(std::u32string_view word, std::uint8_t tone) {
  return tone_allowed_with(word, tone, false);
}

// The UTF-8 form is decoded through with_code_points.
bool tone_allowed_with(std::string_view word, std::uint8_t tone, bool allow_coda_k) {
  return with_code_points(
      word, [&](std::u32string_view w) { return tone_allowed_with(w, tone, allow_coda_k); });
}

bool tone_allowed(std::string_view word, std::uint8_t tone) {
  return tone_allowed_with(word, tone, false);
}

}  // namespace vi_syllable
