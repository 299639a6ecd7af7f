/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_TESTS_RECORDING_CONTEXT_H
#define QUORVEL_FCITX5_TESTS_RECORDING_CONTEXT_H

#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/event.h>
#include <fcitx-utils/key.h>
#include <fcitx/event.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel_test {

// An application text field: a buffer with a cursor and an anchor. It
// applies what the input method sends (commits, deletions, forwarded keys,
// preedits) and the keys the input method leaves alone, and reports its text
// as surrounding text the way a toolkit does: before each key and shortly
// after every change.
class RecordingContext : public fcitx::InputContext {
 public:
  RecordingContext(fcitx::InputContextManager& manager, fcitx::EventLoop& loop,
                   const std::string& program, fcitx::CapabilityFlags flags);
  ~RecordingContext() override;

  const char* frontend() const override {
    return xim_ ? "xim" : (dropsForwardedKeys_ || withKeys_ ? "dbus" : "recording");
  }

  // Press and release one key as the user types it.
  void press(const fcitx::Key& key);
  void type(const std::string& keys);
  // Keys that reach a busy XIM client together: it sends them all on before
  // it takes what the input method sent meanwhile.
  void typeAhead(const std::string& keys);

  // Takes what is still on its way to an XIM client first.
  std::string text();
  // Nothing on its way between the client and the input method.
  bool settled() const { return inFlight_.empty() && held_.empty() && signals_.empty(); }
  std::string preedit() const { return preedit_; }
  // Byte offset of the caret in the client preedit, and whether all of it is
  // underlined.
  int preeditCursor() const { return preeditCursor_; }
  bool preeditUnderlined() const { return preeditUnderlined_; }
  // The preedit the input panel shows when the client draws none.
  std::string panelPreedit() const;
  std::string commits() const { return commits_; }
  const std::vector<std::string>& events() const { return events_; }
  unsigned int cursor() const { return cursor_; }

  void setText(const std::string& text, unsigned int cursor, unsigned int anchor);
  // An application that reports nothing new: the surrounding text stays as
  // it is while the buffer moves on.
  void setReporting(bool reporting) { reporting_ = reporting; }
  // A toolkit over D-Bus: the keys the input method lets through or forwards
  // are handled on a later main-loop turn (or delayMs later, a busy
  // client), after whatever the input method sends meanwhile, and the text
  // is reported only before each key.
  void setLagging(bool lagging, int delayMs = 0) {
    lagging_ = lagging;
    lagMs_ = delayMs;
  }
  // Chromium: after handling a key the input method let through or
  // forwarded, it resets the input context if the key changed its text or
  // cursor or a composition was shown; a Backspace while a composition
  // is shown cancels the composition, and after a reset with a composition
  // shown, commits and preedits are ignored for 100 ms or until the next key.
  void setResetsAfterOwnKeys(bool resets) { resetsAfterOwnKeys_ = resets; }
  void reportSurrounding();
  // An XIM client such as xterm. What the input method sends it arrives as
  // separate messages, which libX11 shows in order only one at a time.
  // After showing a change the client waits in a request to the input
  // method (xterm moves its input spot); each message taken while it waits
  // goes to the head of its event queue, so that several come out newest
  // first, and only the first of them is recognised: the others go back to
  // the input method as events the client sends, a commit as a key press
  // with no key code. Commits are kept newest first, and each recognised
  // key press of a commit shows the newest. The client takes its messages on
  // its next main-loop turn, before each key and whenever its text is read.
  // Its keys reach the input method inside an event blocker, which merges
  // consecutive commits; a key or a release the input method leaves alone
  // comes back as a message of its own, and the input method holds the
  // client's next keys until the client has taken such a key.
  // Its X server stamps each event with this machine's monotonic clock, as
  // a local display does; a display elsewhere (stamped false) has a clock
  // of its own.
  void setXim(bool xim, bool stamped = true) {
    xim_ = xim;
    stamped_ = stamped;
  }
  // A D-Bus client that drops the keys the input method forwards, as
  // fcitx5-gtk's GTK4 module does; it does not ask Fcitx to order keys
  // after commits (KeyEventOrderFix).
  void setDropsForwardedKeys(bool drops) { dropsForwardedKeys_ = drops; }
  // A field that places a deletion where it guesses its cursor is, as
  // Firefox does: just after its last commit. A commit of exactly the
  // pressed key's character it takes as that key, which moves no guess.
  void setGuessesCursor(bool guesses) { guessesCursor_ = guesses; }
  // A field that reports its preedit as part of its text, the cursor after
  // it, as LibreOffice does.
  void setReportsPreedit(bool reports) { reportsPreedit_ = reports; }
  // A field that reads its text from a copy trailing it by `keys` keys, and
  // cannot read it at all for as many readings after handling a key of its
  // own, as Firefox's text areas do; its toolkit then withdraws surrounding
  // text. Firefox's address bar reads late but always reads.
  void setReadsTextLate(size_t keys, bool unreadableAfterOwnKeys = true) {
    readsLate_ = keys;
    unreadableAfterOwnKeys_ = unreadableAfterOwnKeys;
  }
  // A client that waits for the input method's answer to each key, as
  // fcitx5-gtk does in Firefox: a key left to it is handled at once, what
  // the input method sends while handling a key is applied before the
  // client's next key, and anything sent at other times waits delayMs for
  // its main loop, behind the keys typed meanwhile; a key forwarded then
  // joins its event queue behind what arrives with it. Its text is read
  // only as a key reaches the input method.
  void setTakesOutputWithKeys(bool takes, int delayMs) {
    withKeys_ = takes;
    signalDelayMs_ = delayMs;
  }

  // Keys of a test string: '\b' BackSpace, '\n' Return, '<' and '>' the
  // arrows, everything else the character itself.
  static std::vector<fcitx::Key> keysOf(const std::string& keys);

 protected:
  void commitStringImpl(const std::string& text) override;
  void deleteSurroundingTextImpl(int offset, unsigned int size) override;
  void forwardKeyImpl(const fcitx::ForwardKeyEvent& key) override;
  void updatePreeditImpl() override;

 private:
  struct XimMessage {
    enum class Kind { Commit, Key, Release } kind;
    std::string text;
    fcitx::Key key;
    int time;
  };
  // An event the client sends the input method, with the X server's stamp.
  struct XimEvent {
    fcitx::Key key;
    bool release;
    int time;
  };

  // Runs what the input method sent, now or on the client's main loop.
  void deliver(std::function<void()> apply);
  void deleteText(int offset, unsigned int size);
  void applyKey(const fcitx::Key& key);
  // A key the input method left to the client, as the client handles it.
  void ownKey(const fcitx::Key& key);
  bool ignoring() const;
  void handleKey(const fcitx::Key& key);
  void insert(const std::u32string& text);
  void changed();
  void clientTurn();
  void scheduleTurn();
  void ximKey(const XimEvent& event);
  // Whether the message changed what the client shows.
  bool show(const XimMessage& message);

  fcitx::EventLoop& loop_;
  std::u32string buffer_;
  unsigned int cursor_ = 0;
  unsigned int anchor_ = 0;
  std::string preedit_;
  int preeditCursor_ = -1;
  bool preeditUnderlined_ = false;
  std::string commits_;
  std::vector<std::string> events_;
  bool reporting_ = true;
  bool lagging_ = false;
  int lagMs_ = 0;
  bool resetsAfterOwnKeys_ = false;
  uint64_t ignoreUntilUs_ = 0;
  std::vector<std::unique_ptr<fcitx::EventSource>> lateKeys_;
  std::unique_ptr<fcitx::EventSource> pendingReport_;
  bool xim_ = false;
  bool dropsForwardedKeys_ = false;
  bool guessesCursor_ = false;
  bool reportsPreedit_ = false;
  unsigned int guessedCursor_ = 0;
  size_t readsLate_ = 0;
  // The text and cursor before each of the last keys, oldest first.
  std::deque<std::pair<std::u32string, unsigned int>> readings_;
  size_t unreadable_ = 0;
  bool unreadableAfterOwnKeys_ = true;
  std::vector<fcitx::Key> putKeys_;
  bool withKeys_ = false;
  int signalDelayMs_ = 0;
  bool inKey_ = false;
  std::deque<std::function<void()>> signals_;
  std::unique_ptr<fcitx::EventSource> signalTurn_;
  std::optional<fcitx::Key> pressed_;
  std::vector<XimMessage> inFlight_;
  std::deque<std::string> registered_;
  std::vector<XimEvent> held_;
  bool blocked_ = false;
  bool typingAhead_ = false;
  bool stamped_ = true;
  std::unique_ptr<fcitx::EventSource> clientTurn_;
};

}  // namespace quorvel_test

#endif
