// Focus, cursor, field-kind, output-mode, on/off and reload events; reopening
// the word before the cursor and restoring a word after its terminator.
#include <gtest/gtest.h>

#include "session_fixture.hpp"

namespace {

using namespace quorvel_test;
using qvl_engine::ports::AppProfile;
using qvl_engine::ports::OutputMode;
using qvl_engine::session::FieldKind;

// Switches reopening off in the global configuration only, with no profile involved.
void no_edit_previous(World& w) { w.config.edit_previous_word = false; }
// The profile is stored under "myapp" while the application reports "MyApp". The scenario expects
// no reopening, which it would only get if the profile is found despite the capital letters, since
// the global option stays on.
void profile_no_edit_previous(World& w) {
  AppProfile p;
  p.edit_previous_word = false;
  w.config.app_profiles["myapp"] = p;
  w.app = "MyApp";
}
// The profile asks for reopening but the global option is off, and the scenario expects no
// reopening: a profile can narrow this option but not widen it.
void profile_edit_previous_on(World& w) {
  AppProfile p;
  p.edit_previous_word = true;
  w.config.app_profiles["myapp"] = p;
  w.config.edit_previous_word = false;
  w.app = "myapp";
}
void no_restore(World& w) { w.config.restore_after_space = false; }
// Here the opposite holds: with the global option off, a profile that sets restore_after_space
// does turn restoring on for that application.
void profile_restore_on(World& w) {
  AppProfile p;
  p.restore_after_space = true;
  w.config.app_profiles["myapp"] = p;
  w.config.restore_after_space = false;
  w.app = "myapp";
}
// The precomposed text "ma" lies before the cursor from the start, so the very first key of each
// scenario using this may reopen it.
void nfc_text(World& w) { w.surrounding = "ma"; }
void vni(World& w) { w.config.input_method = "vni"; }

// Worked example for the first row: with "ma" before the cursor, "s" reopens the word and gives
// rep("á", 1), deleting the "a" and writing "á". The next key "n" only adds text, rep("n", 0).
// "!surr=" steps change the text before the cursor after the session exists, so the session reads
// it at the next key. In "restore after space", Backspace passes and removes the space in the
// field, then "s" gives rep("ết", 2), rewriting the two characters "ệt". "restore only once" shows
// the second Backspace deleting the restored "a" and the third passing again.
const Scenario CONTEXT_SCENARIOS[] = {
    {"reopen the word before the cursor",
     nfc_text,
     false,
     {{"s", rep("á", 1)}, {"n", rep("n", 0)}, {" ", rep(" ", 0)}}},
    {"reopen in replace mode", nfc_text, true, {{"s", rep("á", 1)}, {"n", pass()}, {" ", pass()}}},
    {"reopened word, Backspace edits in place",
     nfc_text,
     false,
     {{"s", rep("á", 1)}, {"Backspace", rep("", 1)}}},
    {"no reopen when switched off",
     no_edit_previous,
     false,
     {{"!surr=ma", pass()}, {"s", pre("s")}}},
    {"a profile switches reopening off",
     profile_no_edit_previous,
     false,
     {{"!surr=ma", pass()}, {"s", pre("s")}}},
    {"a profile cannot switch reopening on",
     profile_edit_previous_on,
     false,
     {{"!surr=ma", pass()}, {"s", pre("s")}}},
    {"no reopen after a cursor move", nfc_text, false, {{"!cursor", pass()}, {"s", pre("s")}}},
    {"no surrounding text", nullptr, false, {{"s", pre("s")}}},
    {"a space before the cursor", nullptr, false, {{"!surr=ma ", pass()}, {"s", pre("s")}}},
    {"a digit before the cursor", nullptr, false, {{"!surr=ma1", pass()}, {"s", pre("s")}}},
    {"text in NFD is not reopened",
     nullptr,
     false,
     {{"!surr=ma\xCC\x81", pass()}, {"n", pre("n")}}},
    {"thirteen letters are not reopened",
     nullptr,
     false,
     {{"!surr=abcdefghijklm", pass()}, {"s", pre("s")}}},
    {"twelve letters are",
     nullptr,
     false,
     {{"!surr=xin abcdefghijkl", pass()}, {"m", rep("m", 0)}}},
    {"a word that cannot be typed back", nullptr, false, {{"!surr=dd", pass()}, {"a", pre("a")}}},
    {"a reopened word given back keeps its text and grows by the keys",
     nullptr,
     false,
     {{"!surr=việt", pass()}, {"q", rep("q", 0)}, {"z", rep("z", 0)}, {" ", rep(" ", 0)}}},
    {"restore after space, preedit",
     nullptr,
     false,
     {{"v", pre("v")},
      {"i", pre("vi")},
      {"e", pre("vie")},
      {"e", pre("viê")},
      {"t", pre("viêt")},
      {"j", pre("việt")},
      {" ", com("việt ")},
      {"Backspace", pass()},
      {"s", rep("ết", 2)},
      {" ", rep(" ", 0)}}},
    {"restore after space, replace mode",
     nullptr,
     true,
     {{"v", pass()},
      {"i", pass()},
      {"e", pass()},
      {"e", rep("ê", 1)},
      {"t", pass()},
      {"j", rep("ệt", 2)},
      {" ", pass()},
      {"Backspace", pass()},
      {"s", rep("ết", 2)}}},
    {"restore after space keeps a doubled vni digit written once",
     vni,
     false,
     {{"a", pre("a")},
      {"6", pre("â")},
      {"6", pre("a6")},
      {" ", com("a6 ")},
      {"Backspace", pass()},
      {"n", rep("n", 0)},
      {" ", rep(" ", 0)}}},
    {"restore after space switched off",
     no_restore,
     false,
     {{"a", pre("a")}, {" ", com("a ")}, {"Backspace", pass()}, {"s", pre("s")}}},
    {"a profile switches restore on",
     profile_restore_on,
     false,
     {{"a", pre("a")}, {" ", com("a ")}, {"Backspace", pass()}, {"s", rep("á", 1)}}},
    {"restore only once",
     nullptr,
     false,
     {{"a", pre("a")},
      {" ", com("a ")},
      {"Backspace", pass()},
      {"Backspace", rep("", 1)},
      {"Backspace", pass()},
      {"s", pre("s")}}},
    {"a navigation key forgets the last word",
     nullptr,
     false,
     {{"a", pre("a")}, {" ", com("a ")}, {"Left", pass()}, {"Backspace", pass()}, {"s", pre("s")}}},
    {"flush forgets the last word",
     nullptr,
     false,
     {{"a", pre("a")},
      {" ", com("a ")},
      {"!flush", pass()},
      {"Backspace", pass()},
      {"s", pre("s")}}},
};

// Each row of CONTEXT_SCENARIOS runs as its own parameterized test, in a fresh World and session.
class ContextScenarios : public ::testing::TestWithParam<Scenario> {};
TEST_P(ContextScenarios, ActionPerStep) { QVL_RUN_SCENARIO(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Session, ContextScenarios, ::testing::ValuesIn(CONTEXT_SCENARIOS));

class ContextTest : public ::testing::Test {
 protected:
  // Shared with the ports of every session that start() builds, so edits to it between calls are
  // seen by the session.
  std::shared_ptr<World> world = std::make_shared<World>();
  std::unique_ptr<ImeSession> session;

  // Builds a new session over the current World; calling it again discards the old session and its
  // open word.
  void start(bool replace_mode = false) { session = make_session(world, replace_mode); }
  // Sends one key per character and ignores the actions, for steps whose results the test does not
  // check.
  void type(std::string_view keys) {
    for (const std::string& k : chars_of(keys)) session->process_key(key_event(k));
  }
};

// Each context event must first close the open word: in preedit mode "mas" comes back committed as
// "má" and nothing stays on display, while in replace mode the text is already in the field, so
// the event only passes.
TEST_F(ContextTest, EveryEventFlushesFirst) {
  using Event = Action (*)(ImeSession&);
  const std::pair<const char*, Event> events[] = {
      {"focus", [](ImeSession& s) { return s.focus_changed("other"); }},
      {"cursor", [](ImeSession& s) { return s.cursor_moved(); }},
      {"field", [](ImeSession& s) { return s.set_field_kind(FieldKind::Terminal); }},
      {"mode", [](ImeSession& s) { return s.set_output_mode(OutputMode::Preedit); }},
      {"toggle", [](ImeSession& s) { return s.toggle_vietnamese(); }},
      {"reload", [](ImeSession& s) { return s.reload_config(); }},
  };
  for (const auto& [name, event] : events) {
    // A new session per event and per mode, so no state from the previous event leaks into the
    // next check.
    start();
    type("mas");
    EXPECT_EQ(event(*session), com("má")) << name;
    EXPECT_EQ(session->display(), "") << name;
    start(true);
    type("mas");
    EXPECT_EQ(event(*session), pass()) << name;
  }
}

// Checks the precedence used at focus: excluded_apps beats app_modes, app_modes beats a profile,
// and a profile beats default_vietnamese. Without an application only the default applies.
TEST_F(ContextTest, OnOffRuleAtFocus) {
  struct Case {
    const char* name;
    void (*setup)(Config&);
    std::optional<std::string> app;
    bool vietnamese;
  };
  const Case cases[] = {
      {"default", [](Config&) {}, "gedit", true},
      {"default off", [](Config& c) { c.default_vietnamese = false; }, "gedit", false},
      {"no app", [](Config& c) { c.default_vietnamese = false; }, std::nullopt, false},
      {"excluded wins over app_modes",
       [](Config& c) {
         // The excluded entry is spelled "Code" and app_modes says on, yet the application "code"
         // ends up off.
         c.excluded_apps = {"Code"};
         c.app_modes["code"] = true;
       },
       "code", false},
      {"excluded entries are normalised", [](Config& c) { c.excluded_apps = {"Minecraft.exe"}; },
       "minecraft", false},
      {"app_modes wins over the profile",
       [](Config& c) {
         AppProfile p;
         p.vietnamese = false;
         c.app_profiles["gedit"] = p;
         c.app_modes["gedit"] = true;
       },
       "gedit", true},
      {"app_modes keys are not normalised", [](Config& c) { c.app_modes["Kitty"] = false; },
       "kitty", true},
      {"profile wins over the default",
       [](Config& c) {
         AppProfile p;
         p.vietnamese = true;
         c.app_profiles["gedit"] = p;
         c.default_vietnamese = false;
       },
       "org.gnome.gedit", true},
  };
  for (const Case& c : cases) {
    // A fresh World per case, because setup mutates the configuration the session loads.
    world = std::make_shared<World>();
    c.setup(world->config);
    start();
    session->focus_changed(c.app ? std::optional<std::string_view>(*c.app) : std::nullopt);
    EXPECT_EQ(session->vietnamese(), c.vietnamese) << c.name;
    // The same rule runs when the session is created.
    world->app = c.app;
    start();
    EXPECT_EQ(session->vietnamese(), c.vietnamese) << c.name << " (new)";
  }
}

// The profile's input method takes effect after focus: "a6" composes as VNI. Losing the
// application brings back the default profile.
TEST_F(ContextTest, FocusResolvesTheProfile) {
  AppProfile p;
  p.input_method = "vni";
  world->config.app_profiles["myapp"] = p;
  start();
  session->focus_changed("MyApp");
  EXPECT_EQ(session->profile(), p);
  type("a6");
  EXPECT_EQ(session->display(), "â");
  session->focus_changed(std::nullopt);
  EXPECT_EQ(session->profile(), AppProfile());
}

// The first toggle saves once and stores the choice under the lower-case name "kitty". Switching
// to gedit falls back to the default (off) and returning to kitty restores it. Two more toggles
// save twice more and end where they started, for 3 saves in all.
TEST_F(ContextTest, ToggleRemembersPerApplication) {
  world->app = "Kitty";
  world->config.default_vietnamese = false;
  start();
  EXPECT_FALSE(session->vietnamese());
  session->toggle_vietnamese();
  EXPECT_TRUE(session->vietnamese());
  EXPECT_EQ(world->saves, 1);
  EXPECT_EQ(world->config.app_modes.at("kitty"), true);
  session->focus_changed("gedit");
  EXPECT_FALSE(session->vietnamese());
  session->focus_changed("kitty");
  EXPECT_TRUE(session->vietnamese());
  session->toggle_vietnamese();
  session->toggle_vietnamese();
  EXPECT_TRUE(session->vietnamese());
  EXPECT_EQ(world->saves, 3);
  EXPECT_EQ(session->config().app_modes.at("kitty"), true);
}

// Without an application the toggle flips only the session's own state: no save, no app_modes
// entry, and with Vietnamese now off "a" passes.
TEST_F(ContextTest, ToggleWithoutApplicationSavesNothing) {
  start();
  session->toggle_vietnamese();
  EXPECT_FALSE(session->vietnamese());
  EXPECT_EQ(world->saves, 0);
  EXPECT_TRUE(session->config().app_modes.empty());
  EXPECT_EQ(session->process_key(key_event("a")), pass());
}

TEST_F(ContextTest, ReloadTakesTheStoredConfiguration) {
  start();
  // Changed after the session loaded its configuration, so only reload_config, which loads it
  // again through the port, can pick it up.
  world->config.input_method = "vni";
  EXPECT_EQ(session->reload_config(), pass());
  type("a6");
  EXPECT_EQ(session->display(), "â");
}

// Replace mode passes plain letters, while preedit shows them. A password field drops the open
// word and passes keys until the field kind is normal again.
TEST_F(ContextTest, OutputModeAndFieldKind) {
  start();
  session->set_output_mode(OutputMode::Replace);
  EXPECT_TRUE(session->replace_mode());
  EXPECT_EQ(session->process_key(key_event("a")), pass());
  session->set_output_mode(OutputMode::Preedit);
  EXPECT_EQ(session->process_key(key_event("a")), pre("a"));
  session->set_field_kind(FieldKind::Password);
  EXPECT_EQ(session->display(), "");
  EXPECT_EQ(session->process_key(key_event("a")), pass());
  session->set_field_kind(FieldKind::Normal);
  EXPECT_EQ(session->process_key(key_event("a")), pre("a"));
}

// In a URL field "w" stays "w" despite w_as_u, tones still compose ("as" shows "á"), and the macro
// "ko" is not expanded, so "ko " is committed as typed. flush_composition closes each word before
// the next is typed.
TEST_F(ContextTest, UrlFieldComposesWithoutMacrosOrWasU) {
  world->config.w_as_u = true;
  world->config.macros = {{"ko", "không"}};
  start();
  session->set_field_kind(FieldKind::Url);
  type("w");
  EXPECT_EQ(session->display(), "w");
  session->flush_composition();
  type("as");
  EXPECT_EQ(session->display(), "á");
  session->flush_composition();
  type("ko");
  EXPECT_EQ(session->process_key(key_event(" ")), com("ko "));
}

// After one cursor move, setting the same "ma" before the cursor again still does not reopen it:
// "s" starts a new preedit word.
TEST_F(ContextTest, CursorMoveStopsReopeningForGood) {
  world->surrounding = "ma";
  start();
  session->cursor_moved();
  type("s ");
  world->surrounding = "ma";
  EXPECT_EQ(session->process_key(key_event("s")), pre("s"));
}

}  // namespace
