/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include <fcitx-config/rawconfig.h>
#include <fcitx/action.h>
#include <fcitx/addonmanager.h>
#include <fcitx/menu.h>
#include <fcitx/statusarea.h>
#include <fcitx/userinterfacemanager.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace quorvel_test {
namespace {

namespace fs = std::filesystem;
using fcitx::CapabilityFlag;

// A hand-written file with what the menu and the page never show.
constexpr const char* kHandWritten =
    "{\"app_profiles\": {\"myapp\": {\"output_mode\": \"preedit\", \"wait_ack\": true}},\n"
    " \"future_option\": [1, {\"nested\": \"kept\"}],\n"
    " \"input_method\": \"telex\"}\n";

// Tests the Quorvel settings through the status-area actions and the addon's config page. It
// checks the written JSON file, the reload log lines and the text typed afterwards. SettingsTest
// queues helper steps: choose activates a named action, and typeAndExpect types, waits for the
// context to settle and compares its text. UnwritableTest, parameterised over UnwritableCase,
// prepares in beforeInstance a file or directory that cannot be written and checks that a change
// still applies in memory. readAll returns a file's bytes, or an empty string if the file cannot
// be opened.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsTest : public InstanceTest {
 protected:
  fcitx::Action* action(const std::string& name) {
    // Returns null for an unknown name. choose asserts against that inside its step.
    return instance().userInterfaceManager().lookupAction(name);
  }
  void choose(RecordingContext* ic, const std::string& name) {
    // Activation runs as a step, so it stays in order with the typing queued around it.
    step([this, ic, name]() {
      auto* item = action(name);
      ASSERT_NE(item, nullptr) << name;
      item->activate(ic);
    });
  }
  void typeAndExpect(RecordingContext* ic, const std::string& keys, const std::string& text) {
    step([ic, keys]() { ic->type(keys); });
    waitIdle(ic);
    step([ic, text]() { EXPECT_EQ(ic->text(), text); });
  }
  fcitx::AddonInstance* engine() { return instance().addonManager().addon("quorvel"); }
};

TEST_F(SettingsTest, ActionsAreRegisteredAndShownInTheStatusArea) {
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  step([this, ic]() {
    const auto shown = ic->statusArea().actions(fcitx::StatusGroup::InputMethod);
    for (const char* name : {"quorvel-toggle", "quorvel-input-method", "quorvel-options"}) {
      auto* found = action(name);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->name(), name);
      EXPECT_NE(std::find(shown.begin(), shown.end(), found), shown.end()) << name;
    }
    // Every item of the menus can be found by name too, and one method is checked.
    auto* methods = action("quorvel-input-method")->menu();
    ASSERT_NE(methods, nullptr);
    std::vector<std::string> checked;
    for (auto* item : methods->actions()) {
      EXPECT_EQ(action(item->name()), item);
      EXPECT_TRUE(item->isCheckable());
      if (item->isChecked(ic)) {
        checked.push_back(item->name());
      }
    }
    // No config file was written beforehand, so four methods are listed and only telex is checked.
    EXPECT_EQ(methods->actions().size(), 4u);
    EXPECT_EQ(checked, std::vector<std::string>{"quorvel-method-telex"});
    auto* options = action("quorvel-options")->menu();
    ASSERT_NE(options, nullptr);
    for (auto* item : options->actions()) {
      EXPECT_EQ(action(item->name()), item);
    }
    EXPECT_TRUE(action("quorvel-spell-check")->isChecked(ic));
    EXPECT_FALSE(action("quorvel-old-tone-style")->isChecked(ic));
  });
  run();
}

TEST_F(SettingsTest, MenuChoiceTakesEffectAtTheNextWordAndKeepsTheRestOfTheFile) {
  writeFile("config.json", kHandWritten);
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  // Counted before the test acts, so only reloads during the test can change it.
  const size_t reloads = logCount("quorvel: config reloaded");
  // Chosen in the middle of a word: that word stays Telex.
  step([ic]() { ic->type("tie"); });
  choose(ic, "quorvel-method-vni");
  // The first word finishes in Telex ("tie" + "ens" gives "tiến"). The next uses VNI digits
  // ("vie65t" gives "việt").
  typeAndExpect(ic, "ens vie65t ", "tiến việt ");
  step([this, ic, reloads]() {
    EXPECT_TRUE(action("quorvel-method-vni")->isChecked(ic));
    EXPECT_FALSE(action("quorvel-method-telex")->isChecked(ic));
    EXPECT_EQ(action("quorvel-input-method")->shortText(ic), "VNI");
    // The file must keep the hand-written app_profiles and future_option as they were and hold
    // exactly three keys, with only input_method changed.
    const std::string text = readAll(configPath());
    const auto written = nlohmann::json::parse(text);
    const auto before = nlohmann::json::parse(kHandWritten);
    EXPECT_EQ(written["input_method"], "vni");
    EXPECT_EQ(written["app_profiles"], before["app_profiles"]);
    EXPECT_EQ(written["future_option"], before["future_option"]);
    EXPECT_EQ(written.size(), 3u);
    // Pretty-printed, known keys in the record's order, others after them.
    EXPECT_LT(text.find("\n  \"input_method\": \"vni\""), text.find("\"app_profiles\""));
    EXPECT_LT(text.find("\"app_profiles\""), text.find("\"future_option\""));
    // The store's own write is no outside change to reload.
    EXPECT_EQ(logCount("quorvel: config reloaded"), reloads);
  });
  // Gives the engine 600 ms before typing and counting again, so a delayed reload caused by its
  // own write would show in the count.
  waitMs(600);
  typeAndExpect(ic, "a ", "tiến việt a ");
  step([this, reloads]() { EXPECT_EQ(logCount("quorvel: config reloaded"), reloads); });
  run();
}

TEST_F(SettingsTest, SwitchesWriteANewPrivateFile) {
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  // Each choice toggles a switch: old tone style on, spell check off, English words on. With no
  // file before, the new file holds only these three keys.
  choose(ic, "quorvel-old-tone-style");
  choose(ic, "quorvel-spell-check");
  choose(ic, "quorvel-english-words");
  step([this, ic]() {
    EXPECT_TRUE(action("quorvel-old-tone-style")->isChecked(ic));
    EXPECT_FALSE(action("quorvel-spell-check")->isChecked(ic));
    EXPECT_TRUE(action("quorvel-english-words")->isChecked(ic));
    struct stat st {};
    ASSERT_EQ(::stat(configPath().c_str(), &st), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(
        nlohmann::json::parse(readAll(configPath())),
        (nlohmann::json{{"tone_style", "old"}, {"spell_check", false}, {"english_words", true}}));
  });
  // The typing shows the switches took effect: "hoaf" becomes "hòa" and "these" is left as typed.
  typeAndExpect(ic, "hoaf these ", "hòa these ");
  run();
}

TEST_F(SettingsTest, PageShowsTheFileAndWritesOnlyWhatChanged) {
  // The unknown key x must survive the round trip through the page.
  writeFile("config.json",
            "{\"input_method\": \"viqr\", \"spell_check\": false,"
            " \"macros\": {\"vn\": \"Việt Nam\"}, \"excluded_apps\": [\"Steam\"], \"x\": 1}");
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  step([this]() {
    const auto* page = engine()->getConfig();
    ASSERT_NE(page, nullptr);
    fcitx::RawConfig raw;
    page->save(raw);
    // valueByPath returns null when a path is absent, hence the guard here. The other lookups are
    // dereferenced directly.
    EXPECT_EQ(raw.valueByPath("InputMethod") ? *raw.valueByPath("InputMethod") : "", "VIQR");
    EXPECT_EQ(*raw.valueByPath("SpellCheck"), "False");
    EXPECT_EQ(*raw.valueByPath("Macros/0/Abbreviation"), "vn");
    EXPECT_EQ(*raw.valueByPath("Macros/0/Expansion"), "Việt Nam");
    EXPECT_EQ(*raw.valueByPath("ExcludedApps/0"), "Steam");

    // What the page sends back unchanged leaves the file as it is.
    const std::string original = readAll(configPath());
    // Sending the page back unchanged must leave the file byte for byte the same, formatting
    // included.
    engine()->setConfig(raw);
    EXPECT_EQ(readAll(configPath()), original);

    // Macros/1 adds a second macro. The file gains it in the macros object, and x is kept.
    raw.setValueByPath("InputMethod", "VNI");
    raw.setValueByPath("Macros/1/Abbreviation", "hn");
    raw.setValueByPath("Macros/1/Expansion", "Hà Nội");
    engine()->setConfig(raw);
    const auto written = nlohmann::json::parse(readAll(configPath()));
    EXPECT_EQ(written, (nlohmann::json{{"input_method", "vni"},
                                       {"spell_check", false},
                                       {"macros", {{"vn", "Việt Nam"}, {"hn", "Hà Nội"}}},
                                       {"excluded_apps", {"Steam"}},
                                       {"x", 1}}));
  });
  // The new macro expands at once, alongside the VNI change.
  typeAndExpect(ic, "hn vie65t ", "Hà Nội việt ");
  run();
}

// A change that cannot reach the file still holds in memory, also after the
// input context is activated again (which re-reads the file).
struct UnwritableCase {
  // Also becomes the suffix of the test's name.
  const char* name;
  const char* content;  // of the file before the change; nullptr: no file
  bool blockDirectory;  // the file's directory cannot be written
  // Must appear in the log exactly once.
  const char* logLine;
};

class UnwritableTest : public SettingsTest, public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  // Runs before the instance starts, so the engine finds the prepared file or path at startup.
  void beforeInstance() override {
    const auto& c = GetParam();
    target_ = configPath();
    if (c.blockDirectory) {
      // As root a directory's mode does not stop writes: a regular file where
      // the directory should be does.
      if (::geteuid() == 0) {
        writeFile("blocker", "");
        // The path lies under a regular file, so neither its directory nor the file can be
        // created.
        target_ = dir_ / "blocker" / "config.json";
        setenv("QUORVEL_CONFIG", target_.c_str(), 1);
      } else {
        fs::create_directories(dir_ / "ro");
        target_ = dir_ / "ro" / "config.json";
        setenv("QUORVEL_CONFIG", target_.c_str(), 1);
      }
    }
    // The file is written before the directory is made read-only.
    if (c.content) {
      std::ofstream(target_, std::ios::binary) << c.content;
    }
    if (c.blockDirectory && ::geteuid() != 0) {
      // Only owner read and execute remain, so no file in ro can be created or replaced.
      fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    }
  }
  void TearDown() override {
    std::error_code ec;
    // Restores write access so the base TearDown can remove the directory. The error_code overload
    // keeps this quiet when ro does not exist.
    fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
    SettingsTest::TearDown();
  }
  fs::path target_;
};

TEST_P(UnwritableTest, ChangeHoldsInMemoryAndTheFileIsLeftAlone) {
  const auto& c = GetParam();
  // Read before the instance changes anything.
  const std::string before = c.content ? readAll(target_) : "";
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  choose(ic, "quorvel-method-vni");
  typeAndExpect(ic, "vie65t ", "việt ");
  step([ic]() {
    // Activating the context again re-reads the file, and VNI must still apply afterwards.
    ic->focusOut();
    ic->focusIn();
  });
  typeAndExpect(ic, "Vie65t ", "việt Việt ");
  step([this, &c, before]() {
    EXPECT_EQ(fs::exists(target_), c.content != nullptr);
    if (c.content) {
      EXPECT_EQ(readAll(target_), before);
    }
    // Exactly once, so activating the context again must not repeat the line.
    EXPECT_EQ(logCount(c.logLine), 1u) << log();
    EXPECT_TRUE(action("quorvel-method-vni")->isChecked(nullptr));
  });
  run();
}

// Each case's name becomes its test-name suffix, as in
// Files/UnwritableTest.ChangeHoldsInMemoryAndTheFileIsLeftAlone/DuplicateKey.
INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableTest,
    ::testing::Values(
        UnwritableCase{"Unparsable", "{\"input_method\": \"telex\",, oops\n", false,
                       "quorvel: config file left alone"},
        UnwritableCase{"DuplicateKey", "{\"spell_check\": true, \"spell_check\": false}", false,
                       "quorvel: config file left alone"},
        UnwritableCase{"ReadOnlyDirectory", nullptr, true, "quorvel: cannot write config"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorvel_test
