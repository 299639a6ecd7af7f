// The engine's session and the reference session side by side: the same
// configuration, the same keys and events, each on its own simulated field.
// Shared by the differential test and the fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvl_core/rules.hpp"
#include "qvl_unicode/unicode.hpp"
#include "reference/session.hpp"
#include "session_fixture.hpp"
#include "typed_text.hpp"

namespace quorvel_test {

// Reads choices from a byte string; past its end every choice is 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() noexcept { return pos_ < size_ ? data_[pos_++] : 0; }
  bool bit() noexcept { return (next() & 1) != 0; }
  bool done() const noexcept { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline constexpr const char* METHODS[] = {"telex", "simple_telex", "vni", "viqr"};

// Every option that changes what a key does, drawn from eight bytes.
inline Config config_from(ByteReader& in) {
  Config c;
  c.input_method = METHODS[in.next() % 4];
  const std::uint8_t a = in.next();
  const std::uint8_t b = in.next();
  c.tone_style = (a & 1) ? vi_syllable::ToneStyle::Old : vi_syllable::ToneStyle::New;
  c.spell_check = (a & 2) == 0;
  c.w_as_u = (a & 4) != 0;
  c.bracket_keys = (a & 8) != 0;
  c.quick_telex = (a & 16) != 0;
  c.allow_coda_k = (a & 32) != 0;
  c.macro_enabled = (a & 64) == 0;
  c.macro_digits = (a & 128) != 0;
  c.macro_undo = (b & 1) == 0;
  c.macro_in_off_mode = (b & 2) != 0;
  c.auto_capitalize = (b & 4) != 0;
  c.edit_previous_word = (b & 8) == 0;
  c.restore_after_space = (b & 16) == 0;
  c.smart_caps = (b & 32) != 0;
  c.unicode_form =
      (b & 64) ? qvl_engine::ports::UnicodeForm::NFD : qvl_engine::ports::UnicodeForm::NFC;
  if ((b & 128) == 0) {
    c.macros = {{"ko", "không"},
                {"vn", "Việt Nam"},
                {"dc", "được"},
                {"a1", "anh một"},
                {"tp hcm", "Thành phố Hồ Chí Minh"},
                {"Ư", "ừ"}};
  }
  return c;
}

// The keys the random sequences draw from: letters of every method in both
// cases, the methods' function keys, digits, punctuation and the named keys.
inline constexpr const char* KEY_NAMES[] = {
    "a",         "a",      "a",     "e",    "e",    "o",      "o",     "u",         "u",
    "i",         "y",      "w",     "w",    "d",    "d",      "n",     "g",         "h",
    "t",         "c",      "m",     "p",    "k",    "q",      "l",     "r",         "s",
    "f",         "x",      "j",     "z",    "b",    "v",      "A",     "D",         "O",
    "W",         "S",      "U",     "E",    "N",    "G",      "1",     "2",         "3",
    "4",         "5",      "6",     "7",    "8",    "9",      "0",     "'",         "`",
    "?",         "~",      ".",     "^",    "(",    "+",      "[",     "]",         "{",
    "}",         " ",      " ",     " ",    " ",    ",",      "-",     "/",         "@",
    "ư",         "ơ",      "â",     "Đ",    "é",    "K",      "\t",    "Backspace", "Backspace",
    "Backspace", "Escape", "Enter", "Left", "Home", "Delete", "Shift", "C-a",       "A-x",
    "S-b"};

// Engine and reference, each with its own world and field.
class SessionPair {
 public:
  SessionPair(const Config& config, bool replace_mode) {
    for (Side* side : {&engine_side_, &reference_side_}) {
      side->world = std::make_shared<World>();
      side->world->config = config;
      side->world->field = &side->field;
    }
    engine_ = make_session(engine_side_.world, replace_mode);
    reference_ = std::make_unique<qvl_reference::session::ImeSession>(
        world_ports(reference_side_.world), replace_mode);
  }

  struct Step {
    Action engine;
    Action reference;
    bool same() const { return engine == reference; }
  };

  // A key name as in key_event, or an event: "!cursor", "!flush",
  // "!toggle", "!reload", "!url", "!normal", "!replace", "!preedit", or
  // "!change": the next method, the other tone style, and spell checking,
  // smart capitals and the Unicode form switched, then reloaded.
  Step step(std::string_view name) {
    if (name == "!change") {
      for (Side* side : {&engine_side_, &reference_side_}) change(side->world->config);
      name = "!reload";
    }
    Step s{run(*engine_, engine_side_, name), run(*reference_, reference_side_, name)};
    return s;
  }

  // What the engine says of a display from typed ASCII keys holds: no
  // U+0000 and nothing past U+FFFF in it (no byte 0 or from 0xF0), and a
  // preedit given with it shows it, the cursor at its end.
  bool plain_display_holds(const Action& last) const {
    if (!engine_->display_from_ascii_keys()) return true;
    const std::string_view d = engine_->display();
    const bool shown = last.kind != Action::Kind::Preedit ||
                       (last.text == d && last.cursor == qvl_unicode::char_count(d));
    return shown && std::none_of(d.begin(), d.end(), [](char c) {
             return c == 0 || static_cast<unsigned char>(c) >= 0xF0;
           });
  }

  bool same_state() const {
    return engine_->display() == reference_->display() &&
           engine_->raw_string() == reference_->raw_string() &&
           engine_->history() == reference_->history() &&
           engine_->vietnamese() == reference_->vietnamese();
  }

 private:
  struct Side {
    std::shared_ptr<World> world;
    TextFieldSim field;
  };

  static void change(Config& c) {
    std::size_t method = 0;
    while (method < std::size(METHODS) && c.input_method != METHODS[method]) ++method;
    c.input_method = METHODS[(method + 1) % std::size(METHODS)];
    c.tone_style = c.tone_style == vi_syllable::ToneStyle::Old ? vi_syllable::ToneStyle::New
                                                               : vi_syllable::ToneStyle::Old;
    c.spell_check = !c.spell_check;
    c.smart_caps = !c.smart_caps;
    c.unicode_form = c.unicode_form == qvl_engine::ports::UnicodeForm::NFC
                         ? qvl_engine::ports::UnicodeForm::NFD
                         : qvl_engine::ports::UnicodeForm::NFC;
  }

  template <class S>
  static Action run(S& session, Side& side, std::string_view name) {
    using qvl_engine::ports::OutputMode;
    using qvl_engine::session::FieldKind;
    Action a;
    qvl_engine::session::Key key;
    if (name == "!cursor") {
      a = session.cursor_moved();
    } else if (name == "!flush") {
      a = session.flush_composition();
    } else if (name == "!toggle") {
      a = session.toggle_vietnamese();
    } else if (name == "!reload") {
      a = session.reload_config();
    } else if (name == "!url") {
      a = session.set_field_kind(FieldKind::Url);
    } else if (name == "!normal") {
      a = session.set_field_kind(FieldKind::Normal);
    } else if (name == "!replace") {
      a = session.set_output_mode(OutputMode::Replace);
    } else if (name == "!preedit") {
      a = session.set_output_mode(OutputMode::Preedit);
    } else {
      const KeyEvent e = key_event(name);
      key = e.key;
      a = session.process_key(e);
    }
    side.field.apply(a, key);
    return a;
  }

  Side engine_side_;
  Side reference_side_;
  std::unique_ptr<ImeSession> engine_;
  std::unique_ptr<qvl_reference::session::ImeSession> reference_;
};

inline constexpr const char* EVENTS[] = {"!cursor", "!flush",  "!toggle",  "!reload",
                                         "!url",    "!normal", "!replace", "!preedit"};

// A configuration, a mode and a sequence of keys and events from bytes.
struct Script {
  Config config;
  bool replace_mode = false;
  std::vector<std::string> steps;
};

inline Script script_from(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  Script s;
  s.config = config_from(in);
  s.replace_mode = in.bit();
  while (!in.done()) {
    const std::uint8_t b = in.next();
    // One step in 32 is an event, the rest keys.
    if (b >= 248) {
      s.steps.emplace_back(EVENTS[b - 248]);
    } else {
      s.steps.emplace_back(KEY_NAMES[b % std::size(KEY_NAMES)]);
    }
  }
  return s;
}

}  // namespace quorvel_test
