/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include <dlfcn.h>
#include <fcitx-utils/utf8.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace quorvel_test {
namespace {

// The engine alone, reached through the C interface of the loaded addon, on
// a text field that applies every action at once.
class EngineAlone {
 public:
  // Takes the addon directory from QUORVEL_TEST_ADDON_DIR when it is set, and otherwise from
  // QUORVEL_ADDON_DIR. It then binds each C entry point the replay needs.
  EngineAlone() {
    const std::string path =
        std::string(std::getenv("QUORVEL_TEST_ADDON_DIR") ? std::getenv("QUORVEL_TEST_ADDON_DIR")
                                                          : QUORVEL_ADDON_DIR) +
        "/libquorvel.so";
    // RTLD_NOLOAD returns a handle only when the library is already resident in the process, so
    // the replay uses the copy the running instance has loaded. A null handle fails the test and
    // leaves every function pointer null.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle_, nullptr) << "the addon is not loaded: " << path;
    load(new_, "qvl_session_new");
    load(free_, "qvl_session_free");
    load(processKey_, "qvl_process_key");
    load(focus_, "qvl_focus_changed");
    load(outputMode_, "qvl_set_output_mode");
    load(surrounding_, "qvl_set_surrounding_text");
    load(flush_, "qvl_flush");
  }
  // Releases only the reference that the dlopen above took.
  ~EngineAlone() {
    if (handle_) {
      dlclose(handle_);
    }
  }

  // Replays the keys in a fresh session the way a field with surrounding text would. Before each
  // key the session is told the whole current text, and the action it returns is applied to text_.
  // The session always starts in preedit mode and is switched to replace only when asked. A final
  // flush commits anything still pending. If any entry point is missing, the marker string makes
  // the later equality check fail instead of crashing.
  std::string type(const char* config, const char* program, bool replace,
                   const std::vector<std::string>& keys) {
    if (!new_ || !free_ || !processKey_ || !focus_ || !outputMode_ || !surrounding_ || !flush_) {
      return "(engine functions missing)";
    }
    // text_ is the simulated field; clearing it lets one object serve several replays.
    text_.clear();
    QvlSession* s = new_(config, QVL_OUTPUT_PREEDIT);
    focus_(s, program);
    if (replace) {
      outputMode_(s, QVL_OUTPUT_REPLACE);
    }
    for (const auto& key : keys) {
      const std::string before = encode();
      surrounding_(s, before.c_str());
      apply(processKey_(s, key.c_str(), false, false, false), key);
    }
    apply(flush_(s), "");
    free_(s);
    return encode();
  }

 private:
  template <typename F>
  void load(F& f, const char* name) {
    // The pointer stays null when the handle is null or the symbol is absent, and type() checks
    // for that before any call.
    f = handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
    EXPECT_NE(f, nullptr) << name << " is not exported";
  }

  // This is what the field does with a key the engine lets through. Backspace removes the last
  // character and does nothing on an empty field. Any other name is inserted as its characters,
  // and the empty name passed after flush inserts nothing.
  void deliver(const std::string& key) {
    if (key == "Backspace") {
      if (!text_.empty()) {
        text_.pop_back();
      }
    } else if (!key.empty()) {
      for (uint32_t c : fcitx::utf8::MakeUTF8CharRange(key)) {
        text_.push_back(static_cast<char32_t>(c));
      }
    }
  }

  // PREEDIT leaves the field untouched because preedit text is not part of it. Every other kind
  // inserts action.text, and REPLACE deletes first. A forwarded key lands after the inserted text.
  void apply(const QvlAction& action, const std::string& key) {
    switch (action.kind) {
      case QVL_ACTION_PASS:
        deliver(key);
        return;
      case QVL_ACTION_PREEDIT:
        return;
      case QVL_ACTION_REPLACE: {
        // Deletion counts UTF-16 units, two per character above U+FFFF. With 3 units on a field
        // ending in "a😀", the emoji takes 2 and "a" takes the last 1. A count that ends inside a
        // pair still removes the whole character, and deletion stops at an empty field.
        uint32_t units = action.delete_utf16;
        while (units > 0 && !text_.empty()) {
          units -= std::min<uint32_t>(units, text_.back() > 0xFFFF ? 2 : 1);
          text_.pop_back();
        }
        break;
      }
      default:
        break;
    }
    const std::string text = action.text ? action.text : "";
    for (uint32_t c : fcitx::utf8::MakeUTF8CharRange(text)) {
      text_.push_back(static_cast<char32_t>(c));
    }
    if (action.forward_key) {
      deliver(key);
    }
  }

  std::string encode() const {
    std::string out;
    for (char32_t c : text_) {
      out += fcitx::utf8::UCS4ToUTF8(c);
    }
    return out;
  }

  void* handle_ = nullptr;
  QvlSession* (*new_)(const char*, uint32_t) = nullptr;
  void (*free_)(QvlSession*) = nullptr;
  QvlAction (*processKey_)(QvlSession*, const char*, bool, bool, bool) = nullptr;
  QvlAction (*focus_)(QvlSession*, const char*) = nullptr;
  QvlAction (*outputMode_)(QvlSession*, uint32_t) = nullptr;
  void (*surrounding_)(QvlSession*, const char*) = nullptr;
  QvlAction (*flush_)(QvlSession*) = nullptr;
  std::u32string text_;
};

struct TypingCase {
  const char* name;
  bool replace;
  unsigned seed;
  int keys;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypingInvariant : public InstanceTest, public ::testing::WithParamInterface<TypingCase> {};

// Letters weighted towards Telex vowels and marks, spaces, Backspace and
// punctuation, as key names.
std::vector<std::string> randomKeys(unsigned seed, int count) {
  // Repeats weight the draw: each vowel and d, w, s, f, r, x and j appear twice, and the other
  // consonants once.
  static const std::string letters = "aaeeiioouuyddwwssffrrxxjjzbcghklmnpqtv";
  static const std::string punctuation = ",.!?";
  std::mt19937 rng(seed);
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    // A roll of 0–15 gives a space (16%), 16–24 Backspace (9%), 25–28 punctuation (4%) and the
    // remaining 71 a letter.
    const int roll = static_cast<int>(rng() % 100);
    if (roll < 16) {
      keys.emplace_back(" ");
    } else if (roll < 25) {
      keys.emplace_back("Backspace");
    } else if (roll < 29) {
      keys.emplace_back(1, punctuation[rng() % punctuation.size()]);
    } else {
      keys.emplace_back(1, letters[rng() % letters.size()]);
    }
  }
  return keys;
}

TEST_P(TypingInvariant, SameTextAsTheEngineAlone) {
  const auto& param = GetParam();
  // Only the replace cases write this file, which gives the program "recorder" replace output. The
  // engine replay receives the same config and also switches to replace itself.
  const char* config = "{\"app_profiles\":{\"recorder\":{\"output_mode\":\"replace\"}}}";
  if (param.replace) {
    writeFile("config.json", config);
  }
  auto* ic = makeContext("recorder", fcitx::CapabilityFlag::SurroundingText);
  const auto keys = randomKeys(param.seed, param.keys);

  int whileBusy = 0;  // keys that arrived during a replacement
  // Batch sizes come from their own generator, derived from the case's seed, so each case batches
  // the same way on every run without disturbing the key stream.
  std::mt19937 rng(param.seed ^ 0x5eed);
  for (size_t i = 0; i < keys.size();) {
    // Up to four keys at once, then a tick of the event loop: many arrive
    // while a replacement waits.
    const size_t n = std::min<size_t>(1 + rng() % 4, keys.size() - i);
    std::vector<fcitx::Key> batch;
    for (size_t j = 0; j < n; ++j, ++i) {
      // Every key other than Backspace is one ASCII character, so its first byte is its Unicode
      // value.
      batch.push_back(keys[i] == "Backspace"
                          ? fcitx::Key(FcitxKey_BackSpace)
                          : fcitx::Key(fcitx::Key::keySymFromUnicode(keys[i][0])));
    }
    step([this, ic, batch, &whileBusy]() {
      for (const auto& key : batch) {
        // A key counts as arriving while busy when the context's state still reports output
        // pending just before it is pressed.
        whileBusy += state(ic)->outputPending() ? 1 : 0;
        ic->press(key);
      }
    });
  }
  waitIdle(ic);
  // Resetting after the last batch has settled ends the composition before the texts are compared,
  // as flush does at the end of EngineAlone::type.
  step([ic]() { ic->reset(); });
  waitIdle(ic);
  run();

  EngineAlone engine;
  const std::string expected =
      engine.type(param.replace ? config : nullptr, "recorder", param.replace, keys);
  // The engine driven alone is the reference; the instance's field must hold exactly the same
  // text.
  EXPECT_EQ(ic->text(), expected);
  for (const auto& event : ic->events()) {
    EXPECT_NE(event, "delete-out-of-range");
  }
  EXPECT_EQ(logCount("quorvel: plan fail-safe"), 0u);
  if (param.replace) {
    // For the 1000-key cases this needs more than 50 keys pressed while a replacement was pending.
    EXPECT_GT(whileBusy, param.keys / 20) << "too few keys were queued to test the replay";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TypingInvariant,
                         ::testing::Values(TypingCase{"preedit", false, 11, 3000},
                                           TypingCase{"replace_a", true, 23, 1000},
                                           TypingCase{"replace_b", true, 37, 1000}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorvel_test
