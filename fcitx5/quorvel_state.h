/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_QUORVEL_STATE_H
#define QUORVEL_FCITX5_QUORVEL_STATE_H

#include <fcitx-utils/event.h>
#include <fcitx-utils/key.h>
#include <fcitx/event.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextproperty.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_text.h"
#include "qvl.h"

namespace fcitx {

class ConfigStore;
class Instance;

// Per input context: owns the engine session, feeds it keys and context
// changes, and carries the engine's actions out against the application.
class QuorvelState : public InputContextProperty {
 public:
  struct QueuedKey {
    std::string name;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    Key key;
  };

  // instance gives the keyboard of an X display, for the keys of XIM
  // clients; none in tests.
  QuorvelState(EventLoop& loop, InputContext* ic, std::shared_ptr<ConfigStore> store,
               Instance* instance = nullptr);
  ~QuorvelState() override;
  QuorvelState(const QuorvelState&) = delete;
  QuorvelState& operator=(const QuorvelState&) = delete;

  void keyEvent(KeyEvent& event);
  static std::string keyName(KeySym keysym, KeyStates states);
  void processKey(const std::string& name, bool ctrl, bool alt, bool super, KeyEvent* event,
                  const std::optional<Key>& key);

  void activate(const std::string& program);
  void deactivate(InputContextEvent& event);
  void reset();
  void toggleVietnamese();

  void syncConfig(bool force);
  void syncUserWords();
  void syncProgram();
  void syncFieldKind();
  void syncProfileMode();
  void syncContext(bool force);

  std::string displayText() const;
  bool enabled() const;
  bool isDisabled() const;
  // An XIM client (terminals, Emacs, Java, Wine): libX11 shows what the
  // input method sends in order only when one message reaches it at a
  // time, so it is sent one message at a time.
  bool isXim() const;
  bool takesForwardedKeys() const;
  bool handlesKeysInReply() const;
  bool hasSurrounding() const;
  bool hasComposition() const;

  // A replacement is in flight, its queue replay is still scheduled, or an
  // XIM client has messages waiting.
  bool outputPending() const { return replacing_ || draining_ || !ximQueue_.empty(); }

 private:
  // Runs an engine call that may change or end the word shown, and sends
  // what it answers.
  template <typename Call>
  void runEngine(Call&& call) {
    const std::string before = displayText();
    applyAction(call(), nullptr, before, std::nullopt);
  }
  // The focused application is now program.
  void focusProgram(const std::string& program);
  void applyAction(const QvlAction& action, KeyEvent* event, const std::string& before,
                   const std::optional<Key>& key);
  void applyPreedit(const std::string& text, uint32_t cursorUtf16, KeyEvent* event);
  void applyCommit(const std::string& text, bool forward, KeyEvent* event,
                   const std::optional<Key>& key);
  void startReplace(const std::string& text, uint32_t deleteChars, bool forward,
                    const std::optional<Key>& key, KeyEvent* event, uint32_t waitMs);
  void failSafe(KeyEvent* event, const std::optional<Key>& key);
  void scheduleReplaceCommit(uint32_t waitMs);
  void finishReplace();
  void sendPendingOutput();
  struct XimMessage {
    std::string text;  // a commit, or empty for the key
    Key key;
    bool release = false;
  };
  void handleKeyEvent(KeyEvent& event);
  void queueXim(XimMessage message);
  void scheduleXim();
  void sendXim();
  void awaitXimClient(uint64_t nowUs);
  void flushWord();
  void schedulePostCommitDrain();
  void drainQueue();
  void refreshSurrounding();
  void noteReport();
  // A word character stands right after the cursor.
  bool wordAfterCursor() const;
  // The application's report puts the cursor elsewhere than after the word
  // being typed.
  bool cursorLeftWord() const;
  bool modelUsable() const;
  void commitText(const std::string& text);
  void deliverKey(const Key& key, KeyEvent* event);
  void keyToApplication(const Key& key, bool forwarded);
  void holdForClient(uint64_t maxUs);
  // The client has handled the key the hold waited for: the queue goes on.
  void endHold();
  void clearPreedit();
  void forwardQueuedKey(const Key& key);
  std::unique_ptr<EventSourceTime> makeTimer(uint64_t delayUs, std::function<void()> callback);

  EventLoop& eventLoop_;
  InputContext* ic_;
  Instance* instance_;
  std::shared_ptr<ConfigStore> configStore_;
  QvlSession* session_ = nullptr;
  uint64_t configGeneration_ = 0;
  uint64_t userWordsGeneration_ = 0;
  std::string program_;
  uint32_t fieldKind_ = 0;
  bool replaceMode_ = false;
  bool clientDisabled_ = false;
  bool replacing_ = false;
  bool clientPreedit_ = false;
  bool hasPreedit_ = false;
  std::deque<QueuedKey> queue_;
  std::unique_ptr<EventSourceTime> replaceTimer_;
  std::unique_ptr<EventSourceTime> drainTimer_;
  uint32_t pendingDelete_ = 0;
  std::string pendingText_;
  bool pendingForward_ = false;
  std::optional<Key> pendingKey_;
  bool draining_ = false;
  // The drain waits for the application to show a key it handled itself.
  bool holding_ = false;
  // When a cursor key last went to the application as a live event, and
  // whether the typing after it is being held.
  uint64_t liveKeyUs_ = 0;
  bool holdingForLiveKey_ = false;
  // The client has ended a hold by resetting the input context: it resets
  // after each key it handles that changes its text (Chromium).
  bool resetsAfterKeys_ = false;
  // Between activate and deactivate.
  bool active_ = false;
  bool retrying_ = false;
  ClientText clientText_;
  // The line before the cursor when the word being typed began.
  std::optional<std::string> wordStartLine_;
  // XIM presses taken by the engine, whose releases are taken as well.
  std::vector<Key> consumedPresses_;
  // Messages for an XIM client, which takes one at a time: the rest wait
  // until it has taken the last one.
  std::deque<XimMessage> ximQueue_;
  bool ximAwaitingClient_ = false;
  // When the last message went out, in microseconds of CLOCK_MONOTONIC.
  uint64_t ximSentUs_ = 0;
  // The client's last key, whose release goes before a commit.
  Key ximSyncKey_;
  std::unique_ptr<EventSourceTime> ximTimer_;
};

}  // namespace fcitx

#endif
