// The per-text-field state machine: keys and context events in, one Action
// per call out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qvl_core/rules.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_engine/action.hpp"
#include "qvl_engine/config.hpp"
#include "qvl_engine/ports.hpp"
#include "qvl_engine/word_cache.hpp"

namespace qvl_engine::session {

// A character or one of the named keys, in 32 bits: scalar values stand for
// themselves, named keys sit just above U+10FFFF.
class Key {
 public:
  enum class Kind : std::uint8_t {
    Char,
    Backspace,
    Enter,
    Escape,
    Tab,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Delete,
    PageUp,
    PageDown,
    Modifier,
    Unknown,
  };

  constexpr Key() noexcept = default;
  static constexpr Key character(char32_t c) noexcept { return Key(static_cast<std::uint32_t>(c)); }
  // Kind::Char gives Unknown: a character needs its value.
  static constexpr Key named(Kind kind) noexcept {
    return kind == Kind::Char ? Key() : Key(NAMED_BASE + static_cast<std::uint32_t>(kind));
  }
  // Exactly one character (after UTF-8 decoding) is that character; otherwise
  // the exact, case-sensitive key names; anything else is Unknown.
  static Key parse(std::string_view name) noexcept;

  constexpr Kind kind() const noexcept {
    return value_ < NAMED_BASE ? Kind::Char : static_cast<Kind>(value_ - NAMED_BASE);
  }
  constexpr bool is_char() const noexcept { return value_ < NAMED_BASE; }
  // The character, or 0 for a named key.
  constexpr char32_t ch() const noexcept { return is_char() ? static_cast<char32_t>(value_) : 0; }

  constexpr bool operator==(const Key&) const noexcept = default;

 private:
  static constexpr std::uint32_t NAMED_BASE = 0x110000;
  constexpr explicit Key(std::uint32_t value) noexcept : value_(value) {}

  std::uint32_t value_ = NAMED_BASE + static_cast<std::uint32_t>(Kind::Unknown);
};

// Shift is no flag: a shifted letter arrives as its upper-case character.
struct KeyEvent {
  Key key;
  bool ctrl = false;
  bool alt = false;
  bool super = false;  // Super and Meta

  static KeyEvent parse(std::string_view name) noexcept { return {Key::parse(name)}; }

  bool operator==(const KeyEvent&) const noexcept = default;
};

// The four ports a session reaches the outside through; it owns them.
struct Ports {
  std::unique_ptr<ports::ConfigStore> config_store;
  std::unique_ptr<ports::AppContext> app_context;
  std::unique_ptr<ports::SurroundingText> surrounding_text;
  std::unique_ptr<ports::Dictionary> dictionary;
};

class ImeSession {
 public:
  // Texts the session remembers are bounded by these.
  static constexpr std::size_t HISTORY_CHARS = 256;
  static constexpr std::size_t OFF_BUFFER_CHARS = 24;
  static constexpr std::size_t REOPEN_LOOKBACK = 25;
  static constexpr std::size_t REOPEN_MAX_CHARS = 12;

  // Loads the configuration and takes the focus of the port's current
  // application. Every port must be given (InternalError otherwise).
  ImeSession(Ports ports, bool replace_mode);

  Action process_key(const KeyEvent& event);
  // The same into `out`, whose text keeps its buffer: a frontend that keeps
  // one record types without allocating.
  void process_key(const KeyEvent& event, Action& out);
  // The current word as shown, in the configured Unicode form.
  std::string_view display() const noexcept {
    return display_cached_ ? cached_display_ : std::string_view(displayed_);
  }
  // The display is a word composed from its typed ASCII keys: it holds no
  // U+0000 and nothing past U+FFFF, and a preedit given with it shows it,
  // the cursor at its end. False says nothing.
  bool display_from_ascii_keys() const noexcept { return node_ != WordCache::NONE; }
  // For a frontend that reads the display: a preedit of a word typed from
  // ASCII keys and known from before then leaves the action's text empty,
  // and preedit_in_display() says so after it. The display is then followed
  // by U+0000 and stays as it is until the session gives an action with
  // text. Off by default.
  void set_preedit_in_display(bool on) noexcept { preedit_in_display_ = on; }
  bool preedit_in_display() const noexcept { return preedit_in_display_ && display_cached_; }
  std::string raw_string() const;
  // Closes the current word without output.
  void reset() noexcept;
  Action flush_composition();

  Action focus_changed(std::optional<std::string_view> app);
  Action cursor_moved();
  Action set_field_kind(FieldKind kind);
  Action set_output_mode(ports::OutputMode mode);
  Action toggle_vietnamese();
  Action reload_config();

  const ports::Config& config() const noexcept { return config_; }
  const ports::AppProfile& profile() const noexcept { return profile_; }
  bool vietnamese() const noexcept { return vietnamese_; }
  bool replace_mode() const noexcept { return replace_mode_; }
  FieldKind field_kind() const noexcept { return field_kind_; }
  // The last HISTORY_CHARS characters typed and committed.
  std::string_view history() const noexcept;

 private:
  // The history's buffer grows to this many bytes before what fell out of
  // the history leaves it.
  static constexpr std::size_t HISTORY_TRIM = 8 * HISTORY_CHARS;

  struct Reopened {
    std::string text;
    std::size_t raw_len = 0;
    // Taken from the field, so its keys were rebuilt: a word given up shows
    // that text plus the keys typed since. A word restored after space has
    // its own typed keys and shows them, as it does in replace mode, where
    // it is not marked reopened at all.
    bool from_field = true;
  };

  void update_derived();
  std::string render(std::string_view text) const;
  // `text` becomes the composed text, trading buffers with it; `nfc`: the
  // text is known to be in NFC.
  void set_composed(std::string& text, bool nfc = false);
  std::string_view composed() const noexcept {
    return composed_apart_ ? std::string_view(composed_) : display();
  }
  bool is_word_key(char32_t c, bool in_word) const;
  bool is_word_char(char32_t c) const {
    const bool in_word = !raw_.empty();
    return c < 0x80 ? ascii_word_keys_[in_word ? 1 : 0][c] : is_word_key(c, in_word);
  }

  // Password, Number and Email fields take no key.
  bool field_off() const noexcept {
    return field_kind_ == FieldKind::Password || field_kind_ == FieldKind::Number ||
           field_kind_ == FieldKind::Email;
  }
  // Every key but a character without modifiers typed in Vietnamese.
  void process_other_key(const KeyEvent& event, Action& out);
  void feed(char32_t c, Action& out);
  // The word's flags with `text`, as the cache keeps them, and back.
  WordCache::Outcome outcome(std::string_view text, std::uint32_t chars) const noexcept {
    return {text, chars, gave_up_, given_back_, has_alternative_};
  }
  void take_flags(const WordCache::Outcome& o) noexcept {
    gave_up_ = o.gave_up;
    given_back_ = o.given_back;
    has_alternative_ = o.alternative;
  }
  // After a key composed: the cache remembers what it gave.
  void remember_typing(WordCache::Node parent, char32_t c, const Action& out);
  // The word's text at its end, as word_text(true) gives it.
  std::string_view finished_text();
  void finish_word(std::optional<char32_t> terminator, Action& out);
  // `as_typed`: the word ends as its keys, and Backspace after the space
  // brings them back.
  void commit_word(std::string_view text, std::optional<char32_t> terminator, bool forward,
                   bool as_typed, Action& out);
  // `text` is taken as set_composed takes it.
  void emit(std::string& text, std::optional<char32_t> typed, Action& out);
  Action backspace();
  Action backspace_no_word();
  Action close_word(bool forward);
  // The word's text in a buffer of the session's, which the caller may take
  // over; valid until the next call of these three.
  std::string& word_text(bool final);
  std::string& given_back_text();
  std::string& raw_text();
  std::optional<std::u32string> rebuild_keys(std::string_view text) const;
  qvl_core::transform::Composer& synced_composer() {
    if (composer_stale_) rebuild_composer();
    return composer_;
  }
  void rebuild_composer();
  void keys_changed() noexcept {
    composer_stale_ = true;
    ascii_keys_ = 0;
    node_ = WordCache::NONE;
  }
  bool smart_caps_applies() const {
    return config_.smart_caps && raw_.size() >= 2 && capitals_pair();
  }
  // The word starts with two capitals that are not a Vietnamese letter's keys.
  bool capitals_pair() const;
  // The english_words option: the finished word `text` goes back to its keys.
  bool english_kept(std::string_view text) const;

  bool try_reopen();
  bool restore_after_space();
  std::optional<Action> macro_several_words(std::string_view text,
                                            std::optional<char32_t> terminator);
  std::optional<std::string> macro_lookup(std::string_view sample, std::string_view key) const;
  std::optional<Action> macro_undo();
  Action off_mode_key(const KeyEvent& event);
  void update_capitalization(char32_t c);

  void append_history(std::string_view text);
  void append_history(char32_t c);
  void trim_history();
  void clear_history() noexcept;
  void drop_last_word() noexcept { has_last_word_ = false; }

  ports::Config config_;
  Ports ports_;

  // The current word.
  std::u32string raw_;
  // The composed text is displayed_ itself, unless rendering changes it:
  // then it is composed_, and displayed_ its rendering.
  std::string composed_;
  std::string displayed_;
  bool composed_apart_ = false;
  // A known key shows the cache's text where it lies instead of copying it
  // into displayed_; every write of displayed_ ends that.
  bool display_cached_ = false;
  std::string_view cached_display_;
  bool preedit_in_display_ = false;
  // Holds exactly raw_ under spec_ and options_ unless composer_stale_: every
  // change of raw_ but the push of a typed key calls keys_changed().
  qvl_core::transform::Composer composer_{qvl_core::rules::TELEX, {}};
  bool composer_stale_ = true;
  // What words typed before gave, and raw_ as a node of it: NONE unless the
  // word is all typed keys from its start, with nothing but them deciding
  // its text (not reopened, not given up at its start, preedit in NFC).
  WordCache cache_;
  WordCache::Node node_ = WordCache::NONE;
  // raw_ starts with this many ASCII keys, as far as emit() looked.
  std::size_t ascii_keys_ = 0;
  // Buffers reused from key to key: the composer's last result, the text of
  // word_text when it is not that result, the display before a key.
  qvl_core::transform::ComposeResult result_;
  std::string word_;
  std::string previous_;
  bool gave_up_ = false;
  // The composer gave the keys back: the word shows what it gave (a doubled
  // VNI digit once), not the bare keys.
  bool given_back_ = false;
  bool has_alternative_ = false;
  std::optional<Reopened> reopened_;

  // Ends with the history; see history().
  std::string history_;

  // The word last ended by a terminator, for restore after space; buffers
  // are kept between words.
  bool has_last_word_ = false;
  std::u32string last_raw_;
  std::string last_composed_;
  bool last_gave_up_ = false;
  bool last_given_back_ = false;

  // The text the last macro left in the field, and what it stood for.
  std::optional<std::pair<std::string, std::string>> undo_record_;
  std::u32string off_buffer_;

  ports::AppProfile profile_;
  bool replace_mode_;
  bool vietnamese_ = true;
  FieldKind field_kind_ = FieldKind::Normal;
  bool capitalize_next_ = false;
  bool sentence_end_ = false;
  bool surrounding_trusted_ = true;

  // Derived from config_, profile_ and field_kind_.
  const qvl_core::rules::InputMethodSpec* spec_ = &qvl_core::rules::TELEX;
  qvl_core::transform::ComposeOptions options_;
  // is_word_key of the ASCII keys, outside a word and inside one.
  std::array<std::array<bool, 128>, 2> ascii_word_keys_{};
};

}  // namespace qvl_engine::session
