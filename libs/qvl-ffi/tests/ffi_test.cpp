/*
 * Drives the C interface the way a frontend does and checks what comes back. `Field` wraps the
 * engine tests' text-field simulator: it reports the field's text before each key, sends the key
 * and applies the answer. UTF-16 deletions are turned back into the characters they cover, so a
 * wrong count shows up as an overrun or as a wrong final text. The tests cover neutral results on
 * NULL or invalid arguments, how long result slots last, UTF-16 counting, the configuration,
 * dictionary and charset calls, injected failures, and identical text from preedit and replace
 * modes. A few tests reach into `QvlSession` through the internal header to call to_c_action or
 * inspect the dictionary.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ffi_session.hpp"
#include "qvl.h"
#include "qvl_adapter_core/surrounding.hpp"
#include "qvl_unicode/unicode.hpp"
#include "text_field_sim.hpp"

namespace {

struct SessionDeleter {
  // Every test session is freed through qvl_session_free, as a C caller would free it.
  void operator()(QvlSession* s) const { qvl_session_free(s); }
};
using Session = std::unique_ptr<QvlSession, SessionDeleter>;

Session make_session(const char* config = nullptr, uint32_t mode = QVL_OUTPUT_PREEDIT) {
  return Session(qvl_session_new(config, mode));
}

// A NULL text is compared as "".
std::string text_of(const QvlAction& a) { return a.text ? a.text : ""; }

// The engine tests' text field, driven through the C records: a deletion
// in UTF-16 units is turned back into the characters it covers.
struct Field {
  quorvel_test::TextFieldSim sim;

  void apply(const QvlAction& a, const std::string& name) {
    using qvl_engine::session::Action;
    // The key name is parsed again because the simulator needs the key itself, for example to
    // apply a forwarded key.
    const auto key = qvl_engine::session::Key::parse(name);
    switch (a.kind) {
      case QVL_ACTION_PASS:
        sim.apply(Action::pass(), key);
        break;
      case QVL_ACTION_PREEDIT:
        sim.apply(Action::preedit(text_of(a), 0), key);
        break;
      case QVL_ACTION_REPLACE: {
        const std::string before = sim.text();
        // Finds the characters that the UTF-16 deletion covers at the end of the field's text.
        const auto tail = qvl_adapter_core::surrounding::utf16_suffix(before, a.delete_utf16);
        // A deletion past the text (or into a surrogate pair) shows as an overrun.
        const auto chars = tail ? static_cast<uint32_t>(qvl_unicode::char_count(*tail))
                                : static_cast<uint32_t>(qvl_unicode::char_count(before) + 1);
        sim.apply(Action::replace(text_of(a), chars, a.forward_key), key);
        break;
      }
      case QVL_ACTION_COMMIT:
        sim.apply(Action::commit(text_of(a), a.forward_key), key);
        break;
    }
  }
  // Types one key the way a frontend does: report the text before the
  // cursor, send the key, apply the answer.
  void type(QvlSession* s, const std::string& name) {
    // The text before the cursor is set before every key, which is what the FFI counts key
    // deletions against.
    qvl_set_surrounding_text(s, sim.text().c_str());
    apply(qvl_process_key(s, name.c_str(), false, false, false), name);
  }
  void type_all(QvlSession* s, const std::vector<std::string>& keys) {
    for (const auto& k : keys) type(s, k);
  }
  // A flush comes with no key, so an empty key name is passed.
  void flush(QvlSession* s) { apply(qvl_flush(s), ""); }
  std::string text() const { return sim.text(); }
  std::string preedit() const { return sim.preedit(); }
};

std::vector<std::string> keys_of(std::string_view typed) {
  std::vector<std::string> keys;
  // Each character becomes its own key name in UTF-8, so "⌫" arrives as one key that callers may
  // rename.
  qvl_unicode::for_each_char(typed, [&](char32_t c) { keys.push_back(qvl_unicode::encode(c)); });
  return keys;
}

}  // namespace

TEST(Ffi, NullArgumentsGiveNeutralResults) {
  auto s = make_session();
  const QvlAction zero{};
  // The zero record: a Pass with no deletion, cursor, forwarded key or text.
  const auto is_zero = [&](const QvlAction& a) {
    return a.kind == zero.kind && a.delete_utf16 == 0 && a.cursor_utf16 == 0 && !a.forward_key &&
           a.text == nullptr;
  };
  EXPECT_TRUE(is_zero(qvl_process_key(nullptr, "a", false, false, false)));
  EXPECT_TRUE(is_zero(qvl_process_key(s.get(), nullptr, false, false, false)));
  // Non-scalar code points are refused like NULL arguments.
  EXPECT_TRUE(is_zero(qvl_process_char(s.get(), 0xD800, false, false, false)));
  EXPECT_TRUE(is_zero(qvl_process_char(s.get(), 0x110000, false, false, false)));
  EXPECT_TRUE(is_zero(qvl_flush(nullptr)));
  EXPECT_TRUE(is_zero(qvl_focus_changed(nullptr, "x")));
  EXPECT_EQ(qvl_display_text(nullptr), nullptr);
  // A NULL session gives 0, which must be QVL_PROFILE_OUTPUT_UNSET.
  EXPECT_EQ(qvl_profile_output_mode(nullptr), QVL_PROFILE_OUTPUT_UNSET);
  EXPECT_FALSE(qvl_is_enabled(nullptr));
  EXPECT_FALSE(qvl_profile_wait_ack(nullptr));
  EXPECT_EQ(qvl_config_json(nullptr), nullptr);
  EXPECT_FALSE(qvl_set_config_json(s.get(), nullptr));
  EXPECT_EQ(qvl_config_version(nullptr), 0u);
  EXPECT_EQ(qvl_charset_encode(nullptr, "vni", "a"), nullptr);
  EXPECT_EQ(qvl_charset_encode(s.get(), nullptr, "a"), nullptr);
  EXPECT_EQ(qvl_charset_decode_bytes(s.get(), "tcvn3", nullptr, 0), nullptr);
  EXPECT_EQ(qvl_char_to_byte_offset(nullptr, 0), -1);
  // Calls with no result must simply return.
  qvl_reset(nullptr);
  qvl_session_free(nullptr);
  qvl_add_dictionary_words(nullptr, "x", false);
  // The session is untouched: a word typed afterwards composes as usual.
  EXPECT_EQ(text_of(qvl_process_key(s.get(), "a", false, false, false)), "a");
}

TEST(Ffi, SessionCreationReadsAWholeDocument) {
  // Trailing text after the document, text that is not JSON, and a value of the wrong type each
  // give no session.
  EXPECT_EQ(make_session("{} x"), nullptr);
  EXPECT_EQ(make_session("not json"), nullptr);
  EXPECT_EQ(make_session("{\"spell_check\": 1}"), nullptr);
  // Whitespace around the document is accepted.
  auto s = make_session("  {}  \n");
  ASSERT_NE(s, nullptr);
  const std::string json = qvl_config_json(s.get());
  // Checks the serialised defaults at the start and end of the document only.
  EXPECT_EQ(
      json.rfind("{\"input_method\":\"telex\",\"tone_style\":\"new\",\"spell_check\":true,", 0),
      0u);
  EXPECT_TRUE(
      json.ends_with(",\"smart_caps\":false,\"english_words\":false,\"unicode_form\":\"NFC\","
                     "\"schema_version\":1}"));
  EXPECT_STREQ(qvl_version(), QVL_VERSION_STRING);
}

TEST(Ffi, TypesWordsAndCountsInUtf16) {
  auto s = make_session();
  Field field;
  field.type_all(s.get(), keys_of("vieetj"));
  EXPECT_EQ(field.preedit(), "vi\xE1\xBB\x87t");
  // A tone key on a finished syllable answers with the whole new preedit, not a change.
  const QvlAction preedit = qvl_process_key(s.get(), "s", false, false, false);
  EXPECT_EQ(preedit.kind, QVL_ACTION_PREEDIT);
  EXPECT_EQ(text_of(preedit), "vi\xE1\xBA\xBFt");  // the new tone replaces the old
  // Four characters, all inside the BMP, so the cursor is four units.
  EXPECT_EQ(preedit.cursor_utf16, 4u);
  field.apply(preedit, "s");
  field.type(s.get(), " ");
  EXPECT_EQ(field.text(), "vi\xE1\xBA\xBFt ");
  // After the space commits the word, the display is empty.
  EXPECT_STREQ(qvl_display_text(s.get()), "");
  // Invalid UTF-8 in a key name is one U+FFFD key.
  EXPECT_EQ(qvl_process_key(s.get(), "\xFF", false, false, false).kind, QVL_ACTION_PASS);
}

// A word typed again shows what the session kept of it: the same preedits,
// each staying as it is until the next action with text.
TEST(Ffi, AWordTypedAgainShowsTheSamePreedits) {
  auto s = make_session();
  // Typed once to record the preedits, then typed again after a space so the session knows the
  // word.
  const std::vector<std::string> keys = keys_of("Nguwowif");
  std::vector<std::string> first;
  for (const auto& k : keys)
    first.push_back(text_of(qvl_process_key(s.get(), k.c_str(), false, false, false)));
  qvl_process_key(s.get(), " ", false, false, false);
  QvlAction last{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const QvlAction a = qvl_process_key(s.get(), keys[i].c_str(), false, false, false);
    ASSERT_EQ(a.kind, QVL_ACTION_PREEDIT);
    EXPECT_EQ(text_of(a), first[i]);
    EXPECT_EQ(a.cursor_utf16, qvl_unicode::char_count(first[i]));
    // A Pass and a cleared surrounding text between keys must not disturb the preedit text handed
    // out.
    EXPECT_EQ(qvl_process_key(s.get(), "Shift", false, false, false).kind, QVL_ACTION_PASS);
    qvl_set_surrounding_text(s.get(), nullptr);
    // The display matches each preedit that was handed out.
    EXPECT_STREQ(qvl_display_text(s.get()), first[i].c_str());
    EXPECT_EQ(text_of(a), first[i]);
    last = a;
  }
  qvl_reset(s.get());
  // The last preedit's text still reads the whole word after a reset.
  EXPECT_EQ(text_of(last), "Người");
}

// What the field holds once the words are ended is what was shown while
// typing them: doubled VNI digits, Backspace keeping case and tone style,
// Shift with the bracket keys. The same in both output modes.
TEST(Ffi, TheFieldGetsTheWordsAsShown) {
  struct Case {
    const char* config;
    // Each case is a configuration, the keys typed and the text expected in the field.
    const char* typed;  // ⌫ is Backspace
    const char* text;
  };
  const Case cases[] = {
      {R"({"input_method":"vni"})", "a66 o55 A44 ", "a6 o5 A4 "},
      {"{}", "VIEETJ⌫ VIEETS⌫ ", "VIEEJ VIEES "},
      {R"({"tone_style":"old"})", "turyn⌫ turyn⌫⌫ loanj⌫ ", "tủy tủ lọa "},
      {R"({"bracket_keys":true})", "{s }a [ ] ", "Ớ Ưa ơ ư "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys = keys_of(c.typed);
    for (auto& k : keys) {
      // The key list uses "⌫" for Backspace so each case fits on one line.
      if (k == "⌫") k = "Backspace";
    }
    // Each case runs in both output modes and must give the same field text.
    for (uint32_t mode : {QVL_OUTPUT_PREEDIT, QVL_OUTPUT_REPLACE}) {
      auto s = make_session(c.config, mode);
      Field field;
      field.type_all(s.get(), keys);
      EXPECT_EQ(field.text(), c.text) << c.typed << " mode " << mode;
    }
  }
}

TEST(Ffi, ReplaceCountsAstralCharactersTwice) {
  auto s = make_session(nullptr, QVL_OUTPUT_REPLACE);
  Field field;
  // A character past U+FFFF before the word. In replace mode every UTF-16 count must reckon it as
  // two units, or the field overruns or keeps stray text.
  field.sim.set_text("\xF0\x9F\x98\x80 ");  // 😀 and a space before the word
  field.type_all(s.get(), keys_of("vieetj"));
  EXPECT_EQ(field.text(), "\xF0\x9F\x98\x80 vi\xE1\xBB\x87t");
}

TEST(Ffi, ActionConversionCountsUtf16Units) {
  auto s = make_session();
  using qvl_engine::session::Action;
  const std::string smiley_a =
      "x\xF0\x9F\x98\x80"
      "a";
  // Deleting two characters of "x😀a" is 3 units: 2 for the astral character and 1 for "a".
  EXPECT_EQ(qvl_ffi::to_c_action(s.get(), Action::replace("y", 2, false), smiley_a).delete_utf16,
            3u);
  // A deletion longer than the known text is never reported smaller.
  EXPECT_EQ(qvl_ffi::to_c_action(s.get(), Action::replace("y", 5, false), "ab").delete_utf16, 5u);
  // The cursor at the end, inside, and past the end; a character past U+FFFF
  // before it or only after it.
  const std::string smiley = "\xF0\x9F\x98\x80";
  struct Preedit {
    std::string text;
    std::uint32_t cursor, units;
  };
  // Each entry gives a text, a character cursor and the expected UTF-16 cursor. The last text has
  // three characters before the cursor (BMP, astral, BMP), giving 1 + 2 + 1 = 4 units.
  const Preedit preedits[] = {{"a" + smiley, 2, 3},
                              {"a" + smiley + "bc", 2, 3},
                              {"a" + smiley + "bc", 1, 1},
                              {"ab" + smiley, 1, 1},
                              {"abc", 2, 2},
                              {"a" + smiley, 9, 3},
                              {"\xC6\xB0" + smiley + "\xE1\xBB\x87" + smiley, 3, 4}};
  for (const auto& [text, cursor, units] : preedits) {
    EXPECT_EQ(qvl_ffi::to_c_action(s.get(), Action::preedit(text, cursor), "").cursor_utf16, units)
        << text << " cursor " << cursor;
  }
  // A text containing U+0000 is handed out as "", for preedits and commits alike.
  EXPECT_STREQ(qvl_ffi::to_c_action(s.get(), Action::preedit(std::string("a\0b", 3), 3), "").text,
               "");
  EXPECT_STREQ(
      qvl_ffi::to_c_action(s.get(), Action::commit(std::string("a\0b", 3), false), "").text, "");
}

TEST(Ffi, SeveralWordMacroDeletesTheWholeAbbreviation) {
  auto s = make_session("{\"macros\":{\"ko biet\":\"kh\xC3\xB4ng bi\xE1\xBA\xBFt\"}}",
                        QVL_OUTPUT_REPLACE);
  ASSERT_NE(s, nullptr);
  Field field;
  // The open word is only "biet", but the macro's key spans both words.
  field.type_all(s.get(), keys_of("ko biet"));
  qvl_set_surrounding_text(s.get(), field.text().c_str());
  const QvlAction a = qvl_process_key(s.get(), " ", false, false, false);
  ASSERT_EQ(a.kind, QVL_ACTION_REPLACE);
  EXPECT_EQ(text_of(a), "kh\xC3\xB4ng bi\xE1\xBA\xBFt");
  // Seven units, the whole "ko biet". This is counted over the surrounding text, not the open
  // word.
  EXPECT_EQ(a.delete_utf16, 7u);
  EXPECT_TRUE(a.forward_key);
  field.apply(a, " ");
  EXPECT_EQ(field.text(), "kh\xC3\xB4ng bi\xE1\xBA\xBFt ");
  // And the planner accepts the deletion against the field.
  QvlPlan plan{};
  std::string before = "ko biet";
  // The planner is given the same text as before and surrounding text, with the cursor at unit 7.
  // It must accept the deletion in both units and characters.
  ASSERT_TRUE(qvl_plan_action(s.get(), &a, QVL_FIELD_NORMAL, before.c_str(), before.c_str(), 7, 7,
                              false, &plan));
  EXPECT_EQ(plan.kind, QVL_PLAN_REPLACE);
  EXPECT_EQ(plan.delete_utf16, 7u);
  EXPECT_EQ(plan.delete_chars, 7u);
}

TEST(Ffi, OffModeMacroAndMacroUndoDeleteWhatTheyReplace) {
  auto s = make_session(
      "{\"macro_in_off_mode\":true,\"macros\":{\"btw\":\"by the way\",\"ko\":\"kh\xC3\xB4ng\"}}",
      QVL_OUTPUT_REPLACE);
  ASSERT_NE(s, nullptr);
  Field field;
  field.type_all(s.get(), keys_of("ko "));
  EXPECT_EQ(field.text(), "kh\xC3\xB4ng ");
  // Backspace right after the expansion restores the abbreviation.
  field.type(s.get(), "Backspace");  // undo: the abbreviation comes back
  EXPECT_EQ(field.text(), "ko ");

  qvl_toggle_vietnamese(s.get());
  ASSERT_FALSE(qvl_is_enabled(s.get()));
  // With Vietnamese off, the macro still expands because macro_in_off_mode is set.
  field.type_all(s.get(), keys_of("btw "));
  EXPECT_EQ(field.text(), "ko by the way ");
}

TEST(Ffi, ResultSlotsLiveUntilTheirNextWrite) {
  auto s = make_session();
  qvl_process_key(s.get(), "a", false, false, false);
  // Pointer into the display slot, taken while "a" is open.
  const char* display = qvl_display_text(s.get());
  // Moving the cursor commits the open word.
  const QvlAction commit = qvl_process_key(s.get(), "Left", false, false, false);
  ASSERT_EQ(commit.kind, QVL_ACTION_COMMIT);
  ASSERT_STREQ(commit.text, "a");
  // A Pass leaves the action slot as it was.
  EXPECT_EQ(qvl_process_key(s.get(), "Left", false, false, false).kind, QVL_ACTION_PASS);
  EXPECT_STREQ(commit.text, "a");
  const char* json = qvl_config_json(s.get());
  const std::string json_copy = json;
  qvl_process_key(s.get(), "b", false, false, false);
  qvl_charset_encode(s.get(), "vni", "Vi\xE1\xBB\x87t");
  // Key and charset calls write other slots, so the configuration text is unchanged.
  EXPECT_EQ(std::string(json), json_copy);  // other slots were written
  // The display slot is written only by qvl_display_text, so it still holds the old display.
  EXPECT_STREQ(display, "a");               // still the old display
  // Charset names given in capitals work too.
  EXPECT_STREQ(qvl_charset_encode(s.get(), "VNI", "Vi\xE1\xBB\x87t"), "Vie\xC3\xA4t");
}

TEST(Ffi, ClampedEnumerationsAndPlanningArguments) {
  auto s = make_session();
  // Any mode other than 1 is taken as preedit.
  qvl_set_output_mode(s.get(), 2);  // anything but 1 is preedit
  EXPECT_EQ(qvl_process_key(s.get(), "a", false, false, false).kind, QVL_ACTION_PREEDIT);
  qvl_set_field_kind(s.get(), 9);  // as Normal
  EXPECT_EQ(qvl_process_key(s.get(), "b", false, false, false).kind, QVL_ACTION_PREEDIT);
  qvl_set_field_kind(s.get(), QVL_FIELD_PASSWORD);
  // Keys in a password field pass through uncomposed.
  EXPECT_EQ(qvl_process_key(s.get(), "c", false, false, false).kind, QVL_ACTION_PASS);

  QvlPlan out{};
  out.wait_ms = 77;
  QvlAction action{};
  action.kind = QVL_ACTION_COMMIT;
  action.text = "x";
  // Fallback 3 is out of range and rejected.
  EXPECT_FALSE(qvl_plan_action_with_fallback(s.get(), &action, 0, "", "", 0, 0, false, 3, &out));
  action.kind = 4;
  EXPECT_FALSE(qvl_plan_action(s.get(), &action, 0, "", "", 0, 0, false, &out));
  // The rejected calls left `out` exactly as it was.
  EXPECT_EQ(out.wait_ms, 77u);
  action.kind = QVL_ACTION_REPLACE;
  action.delete_utf16 = 1;
  action.text = "";
  ASSERT_TRUE(qvl_plan_action(s.get(), &action, 0, "a", "a", 1, 1, false, &out));
  EXPECT_EQ(out.kind, QVL_PLAN_REPLACE);
  // A plan that only deletes hands out NULL text.
  EXPECT_EQ(out.text, nullptr);  // deletion only
}

TEST(Ffi, OffsetHelpers) {
  EXPECT_EQ(qvl_char_to_byte_offset("a\xC3\xA9", 2), 3);
  EXPECT_EQ(qvl_char_to_byte_offset("a\xC3\xA9", 3), -1);
  // The astral character is two UTF-16 units.
  EXPECT_EQ(qvl_char_to_utf16_offset("\xF0\x9F\x98\x80"
                                     "a",
                                     1),
            2);
  // One unit ends inside the surrogate pair, which is not a position.
  EXPECT_EQ(qvl_utf16_to_byte_offset("\xF0\x9F\x98\x80"
                                     "a",
                                     1),
            -1);
  EXPECT_EQ(qvl_char_to_byte_offset("\xFF", 1), 3);  // one U+FFFD of three bytes
  EXPECT_TRUE(qvl_is_word_codepoint(0x1EA1));
  EXPECT_FALSE(qvl_is_word_codepoint(0x20));
  EXPECT_FALSE(qvl_is_word_codepoint(0xDC00));
}

TEST(Ffi, ConfigurationFamily) {
  auto s = make_session();
  auto other = make_session();
  // A new session's profile has every field at its default.
  EXPECT_STREQ(qvl_app_profile_json(s.get()),
               "{\"output_mode\":null,\"backspace_delay_ms\":0,\"delay_per_char_ms\":0,"
               "\"wait_ack\":false,\"edit_previous_word\":null,\"restore_after_space\":null,"
               "\"vietnamese\":null,\"input_method\":null,\"tone_style\":null,"
               "\"spell_check\":null,\"charset\":null}");
  qvl_focus_changed(s.get(), "firefox");
  EXPECT_EQ(qvl_profile_output_mode(s.get()), QVL_PROFILE_OUTPUT_PREEDIT);
  EXPECT_EQ(qvl_profile_backspace_delay_ms(s.get()), 4u);

  qvl_process_key(s.get(), "a", false, false, false);
  EXPECT_FALSE(qvl_set_config_json(s.get(), "not json"));
  // A rejected patch leaves the open word open.
  EXPECT_STREQ(qvl_display_text(s.get()), "a");  // still open
  QvlAction out{};
  // Turning spell checking off reloads the configuration, and the answer commits the open word.
  EXPECT_TRUE(qvl_apply_config_json(s.get(), "{\"spell_check\":false}", &out));
  EXPECT_EQ(out.kind, QVL_ACTION_COMMIT);
  EXPECT_EQ(text_of(out), "a");
  EXPECT_NE(std::string(qvl_config_json(s.get())).find("\"spell_check\":false"), std::string::npos);
  // Each session owns its configuration, so the other session is unaffected.
  EXPECT_NE(std::string(qvl_config_json(other.get())).find("\"spell_check\":true"),
            std::string::npos);

  EXPECT_EQ(qvl_config_version(s.get()), 0u);
  qvl_focus_changed(s.get(), "kitty");
  qvl_toggle_vietnamese(s.get());
  // Toggling Vietnamese made the engine save the configuration once.
  EXPECT_EQ(qvl_config_version(s.get()), 1u);
  EXPECT_TRUE(qvl_set_config_json(s.get(), "{}"));
  // A patch from the C side does not advance the counter.
  EXPECT_EQ(qvl_config_version(s.get()), 1u);

  EXPECT_EQ(qvl_config_check(s.get(), "{\"macros\":{}}"), nullptr);
  // A value of the wrong type is reported with an error text.
  EXPECT_NE(qvl_config_check(s.get(), "{\"spell_check\":1}"), nullptr);
}

TEST(Ffi, DictionaryFamilyCopiesOnWrite) {
  auto s = make_session();
  auto other = make_session();
  qvl_load_dictionary(s.get(), "Foo  BAR\nfoo", nullptr);
  // After the load, this session's English list holds only the loaded words.
  const auto& english = s->shared->dictionary->english();
  EXPECT_EQ(english.size(), 2u);
  EXPECT_TRUE(english.count("foo") && english.count("bar"));
  EXPECT_TRUE(other->shared->dictionary->is_english("email"));
  EXPECT_FALSE(s->shared->dictionary->is_english("email"));
  // Adding words copies the default list first, so "email" is still known here.
  qvl_add_dictionary_words(other.get(), "Kubernetes", false);
  EXPECT_TRUE(other->shared->dictionary->is_english("kubernetes"));
  EXPECT_TRUE(other->shared->dictionary->is_english("email"));
  qvl_add_dictionary_words(other.get(), "xin ch\xC3\xA0o", true);
  EXPECT_TRUE(other->shared->dictionary->is_vietnamese("ch\xC3\xA0o"));
  EXPECT_FALSE(other->shared->dictionary->is_english("xin"));
  // An empty string clears the list.
  qvl_load_dictionary(s.get(), "", nullptr);
  EXPECT_TRUE(s->shared->dictionary->english().empty());
  // The process-wide lists are untouched.
  auto fresh = make_session();
  EXPECT_TRUE(fresh->shared->dictionary->is_english("email"));
  EXPECT_FALSE(fresh->shared->dictionary->is_english("kubernetes"));
}

// The option reaches the session through the configuration, and the
// dictionary family's words take part in the decision.
TEST(Ffi, EnglishWordsComeBackAsTypedWhenAsked) {
  const auto typed = [](QvlSession* s, std::string_view keys) {
    Field field;
    field.type_all(s, keys_of(keys));
    // The flush ends the last word so it counts in the field text.
    field.flush(s);
    return field.text();
  };
  const std::string_view keys = "afar mass asus afar ";
  auto off = make_session();
  EXPECT_EQ(typed(off.get(), keys), "\u1EA9 mas \u00E1u \u1EA9 ");
  auto on = make_session("{\"english_words\":true}");
  // With the option on, the English words among them come back as typed.
  EXPECT_EQ(typed(on.get(), keys), "afar mass \u00E1u afar ");
  qvl_add_dictionary_words(on.get(), "Asus", false);
  qvl_add_dictionary_words(on.get(), "\u1EA8", true);
  // Words added to the dictionaries change how those same keys come back.
  EXPECT_EQ(typed(on.get(), keys), "\u1EA9 mass asus \u1EA9 ");
  // The option can be turned off again by a patch.
  EXPECT_TRUE(qvl_set_config_json(on.get(), "{\"english_words\":false}"));
  EXPECT_EQ(typed(on.get(), "mass "), "mas ");
}

TEST(Ffi, CharsetFamily) {
  auto s = make_session();
  EXPECT_STREQ(qvl_charset_decode(s.get(), "tcvn3", "Vi\xC3\x96t"), "Vi\xE1\xBB\x87t");
  const uint8_t bytes[] = {0x56, 0x69, 0xD6, 0x74};
  EXPECT_STREQ(qvl_charset_decode_bytes(s.get(), "tcvn3", bytes, 4), "Vi\xE1\xBB\x87t");
  // A length of 0 with non-NULL data decodes to "".
  EXPECT_STREQ(qvl_charset_decode_bytes(s.get(), "tcvn3", bytes, 0), "");
  const uint8_t with_zero[] = {0x41, 0x00};
  // Decoded text containing U+0000 is handed out as "".
  EXPECT_STREQ(qvl_charset_decode_bytes(s.get(), "tcvn3", with_zero, 2), "");
  size_t n = 99;
  const uint8_t* out = qvl_charset_encode_bytes(s.get(), "tcvn3", "Vi\xE1\xBB\x87t", &n);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(bytes, bytes + 4));
  // A charset that cannot encode to bytes gives NULL and leaves `n` and the earlier buffer as they
  // were.
  EXPECT_EQ(qvl_charset_encode_bytes(s.get(), "viqr", "Vi\xE1\xBB\x87t", &n), nullptr);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(out[2], 0xD6);  // the earlier bytes are still there
  // An empty text gives a non-NULL pointer and a length of 0.
  EXPECT_NE(qvl_charset_encode_bytes(s.get(), "tcvn3", "", &n), nullptr);
  EXPECT_EQ(n, 0u);

  const std::string list = qvl_charset_list();
  // The list is built once, so every call returns the same pointer.
  EXPECT_EQ(qvl_charset_list(), qvl_charset_list());
  // One line per charset.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 16);
  EXPECT_EQ(list.rfind("unicode\tUnicode (NFC)\nunicode_nfd\tUnicode t\xE1\xBB\x95 h\xE1\xBB\xA3p "
                       "(NFD)\ntcvn3\tTCVN3 (ABC)\n",
                       0),
            0u);
}

TEST(Ffi, InternalFailuresResetTheSessionAndStayInside) {
  auto s = make_session();
  qvl_process_key(s.get(), "a", false, false, false);
  ASSERT_STREQ(qvl_display_text(s.get()), "a");
  // Makes the next key call fail inside.
  qvl_ffi::testing::fail_next_call(s.get());
  const QvlAction a = qvl_process_key(s.get(), "b", false, false, false);
  // The failed call gives the neutral record.
  EXPECT_EQ(a.kind, QVL_ACTION_PASS);
  EXPECT_EQ(a.text, nullptr);
  // The reset after the failure dropped the open word.
  EXPECT_STREQ(qvl_display_text(s.get()), "");  // the open word was dropped

  qvl_ffi::testing::fail_next_call(s.get());
  // Other guarded calls fail the same way and give their neutral values.
  EXPECT_EQ(qvl_config_json(s.get()), nullptr);
  qvl_ffi::testing::fail_next_call(s.get());
  QvlPlan out{};
  QvlAction commit{};
  commit.kind = QVL_ACTION_COMMIT;
  EXPECT_FALSE(qvl_plan_action(s.get(), &commit, 0, "", "", 0, 0, false, &out));
  // The session goes on working.
  EXPECT_EQ(text_of(qvl_process_key(s.get(), "c", false, false, false)), "c");
}

TEST(Ffi, RandomTypingGivesTheSameTextInBothModes) {
  // A fixed seed keeps every run's keys the same.
  std::mt19937 rng(42);
  const std::vector<std::string> pool = {
      "a", "e", "o", "u", "i", "d", "w",         "s",         "f",      "r",
      "x", "j", "z", "n", "g", "h", "t",         "c",         "A",      "D",
      "W", "S", " ", " ", ",", ".", "Backspace", "Backspace", "Escape", "Enter"};
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) keys.push_back(pool[rng() % pool.size()]);
    // Macros are off so that both sessions compose each word the same way.
    auto preedit = make_session("{\"macro_enabled\":false}", QVL_OUTPUT_PREEDIT);
    auto replace = make_session("{\"macro_enabled\":false}", QVL_OUTPUT_REPLACE);
    Field a, b;
    std::string commits;
    for (const auto& k : keys) {
      // The preedit session also gets the field text before each key, like the replace session
      // through `Field::type`.
      qvl_set_surrounding_text(preedit.get(), a.text().c_str());
      const QvlAction action = qvl_process_key(preedit.get(), k.c_str(), false, false, false);
      if (action.kind == QVL_ACTION_COMMIT) commits += text_of(action);
      a.apply(action, k);
      b.type(replace.get(), k);
    }
    a.flush(preedit.get());
    b.flush(replace.get());
    // After the final flush, both fields must hold the same text.
    EXPECT_EQ(a.text(), b.text()) << "round " << round;
    // Neither mode may delete more than its field holds.
    EXPECT_FALSE(a.sim.overrun() || b.sim.overrun()) << "round " << round;
  }
}
