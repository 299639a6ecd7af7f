/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include <fcitx/action.h>
#include <fcitx/statusarea.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace quorvel_test {
namespace {

using fcitx::CapabilityFlag;
using fcitx::CapabilityFlags;
using fcitx::Key;
using fcitx::KeyState;
using fcitx::KeyStates;

constexpr const char* kReplaceProfile =
    "{\"app_profiles\":{\"recorder\":{\"output_mode\":\"replace\"}}}";

class FlowTest : public InstanceTest {
 protected:
  // Each key waits for the previous one to be fully carried out.
  void typeIdle(RecordingContext* ic, const std::string& keys) {
    for (const auto& key : RecordingContext::keysOf(keys)) {
      step([ic, key]() { ic->press(key); });
      waitIdle(ic);
    }
  }
  // A typist's pace: a key every ms milliseconds.
  void typeEvery(RecordingContext* ic, const std::string& keys, int ms) {
    for (const auto& key : RecordingContext::keysOf(keys)) {
      step([ic, key]() { ic->press(key); });
      waitMs(ms);
    }
  }
  // All keys at once: faster than any replacement wait.
  void typeBurst(RecordingContext* ic, const std::string& keys) {
    step([ic, keys]() { ic->type(keys); });
  }
  void expectText(RecordingContext* ic, const std::string& text) {
    waitIdle(ic);
    step([ic, text]() { EXPECT_EQ(ic->text(), text); });
  }
  RecordingContext* replaceContext() {
    writeFile("config.json", kReplaceProfile);
    return makeContext("recorder", CapabilityFlag::SurroundingText);
  }
};

TEST_F(FlowTest, KeyNamesReachTheEngine) {
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  step([ic]() {
    ic->press(Key(FcitxKey_a, KeyState::Shift));
    ic->type("s ");
    // A keysym that is not a lower-case ASCII letter keeps its text.
    ic->press(Key(FcitxKey_eacute, KeyState::Shift));
    ic->type(" ");
    EXPECT_EQ(ic->text(), "Á é ");
    fcitx::KeyEvent control(ic, Key(FcitxKey_Control_L), false);
    EXPECT_FALSE(ic->keyEvent(control)) << "modifier keys are not for the engine";
    fcitx::KeyEvent release(ic, Key(FcitxKey_a), true);
    EXPECT_FALSE(ic->keyEvent(release));
  });
  run();
}

fcitx::Action* statusAction(fcitx::InputContext* ic) {
  for (auto* action : ic->statusArea().actions(fcitx::StatusGroup::InputMethod)) {
    if (action->icon(ic) == "quorvel") {
      return action;
    }
  }
  return nullptr;
}

TEST_F(FlowTest, AltCommaTogglesAndOtherChordsDoNot) {
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  int updates = 0;
  fcitx::ScopedConnection counter;
  step([&]() {
    auto* action = statusAction(ic);
    ASSERT_NE(action, nullptr);
    counter = action->connect<fcitx::Action::Update>([&](fcitx::InputContext*) { ++updates; });
    ic->type("as ");
    EXPECT_EQ(updates, 0) << "an unchanged label is not redrawn";

    fcitx::KeyEvent toggle(ic, Key(FcitxKey_comma, KeyState::Alt), false);
    EXPECT_TRUE(ic->keyEvent(toggle));
    EXPECT_EQ(action->shortText(ic), "Anh");
    EXPECT_FALSE(action->isChecked(ic));
    EXPECT_EQ(updates, 1);
    ic->type("as ");
    EXPECT_EQ(updates, 1);

    for (auto states :
         {KeyStates{KeyState::Alt, KeyState::Shift}, KeyStates{KeyState::Alt, KeyState::Ctrl}}) {
      fcitx::KeyEvent chord(ic, Key(FcitxKey_comma, states), false);
      ic->keyEvent(chord);
      EXPECT_EQ(action->shortText(ic), "Anh");
    }
    action->activate(ic);
    EXPECT_EQ(action->shortText(ic), "Việt");
    EXPECT_TRUE(action->isChecked(ic));
    // The chords went to the application: typing right after them waits.
    ic->type("as ");
  });
  expectText(ic, "á as á ");
  run();
}

struct FieldCase {
  const char* name;
  CapabilityFlags flags;
  const char* typed;
};

TEST_F(FlowTest, CapabilityFlagsChooseTheFieldKind) {
  const FieldCase cases[] = {
      {"normal", CapabilityFlag::NoFlag, "việt "},
      {"password", CapabilityFlag::Password, "vieejt "},
      {"disable", CapabilityFlag::Disable, "vieejt "},
      {"sensitive", CapabilityFlag::Sensitive, "vieejt "},
      {"url even if sensitive", CapabilityFlags{CapabilityFlag::Url, CapabilityFlag::Sensitive},
       "việt "},
      {"email", CapabilityFlag::Email, "vieejt "},
      {"digit", CapabilityFlag::Digit, "vieejt "},
      {"dialable", CapabilityFlag::Dialable, "vieejt "},
      {"number", CapabilityFlag::Number, "vieejt "},
      {"terminal", CapabilityFlag::Terminal, "việt "},
  };
  for (const auto& c : cases) {
    auto* ic = makeContext(c.name, c.flags | CapabilityFlag::SurroundingText);
    typeIdle(ic, "vieejt ");
    step([ic, c]() { EXPECT_EQ(ic->text(), c.typed) << c.name; });
  }
  run();
  EXPECT_EQ(logCount("quorvel: field kind 0 -> 1 password=0 sensitive=1 url=0 email=0 number=0 "
                     "terminal=0"),
            1u)
      << log();
}

// A password field is left to the keyboard by Fcitx itself; a field that
// turns sensitive is noticed at the next key, and the word typed so far
// stays out of it.
TEST_F(FlowTest, FieldTurningSensitiveDropsTheComposition) {
  auto* ic = makeContext("recorder", CapabilityFlag::Preedit);
  step([ic]() {
    ic->type("vieej");
    EXPECT_EQ(ic->preedit(), "việ");
    ic->setCapabilityFlags(CapabilityFlags{CapabilityFlag::Preedit, CapabilityFlag::Sensitive});
    ic->type("t ");
    EXPECT_EQ(ic->commits(), "") << "nothing of the word reaches the field";
    EXPECT_EQ(ic->text(), "t ");
    EXPECT_EQ(ic->preedit(), "");
  });
  run();
  EXPECT_EQ(logCount("quorvel: field became disabled, composition dropped"), 1u);
}

TEST_F(FlowTest, PreeditInlineOrInThePanel) {
  auto* inline_ = makeContext("recorder", CapabilityFlag::Preedit);
  auto* panel = makeContext("recorder", CapabilityFlags{});
  step([&]() {
    activate(inline_);
    inline_->type("vieej");
    EXPECT_EQ(inline_->preedit(), "việ");
    EXPECT_EQ(inline_->preeditCursor(), 5) << "caret after the three letters, in bytes";
    EXPECT_TRUE(inline_->preeditUnderlined());
    EXPECT_EQ(inline_->text(), "");
    activate(panel);
    panel->type("vieej");
    EXPECT_EQ(panel->preedit(), "");
    EXPECT_EQ(panel->panelPreedit(), "việ");
  });
  run();
}

TEST_F(FlowTest, FocusOutDropsClientPreeditAndCommitsPanelPreedit) {
  auto* client = makeContext("recorder", CapabilityFlag::Preedit);
  auto* server = makeContext("recorder", CapabilityFlags{});
  bool actionShownAtCommit = true;
  step([&]() {
    activate(client);
    client->type("vieej");
    client->focusOut();
    EXPECT_EQ(client->text(), "việ") << "Fcitx commits the client preedit, once";
    EXPECT_EQ(client->preedit(), "");

    activate(server);
    server->type("vieej");
    EXPECT_NE(statusAction(server), nullptr);
    auto watcher = instance().watchEvent(
        fcitx::EventType::InputContextCommitString, fcitx::EventWatcherPhase::PreInputMethod,
        [&](fcitx::Event&) { actionShownAtCommit = statusAction(server) != nullptr; });
    server->focusOut();
    EXPECT_EQ(server->text(), "việ");
    EXPECT_FALSE(actionShownAtCommit) << "the action goes before the word is flushed";

    activate(client);
    client->type("s ");
    EXPECT_EQ(client->text(), "việs ") << "the session does not carry the word on";
  });
  run();
}

// The deletion and the new text leave together after the wait, never while
// a key is being handled, so a deletion cannot overtake text sent before it.
TEST_F(FlowTest, ReplaceWaitsThenDeletesAndCommits) {
  auto* ic = replaceContext();
  typeIdle(ic, "a");
  step([ic]() {
    EXPECT_EQ(ic->text(), "a") << "the first letter goes to the application";
    ic->type("s");
    EXPECT_EQ(ic->text(), "a") << "nothing is deleted while the key is handled";
    ic->type("n");  // typed within the wait
  });
  waitUntil([ic]() { return ic->text() != "a"; });
  step([ic]() {
    EXPECT_EQ(ic->text(), "á") << "committed after the wait, before the queued key";
    const auto& events = ic->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"delete:-1,1", "commit:á"}));
  });
  expectText(ic, "án");
  run();
}

// A word given up at its end comes back as typed, and the key that ended it
// follows the new text, as a commit where the field reports its text.
TEST_F(FlowTest, ReplaceForwardsTheKeyAfterTheCommit) {
  auto* ic = replaceContext();
  typeIdle(ic, "aac");
  step([ic]() {
    EXPECT_EQ(ic->text(), "âc");
    fcitx::KeyEvent space(ic, Key(FcitxKey_space), false);
    EXPECT_TRUE(ic->keyEvent(space)) << "consumed now, delivered later";
  });
  expectText(ic, "aac ");
  step([ic]() {
    const auto& events = ic->events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{"delete:-2,2", "commit:aac", "commit: "}));
  });
  run();
}

TEST_F(FlowTest, BurstsAreReplayedInOrder) {
  auto* ic = replaceContext();
  typeBurst(ic, "vieejt nam tooi");
  expectText(ic, "việt nam tôi");
  typeBurst(ic, "\b\b\bvaf ");
  expectText(ic, "việt nam và ");
  run();
}

// A toolkit over D-Bus handles a key the input method lets through (Enter)
// after edits sent later, and reports its text late: the word before the
// cursor must not be reopened from the stale report, and what follows the
// Enter must not overtake it.
TEST_F(FlowTest, KeysTheApplicationHandlesAreNotOvertaken) {
  writeFile("config.json", kReplaceProfile);
  struct Case {
    const char* program;
    const char* keys;
    const char* text;
  };
  const Case cases[] = {
      {"recorder", "as\nb as\nb tooi\nddi ", "á\nb á\nb tôi\nđi "},
      {"other", "as\nb as\nb tooi\nddi ", "á\nb á\nb tôi\nđi "},
      {"recorder", "tooi \b\bi\nxa\b\bs ", "tôi\ns "},
      // Arrows in the middle of a word, taken while the word was replaced.
      {"recorder", "nay vieej<<<<<<<hoom ", "hôm nay việ"},
  };
  for (const auto& c : cases) {
    auto* ic = makeContext(c.program, CapabilityFlag::SurroundingText);
    step([ic]() { ic->setLagging(true); });
    typeBurst(ic, c.keys);
    expectText(ic, c.text);
    waitMs(300);
    step([ic, c]() { EXPECT_EQ(ic->text(), c.text) << c.program << " " << c.keys; });
  }
  run();
}

// A slow application (Writer) takes a key it was let through from its own
// event queue well after the commits sent meanwhile: typing right after a
// cursor key waits for it.
TEST_F(FlowTest, TypingRightAfterACursorKeyLandsWhereTheKeyMovedTo) {
  const struct {
    std::string keys, text;
  } cases[] = {
      {"xin chao <<<<<ddi ", "xin đi chao "},
      {"nay vieej<<<<<<<hoom ", "hôm nay việ"},
  };
  for (const auto& c : cases) {
    auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
    step([ic]() { ic->setLagging(true, 120); });
    typeEvery(ic, c.keys, 5);
    expectText(ic, c.text);
  }
  run();
}

// Arrows taken while a word was replaced go on together, so that the word
// they lead back to can be reopened after a typist's pause.
TEST_F(FlowTest, ArrowsTakenDuringAReplacementLeadBackToTheWord) {
  writeFile("config.json", kReplaceProfile);
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  step([ic]() { ic->setLagging(true); });
  typeBurst(ic, "vieejt nam<<<<");
  waitMs(400);
  typeBurst(ic, "s");
  expectText(ic, "viết nam");
  run();
}

// A terminal over XIM shows what the input method sends it in order only
// when one message at a time reaches it: typed slowly, in a burst, or
// ahead of a busy client, on a display of this machine or elsewhere, every
// word, punctuation mark and line break lands where it was typed.
TEST_F(FlowTest, XimClientsGetTheirTextInOrder) {
  struct Case {
    const char* keys;
    const char* text;
  };
  const Case cases[] = {
      {"Nawngx.\nLucs ddos, car nhaf\n", "Nẵng.\nLúc đó, cả nhà\n"},
      {"as\nb as\nb tooi\nddi 12 ", "á\nb á\nb tôi\nđi 12 "},
      {"chaof\b\buwa tieengs\bg nha\baf\n", "chưa tiếng nhà\n"},
  };
  for (const bool local : {true, false}) {
    for (const char* pace : {"idle", "burst", "ahead"}) {
      for (const auto& c : cases) {
        auto* ic = makeContext("xterm", CapabilityFlags{});
        step([ic, local]() { ic->setXim(true, local); });
        if (pace == std::string("idle")) {
          typeIdle(ic, c.keys);
        } else if (pace == std::string("burst")) {
          typeBurst(ic, c.keys);
        } else {
          step([ic, c]() { ic->typeAhead(c.keys); });
        }
        expectText(ic, c.text);
        waitMs(300);
        step([ic, c, pace, local]() {
          EXPECT_EQ(ic->text(), c.text) << c.keys << " " << pace << " local=" << local;
        });
      }
    }
  }
  run();
}

// GTK4's module drops forwarded keys: even where replace mode is asked for,
// words go out as preedits and every key not for a word reaches the field
// live, typed slowly or at a typist's pace (the client sends each key only
// after the reply to the one before). It handles a deletion on a later
// main-loop turn, after keys it took meanwhile, so nothing typed before is
// edited there: Backspace after a word does not bring the word back.
TEST_F(FlowTest, ClientsThatDropForwardedKeysGetEveryKey) {
  writeFile("config.json", kReplaceProfile);
  const char* keys = "as\nb as\nb tooi\nddi xin chaof \bs ban \b\bnj\n";
  const char* text = "á\nb á\nb tôi\nđi xin chàos banj\n";
  for (const bool idle : {true, false}) {
    auto* ic = makeContext(
        "recorder", CapabilityFlags{CapabilityFlag::SurroundingText, CapabilityFlag::Preedit});
    step([ic]() {
      ic->setDropsForwardedKeys(true);
      ic->type("as");
      EXPECT_EQ(ic->preedit(), "á");
    });
    const std::string all = std::string("\n") + keys;
    if (idle) {
      typeIdle(ic, all);
    } else {
      typeEvery(ic, all, 4);
    }
    expectText(ic, std::string("á\n") + text);
    step([ic]() {
      for (const auto& event : ic->events()) {
        EXPECT_FALSE(event.starts_with("delete:")) << event;
      }
    });
  }
  run();
}

// Chromium reports no text: the keys it handles itself go to it forwarded,
// and the next word waits until it has handled them. Busy, it handles such a
// key late, then resets the input context; a composition shown at that
// moment is cancelled by a Backspace, and what is sent right after the reset
// is ignored. Once it has reset after a key, a Backspace or an Enter waits
// for that reset however late it comes.
TEST_F(FlowTest, ABusyChromiumHandlesItsKeysBeforeTheNextWord) {
  const struct {
    std::string before, keys, text;
    int lagMs;
  } cases[] = {
      {"", "xin chaof \bs ban \b\bnj\nddi ", "xin chàos banj\nđi ", 150},
      {"", "Vieej<< ddi ", "V đi iệ", 150},
      {"xin \b ", "chaof \bs ban \b\bnj\nddi ", "xin chàos banj\nđi ", 300},
  };
  for (const auto& c : cases) {
    auto* ic = makeContext("chromium", CapabilityFlag::Preedit);
    step([ic]() {
      ic->setLagging(true, 150);
      ic->setResetsAfterOwnKeys(true);
    });
    typeIdle(ic, c.before);
    step([ic, lagMs = c.lagMs]() { ic->setLagging(true, lagMs); });
    typeEvery(ic, c.keys, 5);
    expectText(ic, c.text);
  }
  run();
}

// Firefox reads its text from a copy that trails the field, cannot read it
// right after handling a key of its own, and resets the input context then:
// each line waits for the Enter before it, and a late reading of an empty
// line from before does not end that wait.
TEST_F(FlowTest, AFieldThatReadsItsTextLateTakesEachEnterBeforeTheNextLine) {
  auto* ic = replaceContext();
  step([ic]() {
    ic->setLagging(true, 30);
    ic->setResetsAfterOwnKeys(true);
    ic->setReadsTextLate(2);
  });
  std::string keys, text;
  for (int line = 0; line < 12; ++line) {
    keys += "as\nb ";
    text += "á\nb ";
  }
  typeEvery(ic, keys, 5);
  expectText(ic, text);
  run();
}

// Firefox places a deletion where it guesses its cursor is, and a digit or
// space typed as a commit of its own key moves no guess: in preedit mode a
// Backspace reaches it as a key, and a profile asking for replace mode or
// for words edited after they were typed gets preedits all the same.
TEST_F(FlowTest, BackspaceReachesAFieldThatGuessesItsCursorAsAKey) {
  writeFile("config.json",
            "{\"app_profiles\":{\"firefox\":{\"output_mode\":\"replace\","
            "\"edit_previous_word\":true,\"restore_after_space\":true}}}");
  auto* ic = makeContext("firefox-esr",
                         CapabilityFlags{CapabilityFlag::SurroundingText, CapabilityFlag::Preedit});
  step([ic]() { ic->setGuessesCursor(true); });
  typeIdle(ic, "xin 12 \b\bba chaof \bs tooi ");
  expectText(ic, "xin 1ba chàos tôi ");
  run();
}

// Firefox waits for the answer to each key and handles a key left to it at
// once, while what is sent between its keys reaches it only on a later turn
// of its main loop, behind the keys typed meanwhile: keys after a Backspace
// must not be held back and sent later, or the next Backspace overtakes
// them. Its text reads late, so no report would end such a wait.
TEST_F(FlowTest, FirefoxHandlesItsKeysAtOnceAndTheTypingAfterGoesOn) {
  auto* ic = makeContext("firefox-esr",
                         CapabilityFlags{CapabilityFlag::SurroundingText, CapabilityFlag::Preedit,
                                         CapabilityFlag::KeyEventOrderFix});
  step([ic]() {
    ic->setTakesOutputWithKeys(true, 300);
    ic->setReadsTextLate(4, false);
  });
  typeEvery(ic, "xin chaof \bs ban \b\bnj\n", 20);
  expectText(ic, "xin chàos banj\n");
  run();
}

TEST_F(FlowTest, ReplaceNeedsSurroundingTextWithoutSelection) {
  writeFile("config.json", kReplaceProfile);
  auto* none = makeContext("recorder", CapabilityFlags{});
  auto* selection = makeContext("recorder", CapabilityFlag::SurroundingText);
  step([&]() {
    activate(none);
    none->type("as");
    EXPECT_EQ(none->panelPreedit(), "á") << "preedit mode without surrounding text";
    EXPECT_EQ(none->text(), "");
    activate(selection);
    selection->setText("xyz", 3, 0);
    selection->type("as");
    EXPECT_EQ(selection->panelPreedit(), "á") << "preedit mode while text is selected";
  });
  run();
}

// Nothing before a cursor inside a word can be checked (a click put it
// there): a word typed there composes as a preedit, and the text around it
// is left alone.
TEST_F(FlowTest, CursorInsideAWordTypesAPreedit) {
  auto* ic = replaceContext();
  step([ic]() { ic->setText("abc", 2, 2); });
  typeIdle(ic, "ddas");
  step([ic]() {
    EXPECT_EQ(ic->text(), "abc");
    EXPECT_EQ(ic->panelPreedit(), "đá");
  });
  typeIdle(ic, " ");
  expectText(ic, "abđá c");
  run();
  EXPECT_EQ(logCount("quorvel: plan fail-safe, not touching surrounding text"), 0u);
}

// A click moves the cursor away from the word being typed, without a reset
// (Qt): the word stays as it is, and the keys compose at the new place.
TEST_F(FlowTest, CursorMovedAwayFromTheWordEndsIt) {
  auto* ic = replaceContext();
  typeIdle(ic, "Hoom nay vieej");
  expectText(ic, "Hôm nay việ");
  step([ic]() { ic->setText("Hôm nay việ", 0, 0); });
  waitMs(300);
  typeIdle(ic, "ddi ");
  expectText(ic, "đi Hôm nay việ");
  run();
}

// The same in preedit mode: the client drops its preedit and moves the
// cursor, and reports only the new cursor. What was shown is committed (the
// client no longer shows it) and the next keys start a new word.
TEST_F(FlowTest, CursorMovedAwayFromAPreeditEndsTheWord) {
  auto* ic = makeContext("recorder",
                         CapabilityFlags{CapabilityFlag::SurroundingText, CapabilityFlag::Preedit});
  typeIdle(ic, "Hoom nay vieej");
  expectText(ic, "Hôm nay ");
  step([ic]() { ic->setText("Hôm nay ", 0, 0); });
  waitMs(300);
  typeIdle(ic, "ddi ");
  expectText(ic, "việđi Hôm nay ");
  run();
}

// LibreOffice reports its preedit as part of its text: a preedit growing
// in the text it reports is not a cursor moved away, words compose, and
// the text before the preedit is what a word reopens from.
TEST_F(FlowTest, PreeditReportedInTheTextKeepsTheWord) {
  auto* ic = makeContext("recorder",
                         CapabilityFlags{CapabilityFlag::SurroundingText, CapabilityFlag::Preedit});
  step([ic]() { ic->setReportsPreedit(true); });
  typeIdle(ic, "Hoom nay ddi hocj ");
  expectText(ic, "Hôm nay đi học ");
  typeBurst(ic, "vieetj nam ");
  expectText(ic, "Hôm nay đi học việt nam ");
  typeIdle(ic, "xin chaof \bs ban \b\bnj\n");
  expectText(ic, "Hôm nay đi học việt nam xin cháo bạn\n");
  run();
}

// A client that commits its own preedit before a reset (fcitx5-qt) gets
// nothing more from the reset.
TEST_F(FlowTest, ResetLeavesAPreeditToAClientThatCommitsIt) {
  auto* ic = makeContext(
      "recorder", CapabilityFlags{CapabilityFlag::Preedit, CapabilityFlag::ClientUnfocusCommit});
  typeIdle(ic, "vieej");
  step([ic]() {
    EXPECT_EQ(ic->preedit(), "việ");
    ic->reset();
    EXPECT_EQ(ic->commits(), "");
    EXPECT_EQ(ic->preedit(), "");
  });
  typeIdle(ic, "ddi ");
  expectText(ic, "đi ");
  run();
}

TEST_F(FlowTest, StaleSurroundingTextAtTheEndOfAWordIsTrusted) {
  auto* ic = replaceContext();
  typeIdle(ic, "chao");
  step([ic]() {
    ic->setReporting(false);
    ic->surroundingText().setText("xin chà", 7, 7);
    ic->press(Key(FcitxKey_f));
  });
  expectText(ic, "chào");
  run();
}

// A word reopened in preedit mode stands in the application's text; when
// its replacement cannot be carried out, it must not be typed again, and the
// key starts a new word instead.
TEST_F(FlowTest, FailSafeLeavesTextInTheApplicationAlone) {
  auto* ic = makeContext("term", CapabilityFlag::Terminal);
  typeIdle(ic, "vieejt \bs");
  step([ic]() {
    EXPECT_EQ(ic->text(), "việt");
    EXPECT_EQ(ic->panelPreedit(), "s");
  });
  typeIdle(ic, "as ");
  expectText(ic, "việtsá ");
  run();
}

TEST_F(FlowTest, DeactivationDuringAReplacement) {
  auto* ic = replaceContext();
  typeIdle(ic, "a");
  step([&]() {
    ic->type("sd");
    EXPECT_TRUE(state(ic)->outputPending());
    auto* action = statusAction(ic);
    ASSERT_NE(action, nullptr);
    action->activate(ic);
    EXPECT_EQ(action->shortText(ic), "Việt") << "no toggle while a replacement is in flight";
    ic->focusOut();
    EXPECT_EQ(ic->text(), "á") << "pending text committed at once";
  });
  waitMs(30);
  step([ic]() { EXPECT_EQ(ic->text(), "ád") << "the key typed before the focus left follows"; });
  run();
}

// Chromium's omnibox leaves and regains focus as it updates its
// suggestions: keys waiting behind a key it handles itself still go to it,
// in order.
TEST_F(FlowTest, KeysWaitingWhenTheFocusLeavesStillReachTheField) {
  auto* ic = makeContext("chromium", CapabilityFlag::Preedit);
  step([ic]() {
    ic->setLagging(true, 150);
    ic->setResetsAfterOwnKeys(true);
  });
  typeEvery(ic, "ban \b\bnj ", 5);
  step([ic]() {
    ic->focusOut();
    ic->focusIn();
  });
  expectText(ic, "banj ");
  run();
}

TEST_F(FlowTest, ConfigChangesWaitForTheEndOfAWord) {
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  typeIdle(ic, "vie");
  step([this]() { writeFile("config.json", "{\"input_method\":\"vni\"}"); });
  waitMs(600);
  typeIdle(ic, "ejt ");
  step([ic]() { EXPECT_EQ(ic->text(), "việt ") << "the word in progress keeps Telex"; });
  typeIdle(ic, "vie65t ");
  expectText(ic, "việt việt ");

  step([this]() { writeFile("config.json", "{\"input_method\": 7}"); });
  waitMs(600);
  typeIdle(ic, "a1 ");
  expectText(ic, "việt việt á ");

  step([this]() { std::filesystem::remove(configPath()); });
  waitMs(600);
  typeIdle(ic, "as ");
  expectText(ic, "việt việt á á ");
  run();

  EXPECT_EQ(
      logCount("quorvel: config reloaded path=" + configPath().string() + " bytes=22 generation=1"),
      1u)
      << log();
  EXPECT_EQ(logCount("quorvel: invalid config JSON, keeping previous config path=" +
                     configPath().string()),
            1u);
  EXPECT_EQ(logCount("quorvel: config removed, using defaults"), 1u);
}

TEST_F(FlowTest, InvalidConfigAtStartup) {
  writeFile("config.json", "{\"spell_check\": 1}");
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  typeIdle(ic, "as ");
  expectText(ic, "á ");
  run();
  EXPECT_GE(logCount("quorvel: invalid config at startup, using defaults"), 1u);
}

TEST_F(FlowTest, UserWordsAreLoaded) {
  writeFile("user_words.txt", "Quorvel\nxin chào\n");
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  typeIdle(ic, "as ");
  expectText(ic, "á ");
  step([this]() { std::filesystem::remove(dir_ / "user_words.txt"); });
  waitMs(600);
  typeIdle(ic, "as ");
  expectText(ic, "á á ");
  run();
  EXPECT_EQ(logCount("quorvel: user_words loaded path=" + (dir_ / "user_words.txt").string() +
                     " bytes=18 generation=1"),
            1u)
      << log();
  EXPECT_EQ(logCount("quorvel: user_words removed"), 1u);
}

// english_words from the configuration file; words of the user's list stay
// Vietnamese, and without the file the default is back.
TEST_F(FlowTest, EnglishWordsFromTheConfigurationFile) {
  writeFile("config.json", "{\"english_words\": true}");
  writeFile("user_words.txt", "ẩ\n");
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  typeIdle(ic, "mass afar ");
  expectText(ic, "mass ẩ ");
  step([this]() { std::filesystem::remove(configPath()); });
  waitMs(600);
  typeIdle(ic, "mass ");
  expectText(ic, "mass ẩ mas ");
  run();
}

// The example in the README is a configuration the addon accepts.
TEST_F(FlowTest, ReadmeExampleConfiguration) {
  std::ifstream readme(QUORVEL_SOURCE_DIR "/README.md");
  const std::string all{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
  const auto example = all.find("```json\n", all.find("A complete example"));
  ASSERT_NE(example, std::string::npos);
  const auto start = example + 8;
  writeFile("config.json", all.substr(start, all.find("```", start) - start));
  auto* ic = makeContext("recorder", CapabilityFlag::SurroundingText);
  typeIdle(ic, "vn ");
  expectText(ic, "Việt Nam ");
  run();
  EXPECT_EQ(logCount("quorvel: invalid config"), 0u);
}

}  // namespace
}  // namespace quorvel_test
