/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "quorvel_state.h"

#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/cutf8.h>
#include <fcitx-utils/log.h>
#include <fcitx-utils/textformatflags.h>
#include <fcitx/inputpanel.h>
#include <fcitx/surroundingtext.h>
#include <fcitx/text.h>
#include <fcitx/userinterface.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <utility>

#include "client_keys.h"
#include "config_store.h"
#include "xim_pacing.h"

namespace fcitx {

namespace {

// Every key at its default, so that removing the file really restores the
// defaults when sent as a patch ("app_profiles": {} means the built-in ones).
constexpr const char* kDefaultConfig =
    "{\"input_method\":\"telex\",\"tone_style\":\"new\",\"spell_check\":true,"
    "\"w_as_u\":false,\"bracket_keys\":false,\"quick_telex\":false,"
    "\"allow_coda_k\":false,\"macro_enabled\":true,\"macro_digits\":false,"
    "\"macro_undo\":true,\"macro_in_off_mode\":false,\"macros\":{},"
    "\"auto_capitalize\":false,\"excluded_apps\":[],\"app_modes\":{},"
    "\"default_vietnamese\":true,\"edit_previous_word\":true,"
    "\"app_profiles\":{},\"restore_after_space\":true,\"smart_caps\":false,"
    "\"english_words\":false,\"unicode_form\":\"NFC\",\"schema_version\":1}";

struct FieldInfo {
  uint32_t kind;
  bool disable;
};

FieldInfo fieldInfo(CapabilityFlags flags) {
  const bool disable = flags.test(CapabilityFlag::Disable);
  uint32_t kind = QVL_FIELD_NORMAL;
  if (flags.test(CapabilityFlag::Password) || disable) {
    kind = QVL_FIELD_PASSWORD;
  } else if (flags.test(CapabilityFlag::Url)) {
    kind = QVL_FIELD_URL;
  } else if (flags.test(CapabilityFlag::Sensitive)) {
    kind = QVL_FIELD_PASSWORD;
  } else if (flags.test(CapabilityFlag::Email)) {
    kind = QVL_FIELD_EMAIL;
  } else if (flags.test(CapabilityFlag::Digit) || flags.test(CapabilityFlag::Dialable) ||
             flags.test(CapabilityFlag::Number)) {
    kind = QVL_FIELD_NUMBER;
  } else if (flags.test(CapabilityFlag::Terminal)) {
    kind = QVL_FIELD_TERMINAL;
  }
  return {kind, disable};
}

// How long keys wait at most for the application to show a key it handles
// itself. A report that will show the key ends the wait when it comes, so
// that wait can be long: a loaded machine can take well over the short time
// to handle a key. Otherwise the whole time is waited: short, but long for
// Enter where the application reports nothing, because such an application
// (Chromium) can take a forwarded key after the edits sent after it, and
// Enter out of order moves words to another line or message.
constexpr uint64_t kHoldUs = 80'000;
constexpr uint64_t kHoldLongUs = 200'000;
// A client that resets after each key that changes its text shows when it
// has taken a Backspace or an Enter: those wait for the reset, however
// busy the client is, up to a time no stall of a working client reaches.
constexpr uint64_t kHoldForResetUs = 1'000'000;

// Presses remembered for their releases: more keys than anyone holds at once.
constexpr size_t kMaxConsumedPresses = 16;

// A release carries the code of its press; a key without a code (a test's,
// or a synthetic one) is known by its symbol.
bool samePhysicalKey(const Key& press, const Key& release) {
  return press.code() != 0 || release.code() != 0 ? press.code() == release.code()
                                                  : press.sym() == release.sym();
}

// The text a plain key types, or nothing.
std::string typedCharacter(const Key& key) {
  if (key.states().testAny(
          KeyStates{KeyState::Ctrl, KeyState::Alt, KeyState::Super, KeyState::Meta})) {
    return {};
  }
  std::string text = QuorvelState::keyName(key.sym(), key.states());
  if (fcitx_utf8_strnlen(text.c_str(), text.size()) != 1 ||
      fcitx_utf8_get_char_validated(text.c_str(), static_cast<int>(text.size()), nullptr) < 0x20 ||
      text == "\x7f") {
    return {};
  }
  return text;
}

// An XIM client whose next event has not come: the next message goes
// after this all the same (nothing typed, so nothing to overtake).
constexpr uint64_t kXimAwaitUs = 100'000;

bool kindDisables(uint32_t kind) {
  return kind == QVL_FIELD_PASSWORD || kind == QVL_FIELD_NUMBER || kind == QVL_FIELD_EMAIL;
}

// Byte offset of the cursor in text; the whole text when the engine cannot
// place it.
size_t cursorByte(const std::string& text, unsigned int cursor) {
  const int32_t offset = qvl_char_to_byte_offset(text.c_str(), cursor);
  if (offset < 0 || static_cast<size_t>(offset) > text.size()) {
    return text.size();
  }
  return static_cast<size_t>(offset);
}

}  // namespace

QuorvelState::QuorvelState(EventLoop& loop, InputContext* ic, std::shared_ptr<ConfigStore> store,
                           Instance* instance)
    : eventLoop_(loop), ic_(ic), instance_(instance), configStore_(std::move(store)) {
  if (!ic_) {
    return;
  }
  const std::string text = configStore_ ? configStore_->text() : "";
  session_ = qvl_session_new(text.empty() ? nullptr : text.c_str(), QVL_OUTPUT_PREEDIT);
  if (!session_ && !text.empty()) {
    FCITX_WARN() << "quorvel: invalid config at startup, using defaults";
    session_ = qvl_session_new(nullptr, QVL_OUTPUT_PREEDIT);
  }
  configGeneration_ = configStore_ ? configStore_->generation() : 0;
  if (!session_) {
    FCITX_ERROR() << "quorvel: cannot create engine session";
  }
}

QuorvelState::~QuorvelState() {
  replaceTimer_.reset();
  drainTimer_.reset();
  queue_.clear();
  qvl_session_free(session_);
}

std::string QuorvelState::keyName(KeySym keysym, KeyStates states) {
  switch (keysym) {
    case FcitxKey_BackSpace:
      return "Backspace";
    case FcitxKey_Tab:
      return "Tab";
    case FcitxKey_Return:
    case FcitxKey_KP_Enter:
      return "Enter";
    case FcitxKey_Escape:
      return "Escape";
    case FcitxKey_Home:
      return "Home";
    case FcitxKey_End:
      return "End";
    case FcitxKey_Left:
      return "Left";
    case FcitxKey_Up:
      return "Up";
    case FcitxKey_Right:
      return "Right";
    case FcitxKey_Down:
      return "Down";
    case FcitxKey_Page_Up:
      return "PageUp";
    case FcitxKey_Page_Down:
      return "PageDown";
    case FcitxKey_Delete:
      return "Delete";
    default:
      break;
  }
  std::string text = Key::keySymToUTF8(keysym);
  if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z' && states.test(KeyState::Shift)) {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

void QuorvelState::keyEvent(KeyEvent& event) {
  if (!isXim()) {
    handleKeyEvent(event);
    return;
  }
  // An event the client sent after it took the last message: the next
  // message may go, before anything this event brings.
  const uint64_t time = now(CLOCK_MONOTONIC);
  if (ximEventFollows(static_cast<uint32_t>(event.time()), ximSentUs_, time)) {
    ximAwaitingClient_ = false;
    ximTimer_.reset();
  }
  if (event.rawKey().code() == 0 && event.rawKey().sym() == FcitxKey_None) {
    // libX11's own event, carrying a commit the client has yet to show: it
    // goes back unchanged, and alone.
    awaitXimClient(time);
    scheduleXim();
    return;
  }
  ximSyncKey_ = event.rawKey();
  sendXim();
  handleKeyEvent(event);
  if (!event.filtered()) {
    // The event goes back to the client as itself: a message of its own.
    if (ximAwaitingClient_) {
      event.filterAndAccept();
      queueXim({"", event.rawKey(), event.isRelease()});
    } else {
      awaitXimClient(time);
    }
  }
  scheduleXim();
}

void QuorvelState::handleKeyEvent(KeyEvent& event) {
  const Key& sent = event.rawKey();
  const Key raw = ic_ ? Key(clientKeySym(instance_, *ic_, sent), sent.states(), sent.code()) : sent;
  if (!session_) {
    return;
  }
  if (event.isRelease()) {
    // An XIM client whose key press was taken gets nothing for its release
    // either: every message it receives must be one it can show in order.
    const auto consumed =
        std::find_if(consumedPresses_.begin(), consumedPresses_.end(),
                     [&raw](const Key& key) { return samePhysicalKey(key, raw); });
    if (consumed != consumedPresses_.end()) {
      consumedPresses_.erase(consumed);
      event.filterAndAccept();
    }
    return;
  }
  const std::string name = keyName(raw.sym(), raw.states());
  if (name.empty()) {
    return;
  }
  const bool ctrl = raw.states().test(KeyState::Ctrl);
  const bool alt = raw.states().test(KeyState::Alt);
  const bool super = raw.states().test(KeyState::Super) || raw.states().test(KeyState::Meta);
  if (!replacing_ && !draining_ && !typedCharacter(raw).empty()) {
    // A toolkit puts a key it was let through back on its own event queue
    // (fcitx5-gtk on GDK's), and a slow application (Writer) takes it after
    // commits sent meanwhile: typing right after a cursor key waits until a
    // report shows the cursor moved, or a while.
    const uint64_t nowUs = now(CLOCK_MONOTONIC);
    if (nowUs < liveKeyUs_ + kHoldLongUs) {
      holdForClient(liveKeyUs_ + kHoldLongUs - nowUs);
      holdingForLiveKey_ = true;
    }
  }
  if (replacing_ || draining_) {
    event.filterAndAccept();
    queue_.push_back(QueuedKey{name, ctrl, alt, super, raw});
    if (holding_) {
      noteReport();
      if (!clientText_.awaitingKey() ||
          (holdingForLiveKey_ && clientText_.reportChangedSinceKey())) {
        // The application has shown the key it was handling: go on now,
        // and the keys after need not wait for it again.
        if (holdingForLiveKey_) {
          liveKeyUs_ = 0;
        }
        endHold();
      }
    }
    return;
  }
  noteReport();
  if (cursorLeftWord()) {
    // A click moved the cursor away from the word being typed, and not
    // every toolkit resets the input context for that: the word ends as it
    // is, and this key starts a new one.
    flushWord();
  }
  syncContext(false);
  if (isDisabled()) {
    return;
  }
  processKey(name, ctrl, alt, super, &event, raw);
  if (displayText().empty()) {
    wordStartLine_.reset();
  } else if (!wordStartLine_ && modelUsable()) {
    wordStartLine_ = *clientText_.line();
  }
  if (event.filtered() && isXim()) {
    if (consumedPresses_.size() >= kMaxConsumedPresses) {
      consumedPresses_.erase(consumedPresses_.begin());
    }
    consumedPresses_.push_back(raw);
  }
}

void QuorvelState::processKey(const std::string& name, bool ctrl, bool alt, bool super,
                              KeyEvent* event, const std::optional<Key>& key) {
  if (!session_) {
    return;
  }
  refreshSurrounding();
  if (key && alt && !ctrl && !super && !key->states().test(KeyState::Shift) &&
      key->sym() == FcitxKey_comma) {
    toggleVietnamese();
    if (event) {
      event->filterAndAccept();
    }
    return;
  }
  std::string before = displayText();
  if (before.empty() && modelUsable()) {
    before = *clientText_.line();
  }
  const QvlAction action = qvl_process_key(session_, name.c_str(), ctrl, alt, super);
  applyAction(action, event, before, key);
}

void QuorvelState::activate(const std::string& program) {
  if (!session_) {
    return;
  }
  active_ = true;
  syncConfig(true);
  syncUserWords();
  clientText_.forget();
  focusProgram(program);
  syncFieldKind();
  syncProfileMode();
}

// What is on its way to the client goes now. Keys typed before the focus
// left stay queued and go to this field, in order, as their wait ends:
// Chromium's omnibox leaves and regains focus as it updates its
// suggestions, and keys dropped then were lost.
void QuorvelState::sendPendingOutput() {
  ximTimer_.reset();
  while (!ximQueue_.empty()) {
    ximAwaitingClient_ = false;
    sendXim();
  }
  finishReplace();
  clientText_.forget();
}

// Ends the open word through the usual output and forgets it.
void QuorvelState::flushWord() {
  runEngine([this] { return qvl_flush(session_); });
  qvl_reset(session_);
  clearPreedit();
  clientPreedit_ = false;
  hasPreedit_ = false;
  wordStartLine_.reset();
}

void QuorvelState::deactivate(InputContextEvent& event) {
  if (!session_) {
    return;
  }
  active_ = false;
  sendPendingOutput();
  if (event.type() == EventType::InputContextFocusOut && clientPreedit_ && hasPreedit_) {
    // Fcitx or the client itself commits a client-drawn preedit on focus
    // out; committing it here as well would type it twice.
    qvl_reset(session_);
    clearPreedit();
    return;
  }
  flushWord();
}

void QuorvelState::reset() {
  if (!session_) {
    return;
  }
  // Applications reset while they handle keys of their own (a click, an
  // Enter): keys typed before are still delivered, in order, after the word.
  if (replacing_) {
    finishReplace();
  }
  if (clientPreedit_ && hasPreedit_ && ic_ &&
      ic_->capabilityFlags().test(CapabilityFlag::ClientUnfocusCommit)) {
    // Such a client commits its preedit itself, where it shows it, before
    // it resets; a commit from here would land again at the new cursor.
    qvl_reset(session_);
    clearPreedit();
  } else {
    flushWord();
  }
  wordStartLine_.reset();
  clientText_.reset(now(CLOCK_MONOTONIC));
  if (holding_ && !clientText_.reportsText()) {
    // Chromium resets its input context right after it has handled a key of
    // its own: the keys held behind that key may go now. Firefox, which at
    // times reads no text, resets at other moments too: a report ends its
    // holds.
    resetsAfterKeys_ = true;
    endHold();
  }
}

void QuorvelState::toggleVietnamese() {
  if (!session_ || isDisabled()) {
    return;
  }
  runEngine([this] { return qvl_toggle_vietnamese(session_); });
}

void QuorvelState::syncConfig(bool force) {
  if (!session_ || !configStore_) {
    return;
  }
  configStore_->refresh(force);
  if (configStore_->generation() == configGeneration_) {
    return;
  }
  // Never change the configuration in the middle of a word.
  if (!force && !displayText().empty()) {
    return;
  }
  const std::string before = displayText();
  const std::string& text = configStore_->text();
  QvlAction action{};
  const bool applied =
      qvl_apply_config_json(session_, text.empty() ? kDefaultConfig : text.c_str(), &action);
  configGeneration_ = configStore_->generation();
  if (applied) {
    applyAction(action, nullptr, before, std::nullopt);
  } else {
    FCITX_WARN() << "quorvel: invalid config JSON, keeping previous config path="
                 << configStore_->path();
  }
}

void QuorvelState::syncUserWords() {
  if (!session_ || !configStore_) {
    return;
  }
  if (configStore_->userWordsGeneration() == userWordsGeneration_) {
    return;
  }
  if (!configStore_->userWords().empty()) {
    qvl_add_dictionary_words(session_, configStore_->userWords().c_str(), true);
  }
  userWordsGeneration_ = configStore_->userWordsGeneration();
}

void QuorvelState::syncProgram() {
  if (!session_ || !ic_) {
    return;
  }
  const std::string& program = ic_->program();
  if (program == program_) {
    return;
  }
  if (!displayText().empty()) {
    return;
  }
  focusProgram(program);
}

void QuorvelState::focusProgram(const std::string& program) {
  program_ = program;
  runEngine(
      [&] { return qvl_focus_changed(session_, program.empty() ? nullptr : program.c_str()); });
}

void QuorvelState::syncFieldKind() {
  if (!session_ || !ic_) {
    return;
  }
  const CapabilityFlags flags = ic_->capabilityFlags();
  const FieldInfo info = fieldInfo(flags);
  if (info.kind == fieldKind_ && info.disable == clientDisabled_) {
    return;
  }
  FCITX_DEBUG() << "quorvel: field kind " << fieldKind_ << " -> " << info.kind
                << " password=" << flags.test(CapabilityFlag::Password)
                << " sensitive=" << flags.test(CapabilityFlag::Sensitive)
                << " url=" << flags.test(CapabilityFlag::Url)
                << " email=" << flags.test(CapabilityFlag::Email)
                << " number=" << flags.test(CapabilityFlag::Number)
                << " terminal=" << flags.test(CapabilityFlag::Terminal);
  const bool wasDisabled = isDisabled();
  const std::string before = displayText();
  const QvlAction action = qvl_set_field_kind(session_, info.kind);
  fieldKind_ = info.kind;
  clientDisabled_ = info.disable;
  if (!wasDisabled && (kindDisables(info.kind) || info.disable)) {
    // Text typed so far must not land in a password field.
    qvl_reset(session_);
    clearPreedit();
    FCITX_INFO() << "quorvel: field became disabled, composition dropped";
    return;
  }
  applyAction(action, nullptr, before, std::nullopt);
  if (clientDisabled_) {
    FCITX_INFO() << "quorvel: field disabled by client flags";
  }
}

void QuorvelState::syncProfileMode() {
  if (!session_ || isDisabled()) {
    return;
  }
  // Replace mode puts keys after its edits by forwarding them: a client
  // that drops forwarded keys gets preedits.
  const bool wanted = qvl_profile_output_mode(session_) == QVL_PROFILE_OUTPUT_REPLACE &&
                      hasSurrounding() && takesForwardedKeys();
  // Text is edited in place only where the application's text is known and
  // the cursor is not inside a word (after a click there); a word started
  // otherwise goes out as a preedit, and a word keeps the mode it started in.
  bool replace = wanted && clientText_.settled() && !wordAfterCursor();
  if (wanted && replace != replaceMode_ && !displayText().empty()) {
    replace = replaceMode_;
  }
  if (replace == replaceMode_) {
    return;
  }
  runEngine([&] {
    const QvlAction action =
        qvl_set_output_mode(session_, replace ? QVL_OUTPUT_REPLACE : QVL_OUTPUT_PREEDIT);
    replaceMode_ = replace;
    return action;
  });
}

void QuorvelState::syncContext(bool force) {
  syncConfig(force);
  syncUserWords();
  syncProgram();
  syncFieldKind();
  if (!isDisabled()) {
    syncProfileMode();
  }
}

std::string QuorvelState::displayText() const {
  if (!session_) {
    return {};
  }
  const char* text = qvl_display_text(session_);
  return text ? std::string(text) : std::string();
}

bool QuorvelState::enabled() const { return session_ && qvl_is_enabled(session_); }

bool QuorvelState::isXim() const { return ic_ && std::string_view(ic_->frontend()) == "xim"; }

bool QuorvelState::takesForwardedKeys() const {
  // fcitx5-gtk's GTK4 module drops forwarded keys; the D-Bus clients that
  // replay them ask Fcitx to order keys after commits.
  return !ic_ || std::string_view(ic_->frontend()) != "dbus" ||
         ic_->capabilityFlags().test(CapabilityFlag::KeyEventOrderFix);
}

// fcitx5-gtk waits for Fcitx's answer to each key in Firefox (the
// applications it runs in sync mode by default): a key left to Firefox is
// handled at once, before the next key reaches Fcitx.
bool QuorvelState::handlesKeysInReply() const {
  return ic_ && std::string_view(ic_->frontend()) == "dbus" &&
         std::string_view(ic_->program()).starts_with("firefox");
}

bool QuorvelState::isDisabled() const { return clientDisabled_ || kindDisables(fieldKind_); }

bool QuorvelState::hasSurrounding() const {
  if (!ic_ || !ic_->capabilityFlags().test(CapabilityFlag::SurroundingText)) {
    return false;
  }
  const auto& surrounding = ic_->surroundingText();
  return surrounding.isValid() && surrounding.cursor() == surrounding.anchor();
}

bool QuorvelState::hasComposition() const { return hasPreedit_ || !displayText().empty(); }

void QuorvelState::applyAction(const QvlAction& action, KeyEvent* event, const std::string& before,
                               const std::optional<Key>& key) {
  if (!session_) {
    return;
  }
  // Deletions are planned against what the application will hold when they
  // arrive, never against a report that may predate the last edits, and
  // only when that text is known: otherwise they are refused.
  std::string snapshot;
  uint32_t cursor = 0;
  const bool known = modelUsable();
  if (known) {
    // The text after the cursor as reported: a word there forbids deleting.
    const auto& surrounding = ic_->surroundingText();
    const std::string& line = *clientText_.line();
    cursor = static_cast<uint32_t>(
        std::max(0, qvl_char_to_utf16_offset(line.c_str(), static_cast<uint32_t>(fcitx_utf8_strnlen(
                                                               line.c_str(), line.size())))));
    snapshot =
        line + surrounding.text().substr(cursorByte(surrounding.text(), surrounding.cursor()));
  }
  QvlPlan plan{};
  if (!qvl_plan_action_with_fallback(session_, &action, fieldKind_, before.c_str(),
                                     known ? snapshot.c_str() : nullptr, cursor, cursor, false,
                                     QVL_FALLBACK_OFF, &plan)) {
    failSafe(event, key);
    return;
  }
  const std::string text = plan.text ? plan.text : "";
  switch (plan.kind) {
    case QVL_PLAN_NONE:
      if (key) {
        deliverKey(*key, event);
      }
      break;
    case QVL_PLAN_PREEDIT:
      applyPreedit(text, plan.cursor_utf16, event);
      break;
    case QVL_PLAN_COMMIT:
      applyCommit(text, plan.forward_key, event, key);
      break;
    case QVL_PLAN_REPLACE:
      if (plan.delete_chars == 0) {
        applyCommit(text, plan.forward_key, event, key);
      } else {
        startReplace(text, plan.delete_chars, plan.forward_key, key, event, plan.wait_ms);
      }
      break;
    default:
      failSafe(event, key);
      break;
  }
}

void QuorvelState::applyPreedit(const std::string& text, uint32_t cursorUtf16, KeyEvent* event) {
  if (!ic_) {
    return;
  }
  ic_->inputPanel().reset();
  clientPreedit_ = false;
  hasPreedit_ = !text.empty();
  if (!text.empty()) {
    Text preedit;
    preedit.append(text, TextFormatFlag::Underline);
    const int32_t offset = qvl_utf16_to_byte_offset(text.c_str(), cursorUtf16);
    preedit.setCursor(offset < 0 || static_cast<size_t>(offset) > text.size()
                          ? static_cast<int>(text.size())
                          : offset);
    if (ic_->capabilityFlags().test(CapabilityFlag::Preedit)) {
      ic_->inputPanel().setClientPreedit(preedit);
      clientPreedit_ = true;
    } else {
      ic_->inputPanel().setPreedit(preedit);
    }
  }
  ic_->updatePreedit();
  ic_->updateUserInterface(UserInterfaceComponent::InputPanel);
  if (event) {
    event->filterAndAccept();
  }
}

void QuorvelState::applyCommit(const std::string& text, bool forward, KeyEvent* event,
                               const std::optional<Key>& key) {
  if (!ic_) {
    return;
  }
  if (forward && key && event && isXim()) {
    // The key's character goes out in the same commit: one message. A key
    // whose character the client knows better (a shifted symbol: Fcitx's
    // idea of the modifiers can lag behind the client's) or that has none
    // follows the text as itself.
    const bool letter = key->sym() < 0x80 && std::isalpha(static_cast<int>(key->sym()));
    const std::string typed =
        letter || !key->states().test(KeyState::Shift) ? typedCharacter(*key) : "";
    commitText(text + typed);
    clearPreedit();
    if (!typed.empty()) {
      event->filterAndAccept();
    }
    return;
  }
  commitText(text);
  clearPreedit();
  if (forward && key) {
    // The key goes on to the application after the text.
    deliverKey(*key, event);
  } else if (event && !forward) {
    event->filterAndAccept();
  }
}

void QuorvelState::startReplace(const std::string& text, uint32_t deleteChars, bool forward,
                                const std::optional<Key>& key, KeyEvent* event, uint32_t waitMs) {
  if (!ic_ || replacing_) {
    return;
  }
  // Deletion and text leave together from the timer: a deletion sent while
  // a key is handled could overtake commits that travel with the key's reply.
  replacing_ = true;
  pendingDelete_ = deleteChars;
  pendingText_ = text;
  pendingForward_ = forward;
  pendingKey_ = key;
  if (event) {
    event->filterAndAccept();
  }
  scheduleReplaceCommit(waitMs);
}

void QuorvelState::failSafe(KeyEvent* event, const std::optional<Key>& key) {
  FCITX_WARN() << "quorvel: plan fail-safe, not touching surrounding text";
  // Only a composition shown as a preedit would be lost; a word that is
  // already in the application's text must not be typed a second time.
  const std::string display = displayText();
  const bool preedit = hasPreedit_;
  if (!display.empty() && preedit) {
    commitText(display);
  }
  qvl_reset(session_);
  clearPreedit();
  if (key && !display.empty() && !preedit && !retrying_) {
    // A word reopened in the application's text that cannot be edited
    // there: the key starts a new word, as if nothing had been reopened.
    retrying_ = true;
    const KeyStates states = key->states();
    processKey(keyName(key->sym(), states), states.test(KeyState::Ctrl), states.test(KeyState::Alt),
               states.test(KeyState::Super) || states.test(KeyState::Meta), event, key);
    retrying_ = false;
    return;
  }
  if (key) {
    deliverKey(*key, event);
  }
}

std::unique_ptr<EventSourceTime> QuorvelState::makeTimer(uint64_t delayUs,
                                                         std::function<void()> callback) {
  try {
    auto timer =
        eventLoop_.addTimeEvent(CLOCK_MONOTONIC, now(CLOCK_MONOTONIC) + delayUs, 1000,
                                [callback = std::move(callback)](EventSourceTime*, uint64_t) {
                                  // The callback may destroy this timer, and this closure with
                                  // it: run a copy.
                                  auto run = callback;
                                  run();
                                  return true;
                                });
    if (timer) {
      timer->setOneShot();
    }
    return timer;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void QuorvelState::scheduleReplaceCommit(uint32_t waitMs) {
  replaceTimer_ = makeTimer(uint64_t{waitMs} * 1000, [this]() {
    auto spent = std::move(replaceTimer_);
    finishReplace();
  });
  if (!replaceTimer_) {
    finishReplace();
  }
}

void QuorvelState::finishReplace() {
  if (!replacing_) {
    return;
  }
  replacing_ = false;
  replaceTimer_.reset();
  if (ic_) {
    if (pendingDelete_ > 0) {
      ic_->deleteSurroundingText(-static_cast<int>(pendingDelete_), pendingDelete_);
      clientText_.deleted(pendingDelete_, now(CLOCK_MONOTONIC));
    }
    commitText(pendingText_);
    clearPreedit();
    if (pendingForward_ && pendingKey_) {
      deliverKey(*pendingKey_, nullptr);
    }
  }
  pendingDelete_ = 0;
  pendingText_.clear();
  pendingForward_ = false;
  pendingKey_.reset();
  schedulePostCommitDrain();
}

void QuorvelState::schedulePostCommitDrain() {
  if (holding_) {
    // The hold drains the queue itself.
    return;
  }
  drainTimer_.reset();
  draining_ = true;
  drainTimer_ = makeTimer(10000, [this]() {
    draining_ = false;
    auto spent = std::move(drainTimer_);
    drainQueue();
  });
  if (!drainTimer_) {
    draining_ = false;
    drainQueue();
  }
}

void QuorvelState::drainQueue() {
  while (!replacing_ && !draining_ && !queue_.empty()) {
    QueuedKey k = std::move(queue_.front());
    queue_.pop_front();
    noteReport();
    syncContext(false);
    if (isDisabled()) {
      forwardQueuedKey(k.key);
    } else {
      processKey(k.name, k.ctrl, k.alt, k.super, nullptr, k.key);
    }
  }
  if (queue_.empty() && !replacing_ && !draining_ && !active_) {
    // The last keys typed before the focus left or the input method was
    // switched: their word ends with them.
    flushWord();
  }
}

void QuorvelState::refreshSurrounding() {
  if (!session_) {
    return;
  }
  if (!modelUsable()) {
    qvl_set_surrounding_text(session_, nullptr);
    return;
  }
  if (wordAfterCursor()) {
    // Inside a word: nothing before the cursor may be edited.
    qvl_set_surrounding_text(session_, nullptr);
    return;
  }
  qvl_set_surrounding_text(session_, clientText_.line()->c_str());
}

bool QuorvelState::cursorLeftWord() const {
  if (!modelUsable() || displayText().empty()) {
    return false;
  }
  const std::string& line = *clientText_.line();
  // The word is in the text before the cursor in replace mode; a preedit
  // leaves the text as it was when the word began.
  return replaceMode_ ? !std::string_view(line).ends_with(displayText())
                      : wordStartLine_ && line != *wordStartLine_;
}

bool QuorvelState::wordAfterCursor() const {
  if (!hasSurrounding()) {
    return false;
  }
  const auto& surrounding = ic_->surroundingText();
  const std::string& text = surrounding.text();
  const size_t at = cursorByte(text, surrounding.cursor());
  if (at >= text.size()) {
    return false;
  }
  const uint32_t c =
      fcitx_utf8_get_char_validated(text.c_str() + at, static_cast<int>(text.size() - at), nullptr);
  return qvl_is_word_codepoint(c);
}

void QuorvelState::noteReport() {
  std::optional<std::string> line;
  if (hasSurrounding()) {
    const auto& surrounding = ic_->surroundingText();
    const std::string& text = surrounding.text();
    line.emplace(
        lastLine(std::string_view(text).substr(0, cursorByte(text, surrounding.cursor()))));
    // LibreOffice reports the preedit it shows as part of its text, before
    // the cursor: the text is the line the word began on.
    if (!replaceMode_ && wordStartLine_ && *line == *wordStartLine_ + displayText()) {
      line = wordStartLine_;
    }
  }
  clientText_.report(line, now(CLOCK_MONOTONIC));
}

bool QuorvelState::modelUsable() const {
  // fcitx5-gtk's GTK4 module answers each key before it handles a deletion
  // (a signal, taken on a later main-loop turn), so a key typed right after
  // a word was reopened moved its cursor first: nothing before the cursor
  // is edited there.
  return hasSurrounding() && takesForwardedKeys() && clientText_.settled();
}

void QuorvelState::commitText(const std::string& text) {
  if (!ic_ || text.empty()) {
    return;
  }
  if (isXim()) {
    queueXim({text, Key(), false});
    sendXim();
    return;
  }
  ic_->commitString(text);
  clientText_.committed(text, now(CLOCK_MONOTONIC));
}

void QuorvelState::queueXim(XimMessage message) {
  if (!message.text.empty() && !ximQueue_.empty() && !ximQueue_.back().text.empty()) {
    ximQueue_.back().text += message.text;
  } else {
    ximQueue_.push_back(std::move(message));
  }
}

// While the client has not taken the last message, the next one waits for
// its next event, or for kXimAwaitUs when none comes.
void QuorvelState::scheduleXim() {
  if (ximTimer_ || ximQueue_.empty() || !ximAwaitingClient_) {
    return;
  }
  ximTimer_ = makeTimer(kXimAwaitUs, [this]() {
    auto spent = std::move(ximTimer_);
    ximAwaitingClient_ = false;
    sendXim();
    scheduleXim();
  });
  if (!ximTimer_) {
    ximAwaitingClient_ = false;
  }
}

// Sends the first message of the queue unless the client has yet to take
// the last one. A commit goes after a forwarded release of the client's
// last key: Fcitx then holds the client's next event until the client has
// taken that release. Taken one by one, the release comes before the
// commit on the wire; taken together in one wait, the commit's key press is
// put in front and is the one libX11 recognises, so the commit shows before
// the client's next event either way (sent the other way round, the commit
// could still wait behind the release and a later commit overtake it).
void QuorvelState::sendXim() {
  if (ximAwaitingClient_ || ximQueue_.empty()) {
    return;
  }
  const XimMessage message = std::move(ximQueue_.front());
  ximQueue_.pop_front();
  if (!ic_) {
    return;
  }
  if (message.text.empty()) {
    ic_->forwardKey(message.key, message.release);
  } else {
    if (ximSyncKey_.code() != 0) {
      ic_->forwardKey(ximSyncKey_, true);
    }
    ic_->commitString(message.text);
  }
  awaitXimClient(now(CLOCK_MONOTONIC));
}

// A message went out at nowUs: the client's events stamped before it no
// longer let the next one go.
void QuorvelState::awaitXimClient(uint64_t nowUs) {
  ximAwaitingClient_ = true;
  ximSentUs_ = nowUs;
}

// Hands on a key the engine did not consume. A plain character travels as a
// commit, and in replace mode a Backspace the model can check as a
// deletion, in order with the edits around them; any other key
// goes to the application itself (a live event is left alone where the
// client reports its text; a queued one, or any where it reports none, is
// forwarded), which handles it in its own time.
void QuorvelState::deliverKey(const Key& key, KeyEvent* event) {
  if (event && isXim()) {
    // The key goes back to the client as itself, as with the plain
    // keyboard; the client holds its next keys until it has taken it.
    return;
  }
  const bool plain = !key.states().testAny(
      KeyStates{KeyState::Ctrl, KeyState::Alt, KeyState::Super, KeyState::Meta});
  if (ic_ && plain && key.sym() == FcitxKey_BackSpace) {
    // In preedit mode nothing of ours is in the text to keep it in order
    // with, and a field may place a deletion where it guesses its cursor is
    // (Firefox): the key goes to the application.
    if (replaceMode_ && modelUsable() && !clientText_.line()->empty() && !replacing_) {
      startReplace("", 1, false, std::nullopt, event, 0);
      return;
    }
  } else if (const std::string text = typedCharacter(key); ic_ && !text.empty()) {
    if (event) {
      event->filterAndAccept();
    }
    commitText(text);
    return;
  }
  // A client that reports no text (Chromium) takes a key it was told to
  // handle on a later turn of its own, after commits sent meanwhile: its
  // keys are forwarded to it instead, and the typing after them waits.
  if (event && (hasSurrounding() || !takesForwardedKeys())) {
    keyToApplication(key, false);
  } else {
    if (event) {
      event->filterAndAccept();
    }
    forwardQueuedKey(key);
  }
}

void QuorvelState::keyToApplication(const Key& key, bool forwarded) {
  using Effect = ClientText::KeyEffect;
  Effect effect = Effect::Unknown;
  std::string text;
  const bool plain = !key.states().testAny(
      KeyStates{KeyState::Ctrl, KeyState::Alt, KeyState::Super, KeyState::Meta});
  if (plain) {
    switch (key.sym()) {
      case FcitxKey_BackSpace:
        effect = Effect::Backspace;
        break;
      case FcitxKey_Return:
      case FcitxKey_KP_Enter:
        effect = Effect::NewLine;
        break;
      case FcitxKey_Escape:
      case FcitxKey_Delete:
        effect = Effect::Nothing;
        break;
      default:
        text = keyName(key.sym(), key.states());
        if (fcitx_utf8_strnlen(text.c_str(), text.size()) == 1) {
          effect = Effect::Character;
        }
        break;
    }
  }
  clientText_.keyHandledByApplication(effect, text, now(CLOCK_MONOTONIC));
  if (!forwarded && handlesKeysInReply()) {
    // Nothing typed later can overtake it.
    return;
  }
  // Held keys would have to be forwarded later: a client that drops
  // forwarded keys gets them live, and handles each in turn (fcitx5-gtk's
  // GTK4 module waits for the reply to every key).
  if (effect == Effect::Nothing || !takesForwardedKeys()) {
    return;
  }
  if (effect == Effect::Unknown) {
    // A toolkit queues a forwarded key behind the commits it is handed at
    // once (fcitx5-qt posts it as a window-system event), so a cursor key
    // forwarded with typing queued after it would land after its text. No
    // report can show where it went: the typing waits a while. More cursor
    // keys need not wait, and a key typed later reaches Fcitx only after
    // the client has taken this one.
    const bool typingNext = !queue_.empty() && !typedCharacter(queue_.front().key).empty();
    if (!hasSurrounding() && (queue_.empty() || typingNext)) {
      // Chromium hands such a key back to its own event queue and takes it
      // on a later turn, after the commits it is sent meanwhile.
      holdForClient(kHoldLongUs);
    } else if (forwarded && typingNext) {
      holdForClient(kHoldUs);
    } else if (!forwarded) {
      liveKeyUs_ = now(CLOCK_MONOTONIC);
    }
    return;
  }
  // Where no report can show the key handled, wait longer: a busy Chromium
  // handles a forwarded Backspace late, and a word sent before that would
  // be cancelled by it.
  const bool blind =
      (effect == Effect::NewLine || effect == Effect::Backspace) && !hasSurrounding();
  if (blind && resetsAfterKeys_) {
    holdForClient(kHoldForResetUs);
  } else {
    holdForClient(clientText_.reportWillShowKey() || blind ? kHoldLongUs : kHoldUs);
  }
}

// Keys that follow a key the application handles itself wait until a
// report shows it handled, or maxUs at most, so that they cannot overtake it.
void QuorvelState::holdForClient(uint64_t maxUs) {
  drainTimer_.reset();
  draining_ = holding_ = true;
  holdingForLiveKey_ = false;
  drainTimer_ = makeTimer(maxUs, [this]() {
    draining_ = holding_ = false;
    auto spent = std::move(drainTimer_);
    drainQueue();
  });
  if (!drainTimer_) {
    draining_ = holding_ = false;
  }
}

void QuorvelState::endHold() {
  drainTimer_.reset();
  draining_ = holding_ = false;
  drainQueue();
}

void QuorvelState::clearPreedit() {
  if (!ic_) {
    return;
  }
  ic_->inputPanel().reset();
  ic_->updatePreedit();
  ic_->updateUserInterface(UserInterfaceComponent::InputPanel);
  clientPreedit_ = false;
  hasPreedit_ = false;
}

void QuorvelState::forwardQueuedKey(const Key& key) {
  if (!ic_) {
    return;
  }
  ic_->forwardKey(key, false);
  ic_->forwardKey(key, true);
  keyToApplication(key, true);
}

}  // namespace fcitx
