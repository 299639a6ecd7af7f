/*
 * Turns the keys of one word into Vietnamese text. push copies the newest WordState, and
 * Stepper::step changes the copy in place, keeping one state per stepped key. result asks render
 * to turn the newest state into UTF-8, the letters without tone, the syllable bounds, and a
 * decision for each end of the word on whether to restore the raw keys. That rendering is cached
 * in rendered_ under a generation number, so a key that only adds a letter extends the previous
 * rendering instead of redoing it. digit_check, undo_repeated and the stroke rules decide when a
 * rejected word still keeps its composed text.
 */
#include <algorithm>
#include <array>

#include "glyphs.hpp"
#include "key_table.hpp"
#include "qvl_core/internal_error.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_unicode/unicode.hpp"

namespace qvl_core::transform {

// Defined here, out of line, so only the two lists instantiated below have a push_back that can
// overflow. Any other FixedList type would need its own instantiation here.
template <class T, std::size_t N>
void FixedList<T, N>::overflow() {
  throw InternalError("FixedList: capacity exceeded");
}

// The two list types a WordState holds.
template class FixedList<char32_t, MAX_KEYS>;
template class FixedList<Letter, MAX_LETTERS>;

namespace {

using rules::MarkRule;

// Works on bare bases only, so it ignores marks and tone; y counts as a vowel.
constexpr bool is_vowel_base(char32_t c) noexcept {
  return c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u' || c == U'y';
}

// Only A–Z is changed; step uses this for keys below 0x80 and qvl_unicode::lower_single for the
// rest.
constexpr char32_t ascii_lower(char32_t c) noexcept {
  return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

bool is_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

using detail::Glyph;
using detail::GlyphTable;
using detail::HORN;
using detail::is_latin_lower;
using detail::mark_code;
using detail::mark_of_code;

// `mark` is a mark code, not a Mark. Lower-case Latin bases come from the glyph table. Other ASCII
// without mark or tone stands for itself, upper-cased by upper_single. Everything else goes
// through vi_syllable::compose_char.
char32_t compose(char32_t base, std::uint8_t mark, std::uint8_t tone, bool upper) {
  if (is_latin_lower(base)) return GlyphTable::get().at(base, mark, tone, upper).cp;
  if (base < 0x80 && mark == 0 && tone == 0) {
    return upper ? qvl_unicode::upper_single(base) : base;
  }
  return vi_syllable::compose_char(base, mark_of_code(mark), tone, upper);
}

using Letters = FixedList<Letter, MAX_LETTERS>;
using Marks = std::array<std::uint8_t, MAX_LETTERS + 1>;

// The marks as shown and the letters in lower case with them and no tone, as
// the grammar wants them: an o after ư takes the horn too (uwo → ươ), and a
// final uơ with plain_u keeps its u bare.
void shown_letters(std::span<const Letter> letters, std::uint8_t* marks, char32_t* chars) {
  // `marks` and `chars` must hold at least letters.size() entries.
  const std::size_t n = letters.size();
  const GlyphTable& glyphs = GlyphTable::get();
  bool after_horned_u = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Letter& l = letters[i];
    std::uint8_t m = mark_code(l.mark);
    // Only an unmarked o right after ư takes the implied horn, because after_horned_u is
    // recomputed for every letter.
    if (m == 0 && after_horned_u && l.base == U'o') m = HORN;
    after_horned_u = l.base == U'u' && l.mark == Mark::Horn;
    marks[i] = m;
    chars[i] = is_latin_lower(l.base) ? glyphs.plain(l.base, m) : compose(l.base, m, 0, false);
  }
  // The bare u applies only while the horned pair ends the word, and only when the step that
  // horned it set plain_u from the initial. For example, h u o w gives huơ, but a coda after the
  // pair shows ươ.
  if (n >= 2 && letters[n - 2].base == U'u' && marks[n - 2] == HORN &&
      letters[n - 1].base == U'o' && marks[n - 1] == HORN && letters[n - 2].plain_u) {
    marks[n - 2] = 0;
    chars[n - 2] = U'u';
  }
}

// The word in lower case with its marks and no tone, as the grammar wants
// it, kept in place as code points.
class PlainWord {
 public:
  PlainWord() noexcept = default;
  // With `extra`, the word is built as if that letter were already pushed, so a letter can be
  // spell-checked before it is committed; `all` has one slot beyond MAX_LETTERS for it.
  explicit PlainWord(std::span<const Letter> letters, const Letter* extra = nullptr) {
    Marks marks;
    if (extra == nullptr) {
      shown_letters(letters, marks.data(), chars_.data());
      size_ = letters.size();
      return;
    }
    std::array<Letter, MAX_LETTERS + 1> all;
    std::copy(letters.begin(), letters.end(), all.begin());
    all[letters.size()] = *extra;
    size_ = letters.size() + 1;
    shown_letters(std::span<const Letter>(all.data(), size_), marks.data(), chars_.data());
  }

  std::u32string_view view() const noexcept { return {chars_.data(), size_}; }

 private:
  std::array<char32_t, MAX_LETTERS + 1> chars_;
  std::size_t size_ = 0;
};

// The word parsed once; its views point into the word.
struct Bounds {
  std::size_t start;
  std::size_t end;
  vi_syllable::SyllableView parsed;
};

// start and end are character indices of the vowel cluster in `word`; they are equal when there is
// no cluster.
Bounds cluster_bounds(std::u32string_view word) {
  const vi_syllable::SyllableView s = vi_syllable::parse_view(word);
  return {s.cluster_start(), s.cluster_end(), s};
}

// The key as an ordinary letter with no mark. It is upper case exactly when lowering changed the
// key, so D gives base d, upper.
void take_as_letter(WordState& s, char32_t k, char32_t kl) {
  Letter l;
  l.base = kl;
  l.upper = k != kl;
  s.letters.push_back(l);
}

// One mark key's proposal: a mark on one letter, or on both letters of uo.
// Left without initialisers: a step fills only the few it uses.
struct Candidate {
  // count is 1 or 2; pos[1] means something only for a pair.
  std::size_t count;
  std::array<std::size_t, 2> pos;
  Mark mark;
  std::size_t rule;  // for ordering only

  std::span<const std::size_t> positions() const noexcept {
    return {pos.data(), count < 2 ? count : 2};
  }

  // The rule index is left out, so the same mark on the same letters from two rules counts once.
  bool same_as(const Candidate& o) const noexcept {
    return count == o.count && mark == o.mark && pos[0] == o.pos[0] &&
           (count < 2 || pos[1] == o.pos[1]);
  }
};

// At most one candidate per rule and letter, plus the pairs.
using Candidates = std::array<Candidate, 4 * MAX_LETTERS + 2>;

// Initials after which a newly horned final uo shows its u bare (thuơ, huơ); after any other
// initial the pair shows ươ.
bool plain_u_initial(std::u32string_view initial) noexcept {
  return initial.empty() || initial == U"c" || initial == U"h" || initial == U"k" ||
         initial == U"kh" || initial == U"qu" || initial == U"th";
}

using detail::RenderedWord;

class Stepper {
 public:
  // Built afresh for each push and holding references to the composer's spec and options, so it
  // must not outlive that call. keys_ may be null, and then every key goes through key_info.
  Stepper(const InputMethodSpec& spec, const ComposeOptions& options)
      : spec_(spec), options_(options), keys_(detail::key_table(spec)) {}

  // Turns a copy of the previous state into the next one, in place. True
  // when the key only added a letter at the end, and changed no other.
  // `before`, when given, is the rendering of that previous state.
  bool step(WordState& s, char32_t k, const RenderedWord* before) const {
    // last_key is stored in lower case, so a Shift on the second press still counts as the same
    // key twice.
    const char32_t kl = k < 0x80 ? ascii_lower(k) : qvl_unicode::lower_single(k);
    const std::optional<char32_t> prev = s.last_key;
    s.last_key = kl;

    // Once literal_rest is set every later key is a letter; otherwise only the keys in
    // literal_keys, which undid their own effect earlier, are.
    if (s.literal_rest || s.literal_keys.contains(kl)) {
      take_as_letter(s, k, kl);
      return true;
    }

    // Tried before the key table, so a doubled initial consonant becomes its digraph whatever the
    // table says about that key.
    if (quick_telex(s, k, kl)) return true;

    // The precomputed table is indexed by the lowered key; keys beyond its size fall back to a
    // lookup in the spec.
    if (keys_ != nullptr && kl < keys_->size()) return act(s, k, kl, prev, (*keys_)[kl], before);
    return act(s, k, kl, prev, detail::key_info(spec_, kl), before);
  }

 private:
  // The key `k` (`kl` in lower case) that is no literal letter, under what
  // the table makes of it.
  bool act(WordState& s, char32_t k, char32_t kl, std::optional<char32_t> prev,
           const detail::KeyInfo& key, const RenderedWord* before) const {
    const auto tone = key.tone;
    const std::span<const MarkRule> rules = key.rules;
    // For example, Telex a after b has no target, so it is a plain letter and counts as an append.
    if (!tone && !key.remove && (rules.empty() || !any_target(s.letters, rules))) {
      take_plain_key(s, k, kl, key);
      return true;
    }
    // Only the keys that act on the word need its grammar, which the
    // rendering of the word so far has worked out already.
    PlainWord own;
    std::u32string_view plain;
    Bounds bounds;
    // `before` describes the letters of `s` before this key, which push guarantees by passing it
    // only when its generation is the previous one; cut rebuilds the parse from the stored lengths
    // without parsing again.
    if (before != nullptr) {
      plain = {before->plain.data(), before->letters};
      bounds = {before->initial, before->initial + before->cluster,
                vi_syllable::SyllableView::cut(plain, before->initial, before->cluster)};
    } else {
      own = PlainWord(s.letters);
      plain = own.view();
      bounds = cluster_bounds(plain);
    }
    // In qu the u belongs to the initial, so the cluster is empty, yet tone and mark keys must
    // still be able to act on the word.
    const bool has_vowel = bounds.end > bounds.start || plain == U"qu";

    // A tone key with no vowel to carry it falls through and normally ends as a plain letter
    // (Telex s in "b").
    if (tone && has_vowel) {
      apply_tone(s, k, kl, *tone, prev, plain, bounds);
      return false;
    }

    // The remove key first takes off only the tone. Once there is no tone, the next press clears
    // every mark but the stroke, so đ stays. For example, Telex "aas" then z gives â, and a second
    // z gives a. With nothing to remove it falls through and becomes a letter.
    if (key.remove && has_vowel && (s.tone != 0 || s.transformed)) {
      if (s.tone != 0) {
        s.tone = 0;
      } else {
        for (Letter& l : s.letters) {
          if (l.mark && *l.mark != Mark::Stroke) l.mark.reset();
        }
      }
      return false;
    }

    // When no candidate could take the mark, the key falls through and becomes a letter, or a
    // standalone letter.
    if (!rules.empty() && apply_mark(s, k, kl, rules, bounds)) return false;
    take_plain_key(s, k, kl, key);
    return true;
  }

  // Whether some letter could take one of the rules' marks at all: most
  // mark keys (a, e, o, d in Telex) are plain letters where they are typed.
  static bool any_target(const Letters& letters, std::span<const MarkRule> rules) {
    // Targets may sit anywhere in the word here, not only in the vowel cluster, while the stroke
    // counts only on the first or last d.
    const std::size_t n = letters.size();
    if (n == 0) return false;
    for (const MarkRule& rule : rules) {
      if (rule.mark == Mark::Stroke) {
        if (letters[0].base == U'd' || letters[n - 1].base == U'd') return true;
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) {
        for (char t : rule.targets) {
          if (letters[i].base == static_cast<char32_t>(t)) return true;
        }
      }
    }
    return false;
  }

  // A key that is no tone, mark or remove key, or one that did not act.
  void take_plain_key(WordState& s, char32_t k, char32_t kl, const detail::KeyInfo& key) const {
    // Insert letters take their case from the table entry, because the Shift forms { and } are
    // separate keys.
    if (options_.bracket_keys && key.insert) {
      if (const auto insert = spec_.insert_for(kl)) {
        Letter l;
        l.base = insert->letter;
        l.upper = insert->upper;
        l.from_key = true;
        l.mark = insert->mark;
        s.letters.push_back(l);
        s.transformed = true;
        return;
      }
    }

    // The standalone letter (Telex w → ư) is checked with the current tone as if already pushed;
    // if the word would become Invalid, the key stays a plain w.
    if (options_.w_as_u && key.standalone) {
      if (const auto standalone = spec_.standalone_for(kl)) {
        Letter l;
        l.base = standalone->letter;
        l.upper = k != kl;
        l.from_key = true;
        l.mark = standalone->mark;
        if (!options_.spell_check ||
            check(PlainWord(s.letters, &l).view(), s.tone) != SyllableStatus::Invalid) {
          s.letters.push_back(l);
          s.transformed = true;
        } else {
          take_as_letter(s, k, kl);
        }
        return;
      }
    }

    take_as_letter(s, k, kl);
  }

  // Only the typing status counts while the word is being composed.
  SyllableStatus check(std::u32string_view word, std::uint8_t tone) const {
    return vi_syllable::analyse(word, tone, options_.allow_coda_k).checks.typing;
  }

  bool quick_telex(WordState& s, char32_t k, char32_t kl) const {
    // Only the second key of a word can expand, and only when the first letter is the same key,
    // unmarked and untransformed. So cc → ch, gg → gi, nn → ng, qq → qu, and the result still
    // counts as an append.
    if (!options_.quick_telex || s.letters.size() != 1 || s.transformed) return false;
    const Letter first = s.letters[0];
    if (first.base != kl || first.mark) return false;
    char32_t second = 0;
    switch (kl) {
      case U'c':
        second = U'h';
        break;
      case U'g':
        second = U'i';
        break;
      case U'k':
        second = U'h';
        break;
      case U'n':
        second = U'g';
        break;
      case U'p':
        second = U'h';
        break;
      case U'q':
        second = U'u';
        break;
      case U't':
        second = U'h';
        break;
      default:
        return false;
    }
    Letter l;
    l.base = second;
    // The added letter is a capital only when both presses are: CC gives CH, Cc gives Ch.
    l.upper = first.upper && k != kl;
    s.letters.push_back(l);
    s.transformed = true;
    return true;
  }

  void apply_tone(WordState& s, char32_t k, char32_t kl, std::uint8_t tone,
                  std::optional<char32_t> prev, std::u32string_view plain,
                  const Bounds& bounds) const {
    // Repeating the current tone undoes it only when the previous key was this same key, as in ass
    // → as, with the rest of the word literal. A repeat after some other key changes nothing: the
    // key stays in raw but adds no letter.
    if (s.tone == tone) {
      // The same key twice in a row takes the tone off and stands for itself.
      if (prev == kl) {
        s.tone = 0;
        s.undone = true;
        s.literal_rest = true;
        s.undone_key = kl;
        take_as_letter(s, k, kl);
      }
      return;
    }
    // The tone must suit the parsed syllable, and the word with the new tone must not be Invalid;
    // otherwise the key is typed as a letter. A different tone key simply replaces the tone.
    if (options_.spell_check &&
        (!vi_syllable::tone_allowed(bounds.parsed, tone, options_.allow_coda_k) ||
         check(plain, tone) == SyllableStatus::Invalid)) {
      take_as_letter(s, k, kl);
      return;
    }
    s.tone = tone;
    s.transformed = true;
  }

  static std::size_t collect(const WordState& s, std::span<const MarkRule> rules, const Bounds& b,
                             Candidates& out) {
    // Candidates come only from the vowel cluster, except the stroke.
    std::size_t n = 0;
    const Letters& letters = s.letters;
    // Pairs first, in the order found.
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const MarkRule& rule = rules[r];
      if (!rule.pair || rule.targets.size() != 2) continue;
      for (std::size_t i = b.start; i + 1 < b.end; ++i) {
        if (letters[i].base == static_cast<char32_t>(rule.targets[0]) &&
            letters[i + 1].base == static_cast<char32_t>(rule.targets[1])) {
          out[n++] = Candidate{2, {i, i + 1}, rule.mark, r};
        }
      }
    }
    const std::size_t pairs = n;
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const MarkRule& rule = rules[r];
      if (rule.pair) continue;
      if (rule.mark == Mark::Stroke) {
        // A leading d takes the stroke only once a vowel cluster follows it; otherwise the last
        // letter, when it is d, does (dd → đ).
        if (!letters.empty() && letters[0].base == U'd' && b.end > b.start) {
          out[n++] = Candidate{1, {0, 0}, Mark::Stroke, r};
        } else if (!letters.empty() && letters.back().base == U'd') {
          out[n++] = Candidate{1, {letters.size() - 1, 0}, Mark::Stroke, r};
        }
        continue;
      }
      for (std::size_t i = b.start; i < b.end; ++i) {
        if (letters[i].base < 0x80 &&
            rule.targets.find(static_cast<char>(letters[i].base)) != std::string_view::npos) {
          out[n++] = Candidate{1, {i, 0}, rule.mark, r};
        }
      }
    }
    // Singles from the last letter backwards; at one letter, rule order.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(pairs),
              out.begin() + static_cast<std::ptrdiff_t>(n),
              [](const Candidate& a, const Candidate& c) {
                return a.pos[0] != c.pos[0] ? a.pos[0] > c.pos[0] : a.rule < c.rule;
              });
    // Duplicates are removed keeping the first occurrence, so a pair stays ahead of the same marks
    // given singly.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bool seen = false;
      for (std::size_t j = 0; j < kept && !seen; ++j) seen = out[j].same_as(out[i]);
      if (!seen) out[kept++] = out[i];
    }
    return kept;
  }

  // True only when every position already carries the candidate's mark.
  static bool already_marked(const WordState& s, const Candidate& c) {
    for (std::size_t p : c.positions()) {
      if (s.letters[p].mark != c.mark) return false;
    }
    return true;
  }

  bool apply_mark(WordState& s, char32_t k, char32_t kl, std::span<const MarkRule> rules,
                  const Bounds& bounds) const {
    Candidates candidates;
    const std::size_t count = collect(s, rules, bounds, candidates);
    const Candidate* first_repeat = nullptr;
    // Candidates are tried in collect's order and the first that passes wins; marks already in
    // place are only remembered as the key to undo.
    for (std::size_t ci = 0; ci < count; ++ci) {
      const Candidate& c = candidates[ci];
      if (already_marked(s, c)) {
        if (first_repeat == nullptr) first_repeat = &c;
        continue;
      }
      if (try_candidate(s, c, bounds)) return true;
    }
    if (first_repeat == nullptr) return false;

    const Candidate& a = *first_repeat;
    Letter& u = s.letters[a.pos[0]];
    // A repeated horn key on a final uơ with a bare u only unbares it. For example, h u o w w
    // gives hươ, and a third w undoes the pair, giving huow.
    if (a.count == 2 && u.plain_u && a.pos[1] == s.letters.size() - 1) {
      u.plain_u = false;  // uơ becomes ươ
      return true;
    }
    s.undone = true;
    s.undone_key = kl;
    // From now on this key is a plain letter in this word, so it cannot undo again; the contains
    // check keeps the list free of duplicates.
    if (!s.literal_keys.contains(kl)) s.literal_keys.push_back(kl);
    // A letter made by a standalone or insert key turns back into this key's letter. Telex w w
    // gives w with the rest literal, while w a w gives waw because the produced letter is not
    // last.
    if (a.count == 1 && u.from_key) {
      // A produced letter goes back to the key that produced it (ww → w).
      const bool last = a.pos[0] == s.letters.size() - 1;
      u.base = kl;
      u.mark.reset();
      u.from_key = false;
      u.plain_u = false;
      s.literal_rest = true;
      if (!last) take_as_letter(s, k, kl);
      return true;
    }
    // An ordinary undo clears the mark and adds the key as a letter, so a a a gives aa.
    for (std::size_t p : a.positions()) s.letters[p].mark.reset();
    take_as_letter(s, k, kl);
    return true;
  }

  bool try_candidate(WordState& s, const Candidate& c, const Bounds& bounds) const {
    const std::span<const std::size_t> at = c.positions();
    // The touched letters are saved whole, including plain_u, so a rejected candidate leaves the
    // word exactly as it was.
    std::array<Letter, 2> old{};
    for (std::size_t j = 0; j < at.size(); ++j) old[j] = s.letters[at[j]];
    for (std::size_t p : at) s.letters[p].mark = c.mark;
    // plain_u is set only when the pair is newly horned, so re-marking a pair keeps the choice
    // made earlier.
    if (c.count == 2 && c.mark == Mark::Horn && old[0].mark != Mark::Horn) {
      s.letters[c.pos[0]].plain_u = plain_u_initial(bounds.parsed.initial);
    }
    // The first đ with nothing to check yet is accepted unchecked; render keeps it from rejecting
    // the word until a vowel follows the đ.
    if (c.mark == Mark::Stroke && !s.stroke_open && stroke_unchecked(s, c.pos[0])) {
      s.stroke_open = true;
      s.stroke_pos = c.pos[0];
      s.transformed = true;
      return true;
    }
    if (!options_.spell_check ||
        check(PlainWord(s.letters).view(), s.tone) != SyllableStatus::Invalid) {
      s.transformed = true;
      return true;
    }
    for (std::size_t j = 0; j < at.size(); ++j) s.letters[at[j]] = old[j];
    return false;
  }

  // đ with no vowel after it, or after a consonant: nothing to check yet.
  static bool stroke_unchecked(const WordState& s, std::size_t pos) {
    if (pos == 0) {
      for (std::size_t i = 1; i < s.letters.size(); ++i) {
        if (is_vowel_base(s.letters[i].base)) return false;
      }
      return true;
    }
    return !is_vowel_base(s.letters[pos - 1].base);
  }

  const InputMethodSpec& spec_;
  const ComposeOptions& options_;
  const detail::KeyTable* keys_;
};

// Assigns into the existing strings, so their buffers are reused.
void set_result(ComposeResult& out, std::string_view text, bool restored, SyllableStatus status) {
  out.text.assign(text);
  out.alternative.clear();
  out.restored = restored;
  out.status = status;
}

// Raw keys as UTF-8.
std::string keys_text(std::u32string_view keys) {
  std::string out;
  out.reserve(keys.size());
  for (char32_t c : keys) qvl_unicode::append_utf8(out, c);
  return out;
}

// The guard against restoring a word whose undo key was typed on purpose
// (mass, aaa).
bool undo_repeated(std::u32string_view raw, char32_t key) {
  // Runs are counted case-insensitively against the lower-case undo key. Three in a row anywhere,
  // or a word ending in two, counts as typed on purpose: mass ends in ss, and aaa has three.
  std::size_t run = 0;
  for (char32_t c : raw) {
    run = qvl_unicode::lower_single(c) == key ? run + 1 : 0;
    if (run >= 3) return true;
  }
  return run >= 2;
}

// Only for tables that use digits. A digit typed twice in a row restores the keys with that pair
// written once, so a11 gives a1, and a111 gives a11. Two or more trailing digits from 0 to 5
// restore the keys as typed: a12 stays a12, while a16 is left to the composer.
std::optional<ComposeResult> digit_check(std::u32string_view raw) {
  if (std::none_of(raw.begin(), raw.end(), is_digit)) return std::nullopt;
  bool doubled = false;
  std::u32string once;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    once.push_back(raw[i]);
    if (is_digit(raw[i]) && i + 1 < raw.size() && raw[i + 1] == raw[i]) {
      doubled = true;
      ++i;
    }
  }
  if (doubled) return ComposeResult{keys_text(once), {}, true, SyllableStatus::Invalid};
  std::size_t low = 0;
  for (std::size_t i = raw.size(); i > 0 && is_digit(raw[i - 1]); --i) {
    if (raw[i - 1] <= U'5') ++low;
  }
  if (low >= 2) return ComposeResult{keys_text(raw), {}, true, SyllableStatus::Invalid};
  return std::nullopt;
}

// Adds the last letter to a rendering of the word without it; false when
// the letter changes how the others show (a final uơ whose u goes bare or
// bare no longer), or is no Latin letter.
bool render_appended(const Letters& letters, RenderedWord& out) {
  const std::size_t n = letters.size();
  const Letter& l = letters[n - 1];
  // A previous bare u, or a base without a glyph-table entry, needs the full rendering.
  if (out.bare_u || !is_latin_lower(l.base)) return false;
  std::uint8_t m = mark_code(l.mark);
  if (n >= 2) {
    const Letter& before = letters[n - 2];
    if (before.base == U'u' && before.mark == Mark::Horn) {
      if (m == 0 && l.base == U'o') m = HORN;
      // This o would make the horned u bare, which changes a letter already written.
      if (l.base == U'o' && m == HORN && before.plain_u) return false;
    }
  }
  const GlyphTable& glyphs = GlyphTable::get();
  out.marks[n - 1] = m;
  out.plain[n - 1] = glyphs.plain(l.base, m);
  const Glyph& g = glyphs.at(l.base, m, 0, l.upper);
  char* to = out.utf8.data() + out.bytes;
  // Three bytes are always copied, and only `length` of them are kept; utf8 has three spare bytes
  // for the longest write.
  to[0] = g.utf8[0];
  to[1] = g.utf8[1];
  to[2] = g.utf8[2];
  out.bytes += g.length;
  return true;
}

// Renders the word and decides, for both ends, whether it stands. With
// `appended`, `out` holds the word without its last letter, which is all
// the key added.
void render(const WordState& s, std::u32string_view raw, const ComposeOptions& options,
            bool appended, bool with_status, RenderedWord& out) {
  const Letters& letters = s.letters;
  const std::size_t n = letters.size();
  // Extending is valid only without a tone, since adding a letter can move the toned vowel, and
  // only when the cached rendering has exactly one letter fewer.
  const bool extended =
      appended && s.tone == 0 && out.letters + 1 == n && render_appended(letters, out);
  if (!extended) shown_letters(letters, out.marks.data(), out.plain.data());
  out.letters = n;
  // Recorded so that the next appended letter knows a bare u would change.
  out.bare_u = n >= 2 && letters[n - 2].base == U'u' && letters[n - 2].mark == Mark::Horn &&
               out.marks[n - 2] == 0;
  const std::u32string_view plain(out.plain.data(), n);
  // One pass gives the tone's letter, the checks and the bounds. Until a
  // key has changed a letter the checks decide nothing: the parts do.
  const bool decides = options.spell_check && s.transformed;
  out.checked = with_status || decides;
  // Without the analysis only the parse is done; both statuses are then Incomplete and checked
  // stays false, so result can analyse later if the status is asked for.
  const vi_syllable::Analysis analysis =
      out.checked ? vi_syllable::analyse(plain, s.tone, options.allow_coda_k)
                  : vi_syllable::Analysis{vi_syllable::parse_view(plain),
                                          {SyllableStatus::Incomplete, SyllableStatus::Incomplete}};
  const vi_syllable::SyllableView& parsed = analysis.parsed;
  // These lengths let the next step cut the parse out of plain without parsing again.
  out.initial = parsed.initial.size();
  out.cluster = parsed.cluster.size();

  if (!extended) {
    // Starting at n means no letter carries the tone when there is none, or when no vowel is
    // found.
    std::size_t toned = n;
    if (s.tone != 0) {
      if (auto index = vi_syllable::tone_index(parsed, options.tone_style)) {
        toned = *index;
      } else {
        // When the parse names no tone position, the last vowel letter takes the tone.
        for (std::size_t i = n; i > 0; --i) {
          if (is_vowel_base(letters[i - 1].base)) {
            toned = i - 1;
            break;
          }
        }
      }
    }
    std::size_t bytes = 0;
    const GlyphTable& glyphs = GlyphTable::get();
    for (std::size_t i = 0; i < n; ++i) {
      const Letter& l = letters[i];
      const std::uint8_t tone = i == toned ? s.tone : 0;
      // The same three-byte glyph copy as render_appended; other bases are composed and encoded
      // whole.
      char* to = out.utf8.data() + bytes;
      if (is_latin_lower(l.base)) {
        const Glyph& g = glyphs.at(l.base, out.marks[i], tone, l.upper);
        to[0] = g.utf8[0];
        to[1] = g.utf8[1];
        to[2] = g.utf8[2];
        bytes += g.length;
      } else {
        bytes += qvl_unicode::encode_to(compose(l.base, out.marks[i], tone, l.upper), to);
      }
    }
    out.bytes = bytes;
  }

  const vi_syllable::SyllableChecks& checks = analysis.checks;
  out.typing = {false, false, checks.typing};
  out.finished = {false, false, checks.finished};
  if (!decides) return;

  bool reject_typing = checks.typing == SyllableStatus::Invalid;
  bool reject_finished = checks.finished == SyllableStatus::Invalid;
  // A word that is incomplete at its end is also rejected when an initial precedes a non-empty
  // cluster, except when the word ends in ươ or uơ.
  if (!reject_finished && checks.finished == SyllableStatus::Incomplete) {
    reject_finished = parsed.cluster_start() > 0 && !parsed.cluster.empty() &&
                      !plain.ends_with(U"\u01B0\u01A1") && !plain.ends_with(U"u\u01A1");
  }
  // Behind an unchecked đ, a rejection stands only once some vowel follows the đ.
  if (s.stroke_open && (reject_typing || reject_finished)) {
    bool vowel_after = false;
    for (std::size_t i = s.stroke_pos + 1; i < letters.size(); ++i) {
      vowel_after = vowel_after || is_vowel_base(letters[i].base);
    }
    reject_typing = reject_typing && vowel_after;
    reject_finished = reject_finished && vowel_after;
  }

  // A word with an undone key and a literal rest never restores; its text is offered as the
  // alternative as well, even if checks failed.
  if (s.undone && s.literal_rest && out.bytes != 0) {
    out.typing.alternative = out.finished.alternative = true;
    return;
  }
  if (!reject_typing && !reject_finished) return;
  // A repeated undo key keeps the composed text instead of restoring the raw keys.
  const bool guard = s.undone && s.undone_key && undo_repeated(raw, *s.undone_key);
  out.typing.restored = reject_typing && !guard;
  out.finished.restored = reject_finished && !guard;
}

}  // namespace

Composer::Composer(const InputMethodSpec& spec, ComposeOptions options) noexcept
    : spec_(&spec), options_(options) {
  rendered_empty();
}

// The rendering of no letters, so that the first key renders as any other
// that adds a letter.
void Composer::rendered_empty() const noexcept {
  // Marked current, so the first push passes it as the rendering before and the first letter can
  // extend it.
  rendered_.generation = generation_;
  rendered_.bytes = 0;
  rendered_.letters = 0;
  rendered_.bare_u = false;
  rendered_.initial = 0;
  rendered_.cluster = 0;
  rendered_.typing = {};
  rendered_.finished = {};
  rendered_.checked = true;
}

Composer Composer::with_raw(const InputMethodSpec& spec, ComposeOptions options,
                            std::u32string_view keys) {
  Composer c(spec, options);
  for (char32_t k : keys) c.push(k);
  return c;
}

std::u32string_view Composer::raw() const noexcept {
  if (raw_size_ > INLINE_KEYS) return raw_overflow_;
  return {raw_inline_.data(), raw_size_};
}

const WordState& Composer::state() const {
  // state_count_ starts at 1, and push, pop, reset and restore never take it lower, so this throw
  // marks a broken invariant.
  if (state_count_ == 0) throw InternalError("states luôn có ít nhất 1 phần tử");
  return states_[state_count_ - 1];
}

void Composer::push(char32_t key) {
  // The first 32 keys live in raw_inline_. On the 33rd, all of them are copied into raw_overflow_,
  // which raw() then reads.
  const std::size_t keys_before = raw_size_;
  if (raw_size_ < INLINE_KEYS) {
    raw_inline_[raw_size_] = key;
  } else {
    if (raw_size_ == INLINE_KEYS) raw_overflow_.assign(raw_inline_.data(), INLINE_KEYS);
    raw_overflow_.push_back(key);
  }
  ++raw_size_;
  ++generation_;
  // Only the first MAX_KEYS keys get a state; later keys are only recorded, and result then
  // returns the raw keys.
  if (keys_before < MAX_KEYS) {
    WordState& next = states_[state_count_];
    next = state();
    // Passed only when rendered_ describes the state just copied, that is, it was rendered after
    // the previous key.
    const RenderedWord* before = rendered_.generation == generation_ - 1 ? &rendered_ : nullptr;
    appended_ = Stepper(*spec_, options_).step(next, key, before);
    ++state_count_;
  } else {
    appended_ = false;
  }
}

void Composer::pop() noexcept {
  if (raw_size_ == 0) return;
  // raw_inline_ is never shortened, so when the size falls back to 32 it still holds the first
  // keys.
  if (raw_size_ > INLINE_KEYS) {
    // The first keys are still in raw_inline_.
    raw_overflow_.pop_back();
  }
  // A key past MAX_KEYS had no state, so only stepped keys drop one.
  if (raw_size_ <= MAX_KEYS && state_count_ > 1) --state_count_;
  --raw_size_;
  ++generation_;
  appended_ = false;
  // After restore, states 1 to kept_from_ - 1 hold nothing valid. For example, restoring 5 keys
  // and popping one re-steps the 4 keys left from the initial state; they are copied out first
  // because each push rewrites raw_inline_.
  if (state_count_ > 1 && state_count_ - 1 < kept_from_) {
    // Below the restored state: the keys left step again.
    std::array<char32_t, MAX_KEYS> keys;
    const std::size_t n = raw_size_;
    std::copy_n(raw_inline_.begin(), n, keys.begin());
    reset(*spec_, options_);
    for (std::size_t i = 0; i < n; ++i) push(keys[i]);
  }
}

ComposeResult Composer::result(bool final) const {
  ComposeResult out;
  result(final, out);
  return out;
}

void Composer::result(bool final, ComposeResult& out, bool with_status) const {
  const std::u32string_view keys = raw();
  // Words longer than MAX_KEYS come back as typed, marked Invalid but not restored.
  if (keys.size() > MAX_KEYS) {
    set_result(out, keys_text(keys), false, SyllableStatus::Invalid);
    return;
  }
  if (spec_->uses_digits) {
    if (auto digits = digit_check(keys)) {
      out = std::move(*digits);
      return;
    }
  }
  if (rendered_.generation != generation_) {
    // The cached rendering is extended only when the last push appended a letter and the cache is
    // exactly one generation old; otherwise render redoes the whole word.
    render(state(), keys, options_, appended_ && rendered_.generation + 1 == generation_,
           with_status, rendered_);
    rendered_.generation = generation_;
  } else if (with_status && !rendered_.checked) {
    // Rendered without the checks, which only give the status here.
    const vi_syllable::SyllableChecks checks =
        vi_syllable::analyse({rendered_.plain.data(), rendered_.letters}, state().tone,
                             options_.allow_coda_k)
            .checks;
    rendered_.typing.status = checks.typing;
    rendered_.finished.status = checks.finished;
    rendered_.checked = true;
  }
  const RenderedWord::Outcome& o = final ? rendered_.finished : rendered_.typing;
  // A restored outcome gives the keys as typed, re-encoded as UTF-8.
  if (o.restored) {
    out.text.clear();
    for (char32_t c : keys) qvl_unicode::append_utf8(out.text, c);
    out.alternative.clear();
    out.restored = true;
    out.status = o.status;
    return;
  }
  const std::string_view text(rendered_.utf8.data(), rendered_.bytes);
  set_result(out, text, false, o.status);
  // The alternative is the same composed text, set only for words with an undone key and a literal
  // rest.
  if (o.alternative) out.alternative.assign(text);
}

void Composer::reset(const InputMethodSpec& spec, ComposeOptions options) noexcept {
  spec_ = &spec;
  options_ = options;
  raw_size_ = 0;
  raw_overflow_.clear();
  // Slot 0 is always the default state; raw_inline_ keeps old keys, but raw_size_ hides them.
  static const WordState initial;
  states_[0] = initial;
  state_count_ = 1;
  kept_from_ = 0;
  // The bump makes any older cached rendering stale before rendered_empty marks the empty one
  // current.
  ++generation_;
  appended_ = false;
  rendered_empty();
}

WordState& Composer::restore(const InputMethodSpec& spec, ComposeOptions options,
                             std::u32string_view keys) noexcept {
  static_assert(MAX_KEYS <= INLINE_KEYS);
  reset(spec, options);
  // Keys past MAX_KEYS are dropped, not kept as raw.
  const std::size_t n = std::min(keys.size(), MAX_KEYS);
  std::copy_n(keys.begin(), n, raw_inline_.begin());
  raw_size_ = n;
  state_count_ = n + 1;
  kept_from_ = n;
  // After this bump the next result renders the restored state in full, and the next push gets no
  // rendering before.
  ++generation_;  // the rendering is of no letters
  return states_[n];
}

ComposeResult transform(std::u32string_view keys, const InputMethodSpec& spec,
                        ComposeOptions options, bool final) {
  // A new composer per call; every key is stepped.
  return Composer::with_raw(spec, options, keys).result(final);
}

ComposeResult transform_str(std::string_view text, const InputMethodSpec& spec,
                            ComposeOptions options, bool final) {
  Composer c(spec, options);
  // `text` is decoded as UTF-8, and each character is one key.
  qvl_unicode::for_each_char(text, [&](char32_t k) { c.push(k); });
  return c.result(final);
}

}  // namespace qvl_core::transform
