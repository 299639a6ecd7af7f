/*
 * Turns key events into actions for the text field, composing one word at a time from its raw
 * keys. Letters go to feed, which answers from a per-key word cache when it can and otherwise
 * steps the composer and emits a preedit or a replacement diff. Other characters go to
 * finish_word, which tries macros and English words, then commits through commit_word and resets
 * the word state. Shown and committed text is rendered in the configured Unicode form, committed
 * text is kept in a history buffer, and the last word's keys are kept so a backspace after its
 * terminator can bring it back.
 */
#include "qvl_engine/session.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "qvl_core/diff.hpp"
#include "qvl_core/internal_error.hpp"
#include "qvl_engine/profiles.hpp"
#include "qvl_unicode/unicode.hpp"
#include "session_text.hpp"

namespace qvl_engine::session {

namespace {

using namespace text;

using qvl_core::transform::Composer;
using qvl_core::transform::MAX_KEYS;

constexpr char32_t ascii_lower(char32_t c) noexcept {
  return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}
constexpr bool is_ascii(std::string_view s) noexcept {
  for (char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

// These end the word and forget the last one, since the cursor may no longer sit right after it.
bool is_navigation(Key::Kind k) noexcept {
  switch (k) {
    case Key::Kind::Tab:
    case Key::Kind::Left:
    case Key::Kind::Right:
    case Key::Kind::Up:
    case Key::Kind::Down:
    case Key::Kind::Home:
    case Key::Kind::End:
    case Key::Kind::Delete:
    case Key::Kind::PageUp:
    case Key::Kind::PageDown:
      return true;
    default:
      return false;
  }
}

// A word started right after one of these is an address or an identifier.
constexpr bool is_joining_punctuation(char32_t c) noexcept {
  return c == U'-' || c == U'.' || c == U'/' || c == U':' || c == U'@' || c == U'\\' || c == U'_';
}

bool is_upper_key(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && qvl_unicode::is_uppercase(c));
}

// Writes a whole action over `out`, whose text keeps its buffer.
void set_action(Action& out, Action::Kind kind, std::string_view text = {},
                std::uint32_t cursor = 0, std::uint32_t delete_count = 0,
                bool forward_key = false) {
  out.kind = kind;
  if (text.empty()) {
    out.text.clear();  // cheaper than assigning nothing
  } else {
    out.text.assign(text);
  }
  out.cursor = cursor;
  out.delete_count = delete_count;
  out.forward_key = forward_key;
}

// nullopt for an empty string; otherwise the code point that starts at the last lead byte.
std::optional<char32_t> last_char(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  return qvl_unicode::decode_at(s, last_char_start(s)).cp;
}

// Letters, marks on them and combining marks: what a word before the cursor
// is made of.
bool is_previous_word_char(char32_t c) {
  if (is_ascii_letter(c)) return true;
  if (c >= 0xAA && qvl_unicode::is_alphabetic(c)) return true;
  return qvl_unicode::combining_class(c) != 0;
}

// Names match exactly; every modifier name maps to Modifier, which passes through without ending
// the word.
constexpr std::pair<std::string_view, Key::Kind> KEY_NAMES[] = {
    {"Backspace", Key::Kind::Backspace},
    {"Enter", Key::Kind::Enter},
    {"Escape", Key::Kind::Escape},
    {"Tab", Key::Kind::Tab},
    {"Left", Key::Kind::Left},
    {"Right", Key::Kind::Right},
    {"Up", Key::Kind::Up},
    {"Down", Key::Kind::Down},
    {"Home", Key::Kind::Home},
    {"End", Key::Kind::End},
    {"Delete", Key::Kind::Delete},
    {"PageUp", Key::Kind::PageUp},
    {"PageDown", Key::Kind::PageDown},
    {"Shift", Key::Kind::Modifier},
    {"Control", Key::Kind::Modifier},
    {"Alt", Key::Kind::Modifier},
    {"Meta", Key::Kind::Modifier},
    {"Super", Key::Kind::Modifier},
    {"Option", Key::Kind::Modifier},
    {"Command", Key::Kind::Modifier},
    {"CapsLock", Key::Kind::Modifier},
    {"Fn", Key::Kind::Modifier},
};

}  // namespace

// A name of exactly one code point is a character key, so "a" and "é" type themselves. Other names
// come from KEY_NAMES, and anything unknown, including an empty name, gives a default Key.
Key Key::parse(std::string_view name) noexcept {
  if (!name.empty()) {
    const qvl_unicode::Decoded d = qvl_unicode::decode_at(name, 0);
    if (d.length == name.size()) return character(d.cp);
  }
  for (const auto& [text, kind] : KEY_NAMES) {
    if (text == name) return named(kind);
  }
  return Key();
}

// All four ports are required. The config is loaded and options are derived before focus_changed,
// which then picks the profile and the Vietnamese mode for the current app.
ImeSession::ImeSession(Ports ports, bool replace_mode)
    : ports_(std::move(ports)), replace_mode_(replace_mode) {
  if (!ports_.config_store || !ports_.app_context || !ports_.surrounding_text ||
      !ports_.dictionary) {
    throw qvl_core::InternalError("ImeSession: a port is missing");
  }
  config_ = ports_.config_store->load();
  update_derived();
  raw_.reserve(2 * MAX_KEYS);
  last_raw_.reserve(2 * MAX_KEYS);
  off_buffer_.reserve(OFF_BUFFER_CHARS);
  history_.reserve(HISTORY_TRIM + 64);
  // Past the strings' inline room, so that trading them moves no bytes.
  for (std::string* text : {&composed_, &displayed_, &result_.text, &word_, &previous_}) {
    text->reserve(4 * MAX_KEYS);
  }
  const std::optional<std::string> app = ports_.app_context->current_app();
  focus_changed(app ? std::optional<std::string_view>(*app) : std::nullopt);
}

// Profile values win over config for input method, tone style and spell check; in a URL field
// w_as_u, bracket_keys and quick_telex are turned off.
void ImeSession::update_derived() {
  spec_ = &qvl_core::rules::by_name(profile_.input_method.value_or(config_.input_method));
  const bool url = field_kind_ == FieldKind::Url;
  options_.tone_style = profile_.tone_style.value_or(config_.tone_style);
  options_.spell_check = profile_.spell_check.value_or(config_.spell_check);
  options_.w_as_u = config_.w_as_u && !url;
  options_.bracket_keys = config_.bracket_keys && !url;
  options_.quick_telex = config_.quick_telex && !url;
  options_.allow_coda_k = config_.allow_coda_k;
  composer_stale_ = true;
  // is_word_key depends on spec_ and config, so the ASCII table is rebuilt whenever they may have
  // changed: row 0 is for a key that starts a word, row 1 for a key inside one.
  for (char32_t c = 0; c < 0x80; ++c) {
    ascii_word_keys_[0][c] = is_word_key(c, false);
    ascii_word_keys_[1][c] = is_word_key(c, true);
  }
  // Tells the cache which settings its entries were composed under.
  cache_.use({spec_, options_, config_.smart_caps});
}

// ASCII is the same in every form and is returned as it is; NFC text is only copied, while NFD
// output is always recomputed.
std::string ImeSession::render(std::string_view text) const {
  if (is_ascii(text)) return std::string(text);
  if (config_.unicode_form == ports::UnicodeForm::NFD) return qvl_unicode::nfd(text);
  if (qvl_unicode::is_nfc(text)) return std::string(text);
  return qvl_unicode::nfc(text);
}

// composed_apart_ is false when rendering would not change the text, and the text then goes
// straight into displayed_; otherwise composed_ keeps it and displayed_ holds the render. Either
// swap leaves the caller's string holding an old buffer, not its own text.
void ImeSession::set_composed(std::string& text, bool nfc) {
  // Rendering leaves ASCII as it is, and NFC text in the NFC form.
  const bool nfc_form = config_.unicode_form == ports::UnicodeForm::NFC;
  display_cached_ = false;
  composed_apart_ =
      !((nfc_form && nfc) || is_ascii(text) || (nfc_form && qvl_unicode::is_nfc(text)));
  if (composed_apart_) {
    composed_.swap(text);
    displayed_ = render(composed_);
  } else {
    displayed_.swap(text);
  }
}

std::string ImeSession::raw_string() const { return qvl_unicode::encode(raw_); }

void ImeSession::reset() noexcept {
  raw_.clear();
  composed_apart_ = false;
  displayed_.clear();
  display_cached_ = false;
  gave_up_ = false;
  given_back_ = false;
  has_alternative_ = false;
  keys_changed();
  reopened_.reset();
}

// Commits only a fresh word in preedit mode; in replace mode, or for a reopened word, the text
// already sits in the field, so a pass is enough.
Action ImeSession::close_word(bool forward) {
  const bool commit = !replace_mode_ && !reopened_ && !display().empty();
  Action action = commit ? Action::commit(std::string(display()), forward) : Action::pass();
  reset();
  return action;
}

// Used when the context changes: besides the word, it forgets the last word, the macro undo
// record, the history and the off-mode buffer, all of which describe the text before the cursor.
Action ImeSession::flush_composition() {
  Action action = close_word(false);
  drop_last_word();
  undo_record_.reset();
  clear_history();
  off_buffer_.clear();
  return action;
}

// e.g. '1' never starts a word, and it joins one only when the method uses digits or digit macros
// are on.
bool ImeSession::is_word_key(char32_t c, bool in_word) const {
  if (is_ascii_letter(c)) return true;
  if (c >= 0x80) {
    // The Kelvin sign lower-cases to k.
    const char32_t l = qvl_unicode::lower_single(c);
    if (l >= U'a' && l <= U'z') return true;
  }
  if (in_word && spec_->extra_word_key(c)) return true;
  if (config_.bracket_keys && spec_->insert_for(c)) return true;
  return is_ascii_digit(c) && in_word &&
         (spec_->uses_digits || (config_.macro_enabled && config_.macro_digits));
}

Action ImeSession::process_key(const KeyEvent& event) {
  Action action;
  process_key(event, action);
  return action;
}

void ImeSession::process_key(const KeyEvent& event, Action& out) {
  // Characters typed into a word or ending one, kept apart from the rest so
  // that they take the shortest way.
  if (!field_off() && vietnamese_ && event.key.is_char() && !event.ctrl && !event.alt &&
      !event.super) {
    // Typing any character ends the chance to undo a macro.
    if (undo_record_) undo_record_.reset();
    const char32_t c = event.key.ch();
    if (is_word_char(c)) return feed(c, out);
    // A non-word character ends the word as its terminator, then decides whether the next word is
    // capitalised.
    finish_word(c, out);
    return update_capitalization(c);
  }
  process_other_key(event, out);
}

void ImeSession::process_other_key(const KeyEvent& event, Action& out) {
  if (field_off()) return set_action(out, Action::Kind::Pass);
  if (!vietnamese_) {
    out = off_mode_key(event);
    return;
  }
  const Key::Kind kind = event.key.kind();
  // Backspace keeps the undo record, because undoing a macro is what backspace_no_word may do; a
  // lone modifier passes without ending the word.
  if (kind != Key::Kind::Backspace) {
    if (kind == Key::Kind::Modifier) return set_action(out, Action::Kind::Pass);
    undo_record_.reset();
  }
  // Chords and cursor keys end the word as it stands, committing it with forward set, and the last
  // word can no longer be restored.
  if (event.ctrl || event.alt || event.super || is_navigation(kind)) {
    capitalize_next_ = false;
    sentence_end_ = false;
    drop_last_word();
    out = close_word(true);
    return;
  }
  switch (kind) {
    case Key::Kind::Backspace:
      out = raw_.empty() ? backspace_no_word() : backspace();
      return;
    case Key::Kind::Enter:
      finish_word(std::nullopt, out);
      // A new line: the next word does not join what ended the last one.
      append_history(U'\n');
      capitalize_next_ = config_.auto_capitalize;
      sentence_end_ = false;
      return;
    case Key::Kind::Escape:
      // Escape with a word commits its keys as typed and drops the composition.
      if (raw_.empty()) return set_action(out, Action::Kind::Pass);
      return commit_word(raw_string(), std::nullopt, false, false, out);
    default:
      out = close_word(true);
      return;
  }
}

void ImeSession::feed(char32_t c, Action& out) {
  std::optional<char32_t> typed = c;
  if (raw_.empty()) {
    // After a sentence end the first key is upper-cased, and typed is then cleared, so that
    // replace mode cannot pass the key through as if it were what the field receives.
    if (capitalize_next_) {
      const char32_t upper = qvl_unicode::upper_single(c);
      if (upper != c) {
        c = upper;
        typed.reset();
      }
    }
    capitalize_next_ = false;
    sentence_end_ = false;
    if (!try_reopen()) {
      const std::optional<char32_t> before = last_char(history_);
      // A word right after joining punctuation, such as the d in "user@d", is kept as typed.
      gave_up_ = before && is_joining_punctuation(*before);
    }
    // The cache knows words made of their keys alone, shown as they are.
    const bool keys_alone = !reopened_ && !gave_up_ && !replace_mode_ &&
                            config_.unicode_form == ports::UnicodeForm::NFC;
    // node_ tracks the word's place in the cache; NONE turns caching off for the rest of the word.
    node_ = keys_alone ? WordCache::ROOT : WordCache::NONE;
  }
  raw_.push_back(c);
  const WordCache::Node parent = node_;
  if (parent != WordCache::NONE) {
    if (const WordCache::Node node = cache_.child(parent, c); node != WordCache::NONE) {
      // Known: the text and the flags as composing the keys gave them.
      const WordCache::Outcome o = cache_.typing(node);
      node_ = node;
      composer_stale_ = true;  // it has not seen the key
      ascii_keys_ = raw_.size();
      take_flags(o);
      composed_apart_ = false;
      display_cached_ = true;
      cached_display_ = o.text;
      // With preedit_in_display_ set, the preedit text is left empty and only the cursor, in
      // characters, is sent.
      return set_action(out, Action::Kind::Preedit,
                        preedit_in_display_ ? std::string_view() : o.text, o.chars);
    }
  }
  if (!composer_stale_) {
    composer_stale_ = true;  // until the key is in
    composer_.push(c);
    composer_stale_ = false;
  }
  // Past MAX_KEYS the word is given up, and word_text shows its keys as typed unless the word was
  // given back before.
  if (raw_.size() > MAX_KEYS) gave_up_ = true;
  emit(word_text(false), typed, out);
  // A miss below a known node adds the new key to the cache.
  if (parent != WordCache::NONE) remember_typing(parent, c, out);
}

void ImeSession::remember_typing(WordCache::Node parent, char32_t c, const Action& out) {
  // A word of typed keys in NFC shows its composed text as a preedit.
  if (composed_apart_ || out.kind != Action::Kind::Preedit) {
    node_ = WordCache::NONE;
    return;
  }
  // Composer state is stored only when the composer has actually seen these keys.
  node_ = cache_.add(parent, c, raw_.size(), outcome(display(), out.cursor),
                     composer_stale_ ? nullptr : &composer_.state());
}

// The final text is cached on the node with cursor 0, so the next word that ends with the same
// keys needs no composing.
std::string_view ImeSession::finished_text() {
  if (node_ == WordCache::NONE) return word_text(true);
  if (const std::optional<WordCache::Outcome> o = cache_.finished(node_)) {
    take_flags(*o);
    return o->text;
  }
  const std::string& text = word_text(true);
  cache_.set_finished(node_, outcome(text, 0));
  return text;
}

void ImeSession::rebuild_composer() {
  // The cache keeps the state after the keys of the word it knows: only the
  // keys after them step.
  const std::u32string_view keys = raw_;
  std::size_t kept = node_ != WordCache::NONE ? cache_.depth(node_) : 0;
  // e.g. five keys with a node at depth 3: the state after three keys is restored and two are
  // pushed. With no node, or no stored state, all five keys are replayed from a reset composer.
  if (kept == 0 ||
      !cache_.state(node_, composer_.restore(*spec_, options_, keys.substr(0, kept)))) {
    composer_.reset(*spec_, options_);
    kept = 0;
  }
  for (char32_t k : keys.substr(kept)) composer_.push(k);
  composer_stale_ = false;
}

// Needs at least two keys. True for two capitals that compose no Vietnamese letter, such as "TH";
// false for "DD" or "OW", or when either key is not upper case.
bool ImeSession::capitals_pair() const {
  const char32_t a = raw_[0];
  const char32_t b = raw_[1];
  if (!is_upper_key(a) || !is_upper_key(b)) return false;
  // Pairs that start Vietnamese words in capitals: ÂN, ĂN, ƯA, ĐI, ÊM, ÔM, ƠN.
  constexpr std::pair<char32_t, char32_t> COMPOSED[] = {{U'A', U'A'}, {U'A', U'W'}, {U'U', U'W'},
                                                        {U'D', U'D'}, {U'E', U'E'}, {U'O', U'O'},
                                                        {U'O', U'W'}};
  return std::find(std::begin(COMPOSED), std::end(COMPOSED), std::pair{a, b}) == std::end(COMPOSED);
}

// Returns one of two buffers, result_.text or word_ holding the keys or the given-back text; emit
// swaps it away, so it is only good until the next use.
std::string& ImeSession::word_text(bool final) {
  if ((gave_up_ && !given_back_) || smart_caps_applies()) return raw_text();
  // The word's text is all the session reads here, not its status.
  synced_composer().result(final, result_, false);
  // Given back before: what the composer gives back is still the word, to
  // the end, so that the word committed is the word shown.
  if (gave_up_) return result_.restored ? given_back_text() : raw_text();
  if (!result_.alternative.empty()) has_alternative_ = true;
  if (!result_.restored) return result_.text;
  // The composer gave the word back to its keys: from now on it counts as given up, yet it keeps
  // showing the given-back text.
  gave_up_ = true;
  given_back_ = true;
  return given_back_text();
}

// For a word reopened from the field, the given-back text is the field's word followed by the keys
// typed after reopening; raw_len is clamped to the number of keys there are.
std::string& ImeSession::given_back_text() {
  if (!reopened_ || !reopened_->from_field) return result_.text;
  word_.assign(reopened_->text);
  const std::size_t from = std::min(reopened_->raw_len, raw_.size());
  for (std::size_t i = from; i < raw_.size(); ++i) qvl_unicode::append_utf8(word_, raw_[i]);
  return word_;
}

std::string& ImeSession::raw_text() {
  word_.clear();
  for (char32_t c : raw_) qvl_unicode::append_utf8(word_, c);
  return word_;
}

void ImeSession::emit(std::string& text, std::optional<char32_t> typed, Action& out) {
  // The display before the key, for the edit in the field.
  const bool edits = replace_mode_ || reopened_;
  if (edits) {
    if (display_cached_) {
      previous_.assign(cached_display_);
    } else {
      previous_.swap(displayed_);  // displayed_ is set again below
    }
  }
  // What the composer builds from ASCII keys is NFC by construction; only
  // foreign keys and text taken from the field need the check.
  while (ascii_keys_ < raw_.size() && raw_[ascii_keys_] < 0x80) ++ascii_keys_;
  set_composed(text, !(reopened_ && gave_up_) && ascii_keys_ == raw_.size());
  if (!edits) {
    return set_action(out, Action::Kind::Preedit, displayed_,
                      static_cast<std::uint32_t>(valid_chars(displayed_)));
  }
  qvl_core::TextEdit edit = qvl_core::diff(previous_, displayed_);
  // In replace mode, a key that only appends itself, such as "vie" becoming "vien" after n, passes
  // to the app instead of being sent as a replacement.
  if (replace_mode_ && typed && edit.delete_count == 0) {
    std::string key;
    qvl_unicode::append_utf8(key, *typed);
    if (key == edit.insert) return set_action(out, Action::Kind::Pass);
  }
  out =
      Action::replace(std::move(edit.insert), static_cast<std::uint32_t>(edit.delete_count), false);
}

void ImeSession::finish_word(std::optional<char32_t> terminator, Action& out) {
  undo_record_.reset();
  // With no word, the terminator still goes to history and passes to the app; the last word is
  // forgotten, since it no longer sits right before the cursor.
  if (raw_.empty()) {
    drop_last_word();
    if (terminator) append_history(*terminator);
    return set_action(out, Action::Kind::Pass);
  }
  const std::string_view text = finished_text();
  // Given-up words and URL fields never expand; the composed text is tried before the typed keys.
  if (config_.macro_enabled && !config_.macros.empty() && field_kind_ != FieldKind::Url &&
      !gave_up_) {
    if (replace_mode_) {
      if (std::optional<Action> action = macro_several_words(text, terminator)) {
        out = std::move(*action);
        return;
      }
    }
    const std::string typed = raw_string();
    std::optional<std::string> expansion = macro_lookup(composed(), composed());
    if (!expansion) expansion = macro_lookup(typed, typed);
    if (expansion) {
      // The undo record pairs the expansion plus terminator with the keys plus terminator, so a
      // backspace right after can swap them back.
      if (terminator && config_.macro_undo) {
        std::string now = render(*expansion);
        qvl_unicode::append_utf8(now, *terminator);
        std::string before = typed;
        qvl_unicode::append_utf8(before, *terminator);
        undo_record_.emplace(std::move(now), std::move(before));
      }
      return commit_word(*expansion, terminator, true, false, out);
    }
  }
  // A word kept as English commits its keys as typed, and as_typed makes a later restore keep them
  // raw.
  if (english_kept(text)) return commit_word(raw_string(), terminator, true, true, out);
  commit_word(text, terminator, true, false, out);
}

void ImeSession::commit_word(std::string_view text, std::optional<char32_t> terminator,
                             bool forward, bool as_typed, Action& out) {
  // A word from the cache often ends as the very bytes it shows.
  const std::string_view now = composed();
  // Pointer equality catches cached text handed back unchanged, without comparing bytes.
  const bool same = text.size() == now.size() && (text.data() == now.data() || text == now);
  // The display is the composed text already rendered.
  std::string rendered;
  if (!same) rendered = render(text);
  const std::string_view shown = same ? display() : std::string_view(rendered);
  // Only a word committed as shown or as typed, with a terminator after it, is kept for
  // restore_after_space; the swap hands raw_ the old keys, which reset clears.
  if (terminator && (same || as_typed)) {
    has_last_word_ = true;
    last_raw_.swap(raw_);  // raw_ is cleared below
    last_composed_.assign(text);
    last_gave_up_ = gave_up_ || as_typed;
    last_given_back_ = given_back_;
  } else {
    drop_last_word();
  }
  // The display is still the text in the field.
  if (replace_mode_) {
    // In replace mode the field already holds the display, so only the difference to the final
    // text is sent, and the terminator is not part of the edit.
    if (terminator) {
      append_history(shown);
      append_history(*terminator);
    }
    if (shown == display()) {
      set_action(out, Action::Kind::Pass);
    } else {
      qvl_core::TextEdit edit = qvl_core::diff(display(), shown);
      out = Action::replace(std::move(edit.insert), static_cast<std::uint32_t>(edit.delete_count),
                            forward);
    }
    return reset();
  }
  // In preedit mode the terminator is appended to the commit, so the key is forwarded only when
  // there is none.
  set_action(out, Action::Kind::Commit, shown, 0, 0, forward && !terminator);
  if (terminator) {
    qvl_unicode::append_utf8(out.text, *terminator);
    append_history(out.text);
  }
  // A reopened word already sits in the field, so the commit becomes an edit of it.
  if (reopened_) {
    qvl_core::TextEdit edit = qvl_core::diff(display(), out.text);
    out = Action::replace(std::move(edit.insert), static_cast<std::uint32_t>(edit.delete_count),
                          forward && !terminator);
  }
  reset();
}

Action ImeSession::backspace() {
  std::string shorter(composed().substr(0, last_char_start(composed())));
  Action action;
  // Deleting the last character emits empty text, which clears the preedit or deletes the word in
  // the field, and ends the word.
  if (shorter.empty()) {
    word_.clear();
    emit(word_, std::nullopt, action);
    reset();
    return action;
  }
  const bool was_reopened = reopened_.has_value();
  const bool from_field = was_reopened && reopened_->from_field;
  const std::size_t n = raw_.size();
  // Every way below changes the keys.
  keys_changed();
  if (gave_up_ && n >= 2 && ascii_lower(raw_[n - 1]) == ascii_lower(raw_[n - 2])) {
    // A doubled key undoes itself: drop it and compose again.
    raw_.pop_back();
    reopened_.reset();
    synced_composer().result(false, result_, false);
    gave_up_ = result_.restored;
    given_back_ = gave_up_;
    has_alternative_ = false;
  } else if (gave_up_ && !has_alternative_) {
    bool retried = false;
    if (composed() == raw_string() &&
        !ports_.dictionary->is_english(qvl_unicode::to_lower(composed()))) {
      // Maybe the last key is what made the word impossible.
      composer_.reset(*spec_, options_);
      for (std::size_t i = 0; i + 1 < n; ++i) composer_.push(raw_[i]);
      composer_.result(false, result_);
      // The retry counts only when the result stays composed, differs from the shorter raw text
      // and is not invalid.
      if (!result_.restored && result_.text != shorter &&
          result_.status != vi_syllable::SyllableStatus::Invalid) {
        reopened_.reset();
        raw_.pop_back();
        // The composer now holds exactly the remaining keys.
        composer_stale_ = false;
        gave_up_ = false;
        retried = true;
      }
    }
    if (!retried) {
      reopened_.reset();
      // Otherwise the shorter text itself becomes the keys, and the word stays given up.
      raw_ = qvl_unicode::decode(shorter);
      given_back_ = false;
    }
  } else {
    reopened_.reset();
    // A word still composing keeps composing with keys that rebuild the shorter text; when none
    // exist, the text becomes the keys and the word is given up.
    if (std::optional<std::u32string> keys = rebuild_keys(shorter)) {
      raw_ = std::move(*keys);
      gave_up_ = false;
      has_alternative_ = false;
    } else {
      raw_ = qvl_unicode::decode(shorter);
      gave_up_ = true;
      given_back_ = false;
    }
  }
  std::string& text = word_text(false);
  // A reopened word stays reopened with its new text, so later edits still diff against the field.
  if (was_reopened) reopened_ = Reopened{text, raw_.size(), from_field};
  emit(text, std::nullopt, action);
  return action;
}

std::optional<std::u32string> ImeSession::rebuild_keys(std::string_view text) const {
  if (auto keys = qvl_core::transform::rebuild(text, *spec_, options_)) return keys;
  // Taking a letter off can leave the tone where the other style puts it
  // (tuỷn → tuỷ): keys typed in that style keep the tone, and the word then
  // shows it where this style puts it (tủy).
  qvl_core::transform::ComposeOptions other = options_;
  other.tone_style = options_.tone_style == vi_syllable::ToneStyle::Old
                         ? vi_syllable::ToneStyle::New
                         : vi_syllable::ToneStyle::Old;
  return qvl_core::transform::rebuild(text, *spec_, other);
}

// The text before the cursor changes under this backspace, so the history no longer matches it. A
// macro undo wins over restoring the last word; otherwise the pass lets the app delete, e.g. the
// space after "viet", while the keys of "viet" become the current word again.
Action ImeSession::backspace_no_word() {
  clear_history();
  off_buffer_.clear();
  if (std::optional<Action> action = macro_undo()) return *action;
  restore_after_space();
  return Action::pass();
}

std::string_view ImeSession::history() const noexcept {
  // Back over the last HISTORY_CHARS characters; the buffer is valid UTF-8.
  std::size_t start = history_.size();
  for (std::size_t n = 0; start > 0;) {
    --start;
    // Only lead bytes are counted, so each code point counts once.
    if (!is_continuation(history_[start]) && ++n == HISTORY_CHARS) break;
  }
  return std::string_view(history_).substr(start);
}

void ImeSession::append_history(std::string_view text) {
  history_.append(text);
  trim_history();
}

void ImeSession::append_history(char32_t c) {
  qvl_unicode::append_utf8(history_, c);
  trim_history();
}

void ImeSession::trim_history() {
  // What fell out of the history leaves the buffer now and then, not on
  // every word.
  if (history_.size() > HISTORY_TRIM) history_.erase(0, history().data() - history_.data());
}

void ImeSession::clear_history() noexcept { history_.clear(); }

// Context events.

Action ImeSession::focus_changed(std::optional<std::string_view> app) {
  Action action = flush_composition();
  capitalize_next_ = false;
  sentence_end_ = false;
  profile_ = ports::resolve_profile(config_, app);
  update_derived();
  const std::string id = ports::normalize_app_id(app);
  // Excluded apps come first, then a mode saved by toggle_vietnamese, then the profile's setting,
  // then default_vietnamese; excluded entries are normalised the same way as the app id before
  // comparing.
  const bool excluded =
      !id.empty() &&
      std::any_of(config_.excluded_apps.begin(), config_.excluded_apps.end(),
                  [&](const std::string& entry) { return ports::normalize_app_id(entry) == id; });
  if (excluded) {
    vietnamese_ = false;
  } else if (auto mode = config_.app_modes.find(id); mode != config_.app_modes.end()) {
    vietnamese_ = mode->second;
  } else {
    vietnamese_ = profile_.vietnamese.value_or(config_.default_vietnamese);
  }
  return action;
}

Action ImeSession::cursor_moved() {
  capitalize_next_ = false;
  sentence_end_ = false;
  // Words are not reopened from the field until the surrounding text is trusted again.
  surrounding_trusted_ = false;
  return flush_composition();
}

Action ImeSession::set_field_kind(FieldKind kind) {
  Action action = flush_composition();
  field_kind_ = kind;
  // URL fields change the derived options.
  update_derived();
  return action;
}

Action ImeSession::set_output_mode(ports::OutputMode mode) {
  Action action = flush_composition();
  replace_mode_ = mode == ports::OutputMode::Replace;
  // The composer's state is not reused across a change of mode.
  composer_stale_ = true;
  return action;
}

Action ImeSession::toggle_vietnamese() {
  Action action = flush_composition();
  vietnamese_ = !vietnamese_;
  const std::optional<std::string> app = ports_.app_context->current_app();
  const std::string id =
      ports::normalize_app_id(app ? std::optional<std::string_view>(*app) : std::nullopt);
  if (!id.empty()) {
    // The choice is saved under the app id and the whole config is stored; with no app id the
    // change lasts only until the next focus change.
    config_.app_modes.insert_or_assign(id, vietnamese_);
    ports_.config_store->save(config_);
  }
  return action;
}

Action ImeSession::reload_config() {
  // Options are derived again from the new config, with the profile chosen at the last focus
  // change.
  Action action = flush_composition();
  config_ = ports_.config_store->load();
  update_derived();
  undo_record_.reset();
  return action;
}

bool ImeSession::try_reopen() {
  // Reopening needs the setting on, the profile not turning it off, and the surrounding text
  // trusted; a profile value that is unset counts as allowed.
  if (!config_.edit_previous_word || profile_.edit_previous_word == false ||
      !surrounding_trusted_) {
    return false;
  }
  const std::optional<std::string> before = ports_.surrounding_text->before_cursor(REOPEN_LOOKBACK);
  if (!before) return false;
  std::size_t start = before->size();
  // Walks back over letters and combining marks to the start of the word before the cursor.
  while (start > 0) {
    const std::size_t prev = last_char_start(std::string_view(*before).substr(0, start));
    if (!is_previous_word_char(qvl_unicode::decode_at(*before, prev).cp)) break;
    start = prev;
  }
  const std::string_view word = std::string_view(*before).substr(start);
  // A word in a form other than the configured one, such as NFD text while rendering NFC, is left
  // alone.
  if (word.empty() || render(word) != word) return false;
  std::string nfc = qvl_unicode::nfc(word);
  if (chars(nfc) > REOPEN_MAX_CHARS) return false;
  // Keys are rebuilt from the NFC text; a word that no key sequence produces is not reopened.
  std::optional<std::u32string> keys = qvl_core::transform::rebuild(nfc, *spec_, options_);
  if (!keys || keys->empty()) return false;
  raw_ = std::move(*keys);
  keys_changed();
  reopened_ = Reopened{nfc, raw_.size()};
  word_.assign(nfc);
  set_composed(word_);
  gave_up_ = false;
  return true;
}

bool ImeSession::restore_after_space() {
  const bool had = has_last_word_;
  drop_last_word();
  // The last word gets one chance: it is dropped whether or not it comes back, and the profile's
  // setting wins over config.
  if (!had || !profile_.restore_after_space.value_or(config_.restore_after_space)) return false;
  raw_.assign(last_raw_);
  keys_changed();
  word_.assign(last_composed_);
  set_composed(word_);
  gave_up_ = last_gave_up_;
  given_back_ = last_given_back_;
  // In preedit mode the word was already committed, so it counts as reopened and further edits
  // replace it in the field.
  if (!replace_mode_) reopened_ = Reopened{std::string(composed()), raw_.size(), false};
  return true;
}

}  // namespace qvl_engine::session
