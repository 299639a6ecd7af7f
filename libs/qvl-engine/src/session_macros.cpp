// Macros at a word's end, their undo, macros while Vietnamese input is off,
// and the capitalisation state.
#include <utility>

#include "qvl_engine/session.hpp"
#include "qvl_unicode/unicode.hpp"
#include "session_text.hpp"

namespace qvl_engine::session {

namespace {

using namespace text;

// Byte offset of the start of the last `n` characters (0 when fewer exist).
std::size_t tail_start(std::string_view s, std::size_t n) noexcept {
  // Steps back one whole character at a time, so a multi-byte letter is never split; it stops at 0
  // when the text runs out first. Example: "ăn" is 3 bytes, so n=1 gives 2 and n=2 gives 0.
  std::size_t pos = s.size();
  while (n > 0 && pos > 0) {
    pos = last_char_start(s.substr(0, pos));
    --n;
  }
  return pos;
}

// A macro key must start a word: a letter, a digit or joining punctuation
// right before it makes it the tail of something longer.
bool glues_to_macro(char32_t c) {
  // ASCII is tested directly, so the Unicode tables are only consulted from 0xAA and 0xB2 up.
  if (is_ascii_letter(c) || is_ascii_digit(c)) return true;
  if (c >= 0xAA && qvl_unicode::is_alphabetic(c)) return true;
  if (c >= 0xB2 && qvl_unicode::is_numeric(c)) return true;
  // A key right after one of these is part of a hyphenated word, a path or an address, so a key
  // like "ko" inside "e-ko" is not expanded.
  switch (c) {
    case U'-':
    case U'_':
    case U'.':
    case U'/':
    case U':':
    case U'\\':
    case U'@':
      return true;
    default:
      return false;
  }
}

// ASCII capitals are tested directly and other characters through the Unicode table, so an empty
// text or a leading digit or sign counts as not upper.
bool starts_upper(std::string_view s) {
  if (s.empty()) return false;
  const char32_t c = qvl_unicode::decode_at(s, 0).cp;
  return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && qvl_unicode::is_uppercase(c));
}

// More than one character, some capital and no small letter: "KO", "K.O".
bool all_capitals(std::string_view s) {
  std::size_t count = 0;
  bool upper = false;
  bool lower = false;
  // Every character is counted, digits and punctuation included. So "K.O" is 3 characters with a
  // capital and no small letter, while a lone "K" fails the count and falls through to
  // starts_upper in macro_lookup.
  qvl_unicode::for_each_char(s, [&](char32_t c) {
    ++count;
    upper = upper || qvl_unicode::is_uppercase(c);
    lower = lower || qvl_unicode::is_lowercase(c);
  });
  return count > 1 && upper && !lower;
}

}  // namespace

// The key is lowercased before the find, and an empty expansion counts as no macro. The result
// takes the sample's case. With "ko" mapped to "không": "KO" gives "KHÔNG", "Ko" gives "Không",
// and "ko" gives "không" unchanged.
std::optional<std::string> ImeSession::macro_lookup(std::string_view sample,
                                                    std::string_view key) const {
  if (config_.macros.empty()) return std::nullopt;
  const auto entry = config_.macros.find(qvl_unicode::to_lower(key));
  if (entry == config_.macros.end() || entry->second.empty()) return std::nullopt;
  const std::string& expansion = entry->second;
  if (all_capitals(sample)) return qvl_unicode::to_upper(expansion);
  if (!starts_upper(sample)) return expansion;
  // first is the byte length of the expansion's first character, so a multi-byte letter such as
  // "đ" is upcased whole and the rest is appended as stored.
  const std::size_t first = qvl_unicode::decode_at(expansion, 0).length;
  std::string out = qvl_unicode::to_upper(std::string_view(expansion).substr(0, first));
  out.append(expansion, first);
  return out;
}

std::optional<Action> ImeSession::macro_several_words(std::string_view text,
                                                      std::optional<char32_t> terminator) {
  if (config_.macros.empty()) return std::nullopt;
  // The recorded history plus the word now ending lets a key that holds spaces match across
  // earlier words.
  std::string s(history());
  s += text;
  const std::string s_lc = qvl_unicode::to_lower(s);
  const std::size_t word_chars = chars(composed());
  const std::string* best_key = nullptr;
  std::size_t best_chars = 0;
  for (const auto& [key, expansion] : config_.macros) {
    const std::string k_lc = qvl_unicode::to_lower(key);
    if (k_lc.empty() || !s_lc.ends_with(k_lc)) continue;
    // at is a byte offset into the lowered copy; the character before it decides whether the key
    // stands alone.
    const std::size_t at = s_lc.size() - k_lc.size();
    if (at > 0 &&
        glues_to_macro(qvl_unicode::decode_at(s_lc, last_char_start(s_lc.substr(0, at))).cp)) {
      continue;
    }
    // Lengths are compared in characters, the unit the field's replace count uses.
    const std::size_t n = chars(k_lc);
    // Keys that fit in the current word are the one-word step's.
    if (n <= word_chars) continue;
    // Equal lengths differ only in case: take the smaller key, for a stable choice.
    if (n > best_chars || (n == best_chars && key < *best_key)) {
      // best_key points into config_.macros, which this call does not change.
      best_key = &key;
      best_chars = n;
    }
  }
  if (!best_key) return std::nullopt;
  // The start in s is found by character count, because at is a byte offset into s_lc.
  const std::size_t match = tail_start(s, best_chars);
  // The sample is the tail in its typed case, so "KO" typed before the end still yields a fully
  // capitalised expansion.
  std::optional<std::string> expansion = macro_lookup(std::string_view(s).substr(match), *best_key);
  if (!expansion) return std::nullopt;
  std::string shown = render(*expansion);
  // The record pairs what the field will show with the key and the same terminator, so macro_undo
  // can check the one and restore the other. Without a terminator, any older record is dropped.
  if (terminator) {
    std::string now = shown;
    qvl_unicode::append_utf8(now, *terminator);
    std::string before = *best_key;
    qvl_unicode::append_utf8(before, *terminator);
    undo_record_.emplace(std::move(now), std::move(before));
  } else {
    undo_record_.reset();
  }
  // The history becomes the text before the key, then the shown expansion, then the terminator.
  clear_history();
  append_history(std::string_view(s).substr(0, match));
  append_history(shown);
  if (terminator) append_history(*terminator);
  // The recorded word is gone from the field.
  drop_last_word();
  reset();
  // Enter is delivered too, as after a one-word expansion.
  return Action::replace(std::move(shown), static_cast<std::uint32_t>(chars(*best_key)), true);
}

// The record is taken and cleared before any check, so an undo attempt that fails also loses it.
// The field must still end with exactly the recorded text, so any edit since the expansion blocks
// the undo.
std::optional<Action> ImeSession::macro_undo() {
  if (!config_.macro_undo || !replace_mode_ || !undo_record_) return std::nullopt;
  auto [now, before] = std::move(*undo_record_);
  undo_record_.reset();
  const std::size_t count = chars(now);
  const std::optional<std::string> field = ports_.surrounding_text->before_cursor(count);
  if (!field || render(*field) != now) return std::nullopt;
  return Action::replace(render(before), static_cast<std::uint32_t>(count), false);
}

// While Vietnamese input is off, letters and digits gather in off_buffer_, and any other key ends
// that word and tries it as a macro key.
Action ImeSession::off_mode_key(const KeyEvent& event) {
  const bool active =
      config_.macro_enabled && config_.macro_in_off_mode && field_kind_ != FieldKind::Url;
  const Key::Kind kind = event.key.kind();
  // Navigation is any kind other than the listed ones. Like a modifier chord, it may move the
  // cursor, so the buffer and the undo record are dropped.
  const bool navigation = kind != Key::Kind::Char && kind != Key::Kind::Backspace &&
                          kind != Key::Kind::Enter && kind != Key::Kind::Escape &&
                          kind != Key::Kind::Unknown;
  if (event.ctrl || event.alt || event.super || navigation) {
    off_buffer_.clear();
    undo_record_.reset();
    return Action::pass();
  }
  const bool is_char = event.key.is_char();
  const char32_t c = event.key.ch();
  if (is_char && active &&
      (is_ascii_letter(c) || is_ascii_digit(c) || (c >= 0xAA && qvl_unicode::is_alphabetic(c)))) {
    // Past OFF_BUFFER_CHARS the character still passes but is not recorded.
    if (off_buffer_.size() < OFF_BUFFER_CHARS) off_buffer_.push_back(c);
    return Action::pass();
  }
  if (active && !off_buffer_.empty()) {
    const std::string typed = qvl_unicode::encode(off_buffer_);
    off_buffer_.clear();
    // The typed word serves as both sample and key, so its case shapes the expansion.
    std::optional<std::string> expansion = macro_lookup(typed, typed);
    // Without replace_mode_ the expansion is dropped and the key just passes.
    if (expansion && replace_mode_) {
      std::string shown = render(*expansion);
      append_history(shown);
      if (is_char) append_history(c);
      // The flag is true for a character or Enter, as on the several-word path, where Enter is
      // delivered too.
      return Action::replace(std::move(shown), static_cast<std::uint32_t>(chars(typed)),
                             is_char || kind == Key::Kind::Enter);
    }
    return Action::pass();
  }
  off_buffer_.clear();
  return Action::pass();
}

void ImeSession::update_capitalization(char32_t c) {
  // Closing quotes and brackets leave the state as it is, so the space in `." ` still follows a
  // sentence end. Example: "Hi. " sets sentence_end_ at '.', and the space then sets
  // capitalize_next_ from config.
  switch (c) {
    case U'"':
    case U'\'':
    case U')':
    case U']':
    case U'\u00BB':
    case U'\u2019':
    case U'\u201D':
    case U'\u203A':
      return;
    case U'!':
    case U'.':
    case U'?':
    case U'\u2026':
      sentence_end_ = true;
      return;
    default:
      break;
  }
  const bool white_space =
      c < 0x80 ? c == U' ' || (c >= U'\t' && c <= U'\r') : qvl_unicode::is_white_space(c);
  if (white_space) {
    // A line break capitalises even without sentence punctuation before it.
    if (sentence_end_ || c == U'\r' || c == U'\n') capitalize_next_ = config_.auto_capitalize;
    sentence_end_ = false;
    return;
  }
  capitalize_next_ = false;
  sentence_end_ = false;
}

}  // namespace qvl_engine::session
