/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "recording_context.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/inputpanel.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace quorvel_test {

namespace {

// Implements the simulated text field. Output from the input method enters through
// commitStringImpl, deleteSurroundingTextImpl, forwardKeyImpl and updatePreeditImpl, which apply
// it at once or queue it through deliver behind later keys. Keys the input method lets through go
// from handleKey to ownKey to applyKey, which edit buffer_ and the cursor. Each edit calls
// changed, which defers a reportSurrounding. In XIM mode, keys and output pass instead through
// inFlight_, held_ and registered_, which clientTurn drains on a deferred event. Buffers are
// UTF-32, so cursor and anchor count code points; decode and encode convert to and from UTF-8.
std::u32string decode(const std::string& text) {
  std::u32string out;
  for (uint32_t c : fcitx::utf8::MakeUTF8CharRange(text)) {
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    out += fcitx::utf8::UCS4ToUTF8(c);
  }
  return out;
}

}  // namespace

RecordingContext::RecordingContext(fcitx::InputContextManager& manager, fcitx::EventLoop& loop,
                                   const std::string& program, fcitx::CapabilityFlags flags)
    : InputContext(manager, program), loop_(loop) {
  // The context is registered with its manager before its flags are set and its first surrounding
  // text is reported.
  created();
  setCapabilityFlags(flags);
  reportSurrounding();
}

RecordingContext::~RecordingContext() {
  // Event sources whose callbacks capture this are released before destroy.
  clientTurn_.reset();
  signalTurn_.reset();
  pendingReport_.reset();
  lateKeys_.clear();
  destroy();
}

std::vector<fcitx::Key> RecordingContext::keysOf(const std::string& keys) {
  std::vector<fcitx::Key> out;
  for (uint32_t c : fcitx::utf8::MakeUTF8CharRange(keys)) {
    switch (c) {
      case '\b':
        out.emplace_back(FcitxKey_BackSpace);
        break;
      case '\n':
        out.emplace_back(FcitxKey_Return);
        break;
      case '<':
        out.emplace_back(FcitxKey_Left);
        break;
      case '>':
        out.emplace_back(FcitxKey_Right);
        break;
      default:
        out.emplace_back(fcitx::Key::keySymFromUnicode(c));
        break;
    }
  }
  return out;
}

void RecordingContext::press(const fcitx::Key& key) {
  if (xim_) {
    // An X key event carries the key's code; the key code 0 is libX11's own.
    const fcitx::Key sent(
        key.sym(), key.states(),
        8 + static_cast<int>(key.sym() & 0xff) + (key.sym() >= 0xff00 ? 0x100 : 0));
    // Normally the client first takes what is in flight, as it does before each key. typeAhead
    // skips this, so several keys can reach ximKey before the client takes the input method's
    // messages.
    if (!typingAhead_) {
      clientTurn();
    }
    // Stamped when it was made, by the clock of the display's machine.
    const uint64_t clock = fcitx::now(CLOCK_MONOTONIC) + (stamped_ ? 0 : 3'600'000'000);
    const auto stamp = static_cast<int>(clock / 1000);
    ximKey({sent, false, stamp});
    ximKey({sent, true, stamp});
    scheduleTurn();
    return;
  }
  // The text is reported before every key, so the input method sees the current buffer.
  reportSurrounding();
  // A key dispatched to the input method ends a time of ignoring.
  ignoreUntilUs_ = 0;
  fcitx::KeyEvent event(this, key, false);
  // pressed_ lets commitStringImpl recognise a commit of the key's own character. inKey_ makes
  // deliver apply output at once while the key is handled.
  pressed_ = key;
  inKey_ = true;
  const bool filtered = keyEvent(event);
  pressed_.reset();
  // The field handles only a key the input method did not filter. The release goes to the input
  // method either way.
  if (!filtered) {
    handleKey(key);
  }
  fcitx::KeyEvent release(this, key, true);
  keyEvent(release);
  inKey_ = false;
}

void RecordingContext::deliver(std::function<void()> apply) {
  // Output is queued only when the client takes output with keys and it arrives outside a key. One
  // timer, signalDelayMs_ later, applies everything queued in order. It then handles the forwarded
  // keys gathered in putKeys_ during that run.
  if (!withKeys_ || inKey_) {
    apply();
    return;
  }
  signals_.push_back(std::move(apply));
  if (!signalTurn_) {
    signalTurn_ = loop_.addTimeEvent(
        CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + static_cast<uint64_t>(signalDelayMs_) * 1000,
        0, [this](fcitx::EventSourceTime*, uint64_t) {
          // Moving the source out marks no timer as pending, so output queued by these callbacks
          // starts a new timer.
          auto spent = std::move(signalTurn_);
          while (!signals_.empty()) {
            auto next = std::move(signals_.front());
            signals_.pop_front();
            next();
          }
          for (const auto& key : std::exchange(putKeys_, {})) {
            handleKey(key);
          }
          return true;
        });
  }
}

void RecordingContext::type(const std::string& keys) {
  for (const auto& key : keysOf(keys)) {
    press(key);
  }
}

void RecordingContext::typeAhead(const std::string& keys) {
  typingAhead_ = true;
  type(keys);
  typingAhead_ = false;
}

std::string RecordingContext::text() {
  // Runs at least one client turn and at most 100, stopping once nothing is in flight or held.
  // Each turn can resend events that produce new messages.
  for (int turn = 0; turn < 100 && (turn == 0 || !inFlight_.empty() || !held_.empty()); ++turn) {
    clientTurn();
  }
  return encode(buffer_);
}

void RecordingContext::ximKey(const XimEvent& sent) {
  // synced holds when every in-flight message is a commit. A pending key or release, or keys
  // already held, make this event wait in held_, which keeps keys in order.
  const bool synced = std::none_of(inFlight_.begin(), inFlight_.end(), [](const XimMessage& m) {
    return m.kind != XimMessage::Kind::Commit;
  });
  if (!synced || !held_.empty()) {
    held_.push_back(sent);
    return;
  }
  bool filtered = false;
  {
    // The blocker holds the instance's output to this context until the key event ends, so
    // consecutive commits merge.
    fcitx::InputContextEventBlocker blocker(this);
    fcitx::KeyEvent event(this, sent.key, sent.release, sent.time);
    filtered = keyEvent(event);
  }
  if (!filtered) {
    // Fcitx forwards the event back as it came.
    inFlight_.push_back({sent.release ? XimMessage::Kind::Release : XimMessage::Kind::Key, "",
                         sent.key, sent.time});
    scheduleTurn();
  }
}

void RecordingContext::scheduleTurn() {
  // At most one deferred turn is pending at a time.
  if (!clientTurn_) {
    clientTurn_ = loop_.addDeferEvent([this](fcitx::EventSource*) {
      auto spent = std::move(clientTurn_);
      clientTurn();
      return true;
    });
  }
}

void RecordingContext::clientTurn() {
  if (!xim_) {
    return;
  }
  // The whole batch is taken, so messages caused during this turn wait for the next one.
  const auto batch = std::move(inFlight_);
  inFlight_.clear();
  // A change shown puts the client into its wait; what it takes there comes
  // out newest first, and only the first is recognised. A commit is
  // registered as it is taken, newest first, and shows when its key press
  // is recognised: the newest registered one.
  bool waiting = blocked_;
  bool changed = false;
  std::vector<XimMessage> duringWait;
  for (const auto& message : batch) {
    if (message.kind == XimMessage::Kind::Commit) {
      registered_.push_front(message.text);
    }
    if (waiting) {
      duringWait.push_back(message);
    } else {
      changed = waiting = show(message);
    }
  }
  // What libX11 did not recognise goes back to the input method as an event
  // the client sends: a commit as its own key press, with no key code.
  std::vector<XimEvent> resent;
  // Walking backwards puts the newest first. With [commit A, key k, commit B], the last message
  // shows the newest registered commit, k is resent as itself, and A is resent as a None key press
  // with code 0, in that order.
  for (size_t i = duringWait.size(); i-- > 0;) {
    const auto& message = duringWait[i];
    if (i + 1 == duringWait.size()) {
      changed = show(message) || changed;
    } else if (message.kind == XimMessage::Kind::Commit) {
      resent.push_back({fcitx::Key(FcitxKey_None, fcitx::KeyStates(), 0), false, 0});
    } else {
      resent.push_back({message.key, message.kind == XimMessage::Kind::Release, message.time});
    }
  }
  // blocked_ carries into the next turn whether the client ended this turn waiting.
  blocked_ = changed;
  // The keys the client sent before it took a forwarded key reach the input
  // method first, then what it sends back.
  auto held = std::move(held_);
  held_.clear();
  held.insert(held.end(), resent.begin(), resent.end());
  // Replaying through ximKey can put later events back into held_ once one of them leaves a key in
  // flight.
  for (const auto& event : held) {
    ximKey(event);
  }
}

bool RecordingContext::show(const XimMessage& message) {
  // A commit message, or a resent None key with code 0, shows the newest registered commit, and
  // with none registered it changes nothing. A key is applied to the buffer. A release changes
  // nothing.
  const bool commit = message.kind == XimMessage::Kind::Commit ||
                      (message.kind == XimMessage::Kind::Key && message.key.code() == 0 &&
                       message.key.sym() == FcitxKey_None);
  if (commit) {
    if (registered_.empty()) {
      return false;
    }
    insert(decode(registered_.front()));
    registered_.pop_front();
    return true;
  }
  if (message.kind == XimMessage::Kind::Key) {
    applyKey(message.key);
    return true;
  }
  return false;
}

std::string RecordingContext::panelPreedit() const {
  return const_cast<RecordingContext*>(this)->inputPanel().preedit().toString();
}

void RecordingContext::setText(const std::string& text, unsigned int cursor, unsigned int anchor) {
  buffer_ = decode(text);
  // Clamped to the length in code points: setText("ab", 5, 0) leaves cursor 2 and anchor 0.
  cursor_ = std::min<unsigned int>(cursor, buffer_.size());
  anchor_ = std::min<unsigned int>(anchor, buffer_.size());
  reportSurrounding();
}

void RecordingContext::reportSurrounding() {
  // A deferred report is dropped because this one supersedes it.
  pendingReport_.reset();
  // A late reader keeps readsLate_ + 1 readings and reports the oldest. With readsLate_ 1, it
  // reports the text as it was one report earlier.
  if (readsLate_ > 0) {
    readings_.emplace_back(buffer_, cursor_);
    if (readings_.size() > readsLate_ + 1) {
      readings_.pop_front();
    }
    auto flags = capabilityFlags();
    // While unreadable_ counts down, surrounding text is withdrawn instead, one report at a time.
    if (unreadable_ > 0) {
      --unreadable_;
      setCapabilityFlags(flags.unset(fcitx::CapabilityFlag::SurroundingText));
      return;
    }
    setCapabilityFlags(flags |= fcitx::CapabilityFlag::SurroundingText);
    const auto& [text, cursor] = readings_.front();
    surroundingText().setText(encode(text), cursor, cursor);
    updateSurroundingText();
    return;
  }
  if (!reporting_ || !capabilityFlags().test(fcitx::CapabilityFlag::SurroundingText)) {
    return;
  }
  // With buffer "ab", cursor 1 and preedit "x", the report is "axb" with cursor and anchor at 2.
  if (reportsPreedit_ && !preedit_.empty()) {
    // The preedit stands in the text at the cursor, the cursor after it.
    const auto preedit = decode(preedit_);
    auto text = buffer_;
    text.insert(cursor_, preedit);
    const auto cursor = static_cast<unsigned int>(cursor_ + preedit.size());
    surroundingText().setText(encode(text), cursor, cursor);
  } else {
    surroundingText().setText(encode(buffer_), cursor_, anchor_);
  }
  updateSurroundingText();
}

void RecordingContext::changed() {
  // The toolkit reports the new text on its next main-loop turn.
  if (!pendingReport_ && !lagging_ && !withKeys_) {
    pendingReport_ = loop_.addDeferEvent([this](fcitx::EventSource*) {
      auto spent = std::move(pendingReport_);
      reportSurrounding();
      return true;
    });
  }
}

void RecordingContext::insert(const std::u32string& text) {
  // The selection is replaced and both ends move past the new text. For "abcd" with cursor 3 and
  // anchor 1, inserting "x" gives "axd" with cursor 2.
  const unsigned int from = std::min(cursor_, anchor_);
  const unsigned int to = std::max(cursor_, anchor_);
  buffer_.replace(from, to - from, text);
  cursor_ = anchor_ = from + text.size();
  changed();
}

void RecordingContext::commitStringImpl(const std::string& text) {
  // Inside the window of ignoring after a reset, a commit is only logged.
  if (ignoring()) {
    events_.push_back("commit-ignored:" + text);
    return;
  }
  events_.push_back("commit:" + text);
  commits_ += text;
  if (xim_) {
    inFlight_.push_back({XimMessage::Kind::Commit, text, fcitx::Key(), 0});
    scheduleTurn();
    return;
  }
  // A commit equal to the pressed key's character leaves guessedCursor_ where it was, so a
  // guessing field keeps its guess.
  const bool ownKey = pressed_ && text == fcitx::Key::keySymToUTF8(pressed_->sym());
  deliver([this, text, ownKey]() {
    insert(decode(text));
    if (!ownKey) {
      guessedCursor_ = cursor_;
    }
  });
}

void RecordingContext::deleteSurroundingTextImpl(int offset, unsigned int size) {
  events_.push_back("delete:" + std::to_string(offset) + "," + std::to_string(size));
  deliver([this, offset, size]() { deleteText(offset, size); });
}

void RecordingContext::deleteText(int offset, unsigned int size) {
  // For a guessing field the offset counts from the guess: guess 5, offset -2 and size 2 delete
  // [3,5). A range outside the buffer is logged and skipped. The real cursor moves back by size
  // when it lies past the range, or to the start when inside it.
  const long start = static_cast<long>(guessesCursor_ ? guessedCursor_ : cursor_) + offset;
  const long end = start + static_cast<long>(size);
  if (start < 0 || end > static_cast<long>(buffer_.size())) {
    events_.push_back("delete-out-of-range");
    return;
  }
  buffer_.erase(static_cast<size_t>(start), size);
  guessedCursor_ = static_cast<unsigned int>(start);
  if (cursor_ >= end) {
    cursor_ -= size;
  } else if (cursor_ > start) {
    cursor_ = static_cast<unsigned int>(start);
  }
  anchor_ = cursor_;
  changed();
}

void RecordingContext::forwardKeyImpl(const fcitx::ForwardKeyEvent& key) {
  if (xim_) {
    using Kind = XimMessage::Kind;
    // In XIM mode, both press and release travel back to the client as messages.
    inFlight_.push_back(
        {key.isRelease() ? Kind::Release : Kind::Key, "", key.rawKey(), key.time()});
    scheduleTurn();
  }
  if (key.isRelease()) {
    return;
  }
  events_.push_back("forward:" + key.rawKey().toString());
  // XIM clients get keys only as messages and dropping clients ignore them. Both still log the
  // forward.
  if (xim_ || dropsForwardedKeys_) {
    return;
  }
  deliver([this, raw = key.rawKey()]() {
    // A key arriving through the signal timer waits in putKeys_, so it is handled after all output
    // queued with it.
    if (withKeys_ && !inKey_) {
      putKeys_.push_back(raw);
    } else {
      handleKey(raw);
    }
  });
}

void RecordingContext::handleKey(const fcitx::Key& key) {
  if (!lagging_) {
    ownKey(key);
    return;
  }
  // A lagging client handles the key later: lagMs_ later on a timer, or else on the next deferred
  // turn. lateKeys_ keeps the sources until destruction.
  if (lagMs_ > 0) {
    lateKeys_.push_back(loop_.addTimeEvent(
        CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + static_cast<uint64_t>(lagMs_) * 1000, 0,
        [this, key](fcitx::EventSourceTime*, uint64_t) {
          ownKey(key);
          return true;
        }));
    return;
  }
  lateKeys_.push_back(loop_.addDeferEvent([this, key](fcitx::EventSource*) {
    ownKey(key);
    return true;
  }));
}

void RecordingContext::ownKey(const fcitx::Key& key) {
  // When that option is on, each own key makes the next readsLate_ readings unreadable.
  unreadable_ = unreadableAfterOwnKeys_ ? readsLate_ : 0;
  if (!resetsAfterOwnKeys_) {
    applyKey(key);
    return;
  }
  // With resets on, a key that changed the text, cursor or anchor, or any key while composing,
  // resets the context afterwards. Backspace while composing cancels the composition instead of
  // editing.
  const bool composing = !preedit_.empty();
  const auto before = std::tuple(buffer_, cursor_, anchor_);
  if (composing && key.sym() == FcitxKey_BackSpace) {
    events_.push_back("composition-cancelled:" + preedit_);
    preedit_.clear();
  } else {
    applyKey(key);
  }
  if (composing) {
    // 100,000 µs, a 100 ms window.
    ignoreUntilUs_ = fcitx::now(CLOCK_MONOTONIC) + 100'000;
  } else if (before == std::tuple(buffer_, cursor_, anchor_)) {
    // A key that changed nothing ends nothing.
    return;
  }
  if (readsLate_ > 0) {
    // Its toolkit reads the text as it resets.
    reportSurrounding();
  }
  reset();
}

bool RecordingContext::ignoring() const { return fcitx::now(CLOCK_MONOTONIC) < ignoreUntilUs_; }

void RecordingContext::updatePreeditImpl() {
  if (ignoring()) {
    return;
  }
  const auto& preedit = inputPanel().clientPreedit();
  // underlined holds only when the preedit is non-empty and every character carries Underline.
  bool underlined = preedit.size() > 0;
  for (size_t i = 0; i < preedit.size(); ++i) {
    underlined = underlined && preedit.formatAt(i).test(fcitx::TextFormatFlag::Underline);
  }
  deliver([this, text = preedit.toString(), cursor = preedit.cursor(), underlined]() {
    preedit_ = text;
    preeditCursor_ = cursor;
    preeditUnderlined_ = underlined;
    if (reportsPreedit_) {
      changed();
    }
  });
}

void RecordingContext::applyKey(const fcitx::Key& key) {
  // Backspace removes the selection if there is one, otherwise the character before the cursor.
  // The arrows move the cursor and collapse the selection.
  switch (key.sym()) {
    case FcitxKey_BackSpace:
      if (cursor_ != anchor_) {
        insert({});
      } else if (cursor_ > 0) {
        buffer_.erase(cursor_ - 1, 1);
        anchor_ = --cursor_;
        changed();
      }
      return;
    case FcitxKey_Return:
      insert(U"\n");
      return;
    case FcitxKey_Left:
      if (cursor_ > 0) {
        --cursor_;
      }
      anchor_ = cursor_;
      changed();
      return;
    case FcitxKey_Right:
      if (cursor_ < buffer_.size()) {
        ++cursor_;
      }
      anchor_ = cursor_;
      changed();
      return;
    default:
      break;
  }
  // Keys with Ctrl, Alt or Super insert nothing. The edit keys above are handled whatever their
  // states.
  if (key.states().testAny(
          fcitx::KeyStates{fcitx::KeyState::Ctrl, fcitx::KeyState::Alt, fcitx::KeyState::Super})) {
    return;
  }
  const uint32_t c = fcitx::Key::keySymToUnicode(key.sym());
  // Characters below 0x20 insert nothing. Shift uppercases only a to z.
  if (c >= 0x20) {
    std::u32string s(1, static_cast<char32_t>(c));
    if (key.states().test(fcitx::KeyState::Shift) && c >= 'a' && c <= 'z') {
      s[0] = static_cast<char32_t>(c - 'a' + 'A');
    }
    insert(s);
  }
}

}  // namespace quorvel_test
