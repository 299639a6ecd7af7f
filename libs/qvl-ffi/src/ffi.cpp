// The C interface. Every entry point converts its inputs, runs the engine
// and converts the answer; no exception leaves this file.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "ffi_session.hpp"
#include "qvl.h"
#include "qvl_adapter_core/plan.hpp"
#include "qvl_adapter_core/surrounding.hpp"
#include "qvl_core/charset.hpp"
#include "qvl_core/internal_error.hpp"
#include "qvl_engine/profiles.hpp"
#include "qvl_unicode/unicode.hpp"

namespace ports = qvl_engine::ports;
namespace session = qvl_engine::session;
namespace plan = qvl_adapter_core::plan;
namespace sr = qvl_adapter_core::surrounding;

// The numbers of qvl.h are the engine's own: field kinds, plans and
// fallbacks cross by a cast.
static_assert(static_cast<std::uint32_t>(session::FieldKind::Terminal) == QVL_FIELD_TERMINAL &&
              static_cast<std::uint32_t>(session::FieldKind::Url) == QVL_FIELD_URL &&
              static_cast<std::uint32_t>(session::FieldKind::Password) == QVL_FIELD_PASSWORD);
// The cast of `p.kind` into `QvlPlan::kind` in qvl_plan_action_with_fallback depends on these plan
// values being equal.
static_assert(static_cast<std::uint32_t>(plan::PlanKind::None) == QVL_PLAN_NONE &&
              static_cast<std::uint32_t>(plan::PlanKind::Preedit) == QVL_PLAN_PREEDIT &&
              static_cast<std::uint32_t>(plan::PlanKind::Commit) == QVL_PLAN_COMMIT &&
              static_cast<std::uint32_t>(plan::PlanKind::Replace) == QVL_PLAN_REPLACE &&
              static_cast<std::uint32_t>(plan::PlanKind::FailSafe) == QVL_PLAN_FAIL_SAFE);
// qvl_plan_action_with_fallback casts the caller's `fallback` straight to `plan::ReplaceFallback`
// once it has rejected any value above QVL_FALLBACK_ALWAYS, so these values must be equal.
static_assert(static_cast<std::uint32_t>(plan::ReplaceFallback::Off) == QVL_FALLBACK_OFF &&
              static_cast<std::uint32_t>(plan::ReplaceFallback::WhenSurrounding) ==
                  QVL_FALLBACK_WHEN_SURROUNDING &&
              static_cast<std::uint32_t>(plan::ReplaceFallback::Always) == QVL_FALLBACK_ALWAYS);

namespace qvl_ffi {

// Copy-on-write: while `dictionary` still points at a list this session does not own (at first the
// process-wide default), any write would reach every session sharing it. The list is copied once,
// and `dictionary` is pointed at the copy, so SharedDictionary sees the change on its next lookup.
ports::WordListDictionary& Shared::writable_dictionary() {
  // The second test also catches `dictionary` having been pointed elsewhere after the copy was
  // made. A fresh copy is then taken rather than editing a list `dictionary` no longer refers to.
  if (!own_dictionary_ || dictionary.get() != own_dictionary_.get()) {
    // The copy is taken from whatever `dictionary` currently holds, so words loaded or added
    // earlier carry over into the new copy.
    own_dictionary_ = std::make_shared<ports::WordListDictionary>(*dictionary);
    dictionary = own_dictionary_;
  }
  return *own_dictionary_;
}

// Only sets the flag. The next `guarded` call clears it and throws, taking the same path as a real
// internal error.
void testing::fail_next_call(QvlSession* session) {
  if (session) session->fail_next_call = true;
}

namespace {

// The engine's configuration port. Loads and saves go to `Shared::config`, the same object that
// qvl_config_json reads and qvl_apply_config_json overwrites.
class SharedConfigStore final : public ports::ConfigStore {
 public:
  explicit SharedConfigStore(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ports::Config load() override { return shared_->config; }
  void save(const ports::Config& config) override {
    shared_->config = config;
    // Only saves made by the engine through this port advance the counter that qvl_config_version
    // reports. qvl_apply_config_json writes `Shared::config` directly and leaves the counter as it
    // is.
    ++shared_->config_version;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class SharedAppContext final : public ports::AppContext {
 public:
  explicit SharedAppContext(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  // Returns a copy of the id that qvl_focus_changed stored, or nullopt after a NULL app id.
  std::optional<std::string> current_app() override { return shared_->app_id; }

 private:
  std::shared_ptr<Shared> shared_;
};

class SharedSurroundingText final : public ports::SurroundingText {
 public:
  explicit SharedSurroundingText(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::optional<std::string> before_cursor(std::size_t max_chars) override {
    // No text was supplied, or it was cleared with NULL: the engine is told the text is unknown,
    // which differs from an empty text.
    if (!shared_->surrounding) return std::nullopt;
    return std::string(ports::last_chars(*shared_->surrounding, max_chars));
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class SharedDictionary final : public ports::Dictionary {
 public:
  explicit SharedDictionary(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  bool is_english(std::string_view word) const override {
    // Reads through `shared_->dictionary` on every call rather than keeping a pointer. A copy made
    // by writable_dictionary is therefore used from the next lookup on.
    return shared_->dictionary->is_english(word);
  }
  bool is_vietnamese(std::string_view word) const override {
    return shared_->dictionary->is_vietnamese(word);
  }

 private:
  std::shared_ptr<Shared> shared_;
};

// Every C string from the caller passes through here. Invalid UTF-8 comes out as U+FFFD, so
// `"\xFF"` counts as one character of three bytes in qvl_char_to_byte_offset.
std::string decoded(const char* text) { return qvl_unicode::sanitize(text); }

// A string holding U+0000 cannot cross as a C string: it is stored as "".
// The slot keeps its buffer, so that a key's text needs no allocation; a
// text already in the slot stays in place.
const char* store(std::string& slot, std::string_view value) {
  // The C caller would see the text cut at the first U+0000. The whole text is replaced by ""
  // rather than handing over a shortened string.
  if (value.find('\0') != std::string_view::npos) {
    slot.clear();
  } else if (value.data() != slot.data()) {
    slot.assign(value);
  }
  // The pointer stays valid until the next write to this same slot.
  return slot.c_str();
}

// UTF-16 units of the last n characters of `before`. When `before` holds
// fewer, each missing character counts one unit: the deletion is never
// reported smaller than asked, so that the planner fails safe rather than
// leaving part of the text behind.
std::uint32_t delete_units(std::string_view before, std::uint32_t n) {
  // `have` is the number of characters that can really be measured: at most `n`, and no more than
  // `before` holds.
  const auto have =
      static_cast<std::uint32_t>(std::min<std::size_t>(qvl_unicode::char_count(before), n));
  // UTF-16 length of the last `have` characters, plus one unit for each character missing from
  // `before`. For `before` = "x😀a" and n = 2: the suffix "😀a" gives 2 + 1 = 3. For "ab" and n = 5:
  // 2 units + 3 missing = 5.
  const std::uint64_t units = *sr::char_suffix_utf16_len(before, have) + std::uint64_t{n - have};
  // The sum is made in 64 bits and clamped, so a huge count cannot wrap around to a small
  // deletion.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(units, UINT32_MAX));
}

}  // namespace

// Converts one engine action to its C record. A Pass returns the all-zero record and touches
// neither the slots nor `returned`, so the last text handed out stays readable after it.
QvlAction to_c_action(QvlSession* s, const session::Action& action, std::string_view before) {
  QvlAction out{};
  using K = session::Action::Kind;
  switch (action.kind) {
    case K::Pass:
      return out;
    case K::Preedit:
      out.kind = QVL_ACTION_PREEDIT;
      // The character cursor becomes UTF-16 units of the characters before it. A cursor past the
      // end counts the whole text: "a😀" with cursor 9 gives 3.
      out.cursor_utf16 = sr::valid_prefix_utf16(action.text, action.cursor);
      break;
    case K::Replace:
      out.kind = QVL_ACTION_REPLACE;
      out.delete_utf16 = delete_units(before, action.delete_count);
      out.forward_key = action.forward_key;
      break;
    case K::Commit:
      out.kind = QVL_ACTION_COMMIT;
      out.forward_key = action.forward_key;
      break;
  }
  // The text goes into the record that does not hold the last returned text. When `action` is that
  // record already, store only returns its buffer.
  out.text = store(s->next_action().text, action.text);
  // Marks the record just handed out as returned. The next engine call then writes into the other
  // record and leaves this pointer intact.
  s->returned = 1 - s->returned;
  return out;
}

namespace {

// Runs f; on any failure resets the session and gives the neutral result.
template <class R, class F>
R guarded(QvlSession* s, R neutral, F&& f) noexcept {
  try {
    // Consumed before `f` runs, so exactly one guarded call fails per fail_next_call.
    if (s->fail_next_call) {
      s->fail_next_call = false;
      throw qvl_core::InternalError("injected failure");
    }
    return f();
  } catch (...) {
    try {
      // Resetting drops the open word, so the session is left in a known state after the failure.
      // The reset is wrapped on its own because an exception escaping a noexcept function would
      // end the process.
      if (s->engine) s->engine->reset();
    } catch (...) {
    }
    // The neutral value each caller picked: the zero action, false, 0 or NULL.
    return neutral;
  }
}

bool beyond_bmp(std::string_view text) noexcept {
  // In UTF-8, only the lead byte of a four-byte sequence, which encodes a character past U+FFFF,
  // is 0xF0 or above. Continuation bytes are below 0xC0, so they never match.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
}

// Runs a call that writes an engine action into the session's record. Key
// calls may delete text beyond the open word (several-word macros, macros
// typed while off, undo, restore), so their deletions are counted over the
// text before the cursor when the frontend supplied it (no call changes it);
// in replace mode it ends with the display. Otherwise they are counted over
// the display before the call, which is kept only when it holds characters
// past U+FFFF: without them every character is one unit, as every character
// counted over no text is. A display of typed ASCII keys holds none.
template <class F>
QvlAction run_action(QvlSession* s, bool key_call, F&& f) noexcept {
  return guarded(s, QvlAction{}, [&] {
    std::string_view before;
    // Key calls use the frontend's text before the cursor, which key calls do not change, so the
    // view can be held across `f`.
    if (key_call && s->shared->surrounding) {
      before = *s->shared->surrounding;
    } else if (!s->engine->display_from_ascii_keys() && beyond_bmp(s->engine->display())) {
      // The display is copied into the session, not viewed, because `f` may change the engine's
      // display while `before` is still needed.
      s->before_text.assign(s->engine->display());
      before = s->before_text;
    }
    session::Action& action = s->next_action();
    // `f` writes into the record not holding the last returned text. That text stays valid while
    // the engine works.
    f(action);
    // A preedit built from typed ASCII keys needs no conversion: its character cursor already
    // equals its UTF-16 cursor, and its text holds no U+0000.
    if (action.kind == session::Action::Kind::Preedit && s->engine->display_from_ascii_keys()) {
      // The display as typed: every character one unit, no U+0000. A word
      // known from before leaves it in the engine, where it stays until
      // the next action with text.
      if (s->engine->preedit_in_display()) {
        // `returned` is not flipped: the text lives in the engine's display, not in a record. Both
        // records keep the texts they had.
        return QvlAction{QVL_ACTION_PREEDIT, 0, action.cursor, false, s->engine->display().data()};
      }
      // Same as the flip in to_c_action. The record just written becomes the returned one.
      s->returned = 1 - s->returned;
      return QvlAction{QVL_ACTION_PREEDIT, 0, action.cursor, false, action.text.c_str()};
    }
    return to_c_action(s, action, before);
  });
}

session::Key key_of(const char* name) {
  // Most names are one ASCII character; almost all are valid UTF-8 and need
  // no cleaned copy.
  const auto first = static_cast<unsigned char>(name[0]);
  // A single ASCII byte becomes a character key at once. An empty name (first byte 0) and longer
  // names go through `Key::parse`.
  if (first != 0 && first < 0x80 && name[1] == '\0') return session::Key::character(first);
  const std::string_view view = name;
  // Only invalid names pay for a cleaned copy. "\xFF" is parsed as one U+FFFD key.
  return qvl_unicode::is_valid_utf8(view) ? session::Key::parse(view)
                                          : session::Key::parse(decoded(name));
}

session::FieldKind field_kind_of(std::uint32_t kind) {
  // Any value above QVL_FIELD_TERMINAL, such as 9, is taken as a normal field rather than cast to
  // an unknown kind.
  return kind <= QVL_FIELD_TERMINAL ? static_cast<session::FieldKind>(kind)
                                    : session::FieldKind::Normal;
}

// A Unicode scalar value: at most U+10FFFF and outside the surrogate range. 0xD800 and 0x110000
// fail.
bool is_scalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

const std::shared_ptr<const ports::WordListDictionary>& default_dictionary() {
  // Every new session starts with this same list. writable_dictionary copies it before any change,
  // so it is never written through a session.
  return ports::WordListDictionary::shared_default();
}

}  // namespace
}  // namespace qvl_ffi

namespace qvl_ffi {
namespace {
// An offset helper on the decoded text; -1 for NULL or no such position.
template <class F>
int32_t offset_of(const char* text, std::uint32_t n, F&& offset) noexcept {
  // -1 covers three cases: a NULL text, a position that does not exist, and an internal failure.
  if (!text) return -1;
  try {
    // The text is cleaned first, so positions are counted as the other entry points see the text.
    const auto value = offset(decoded(text), n);
    // nullopt means no such position: past the end, or inside a surrogate pair. A value too large
    // for int32_t is also given as -1 rather than wrapping negative. "a\xC3\xA9" with 2 characters
    // gives 3, with 3 gives -1.
    if (!value || *value > static_cast<std::size_t>(INT32_MAX)) return -1;
    return static_cast<int32_t>(*value);
  } catch (...) {
    return -1;
  }
}
}  // namespace
}  // namespace qvl_ffi

namespace qvl_ffi {
namespace {
void insert_words(ports::WordSet& set, std::string_view text) {
  // Words are lowercased before insertion, and the set keeps one copy of each. "Foo  BAR\nfoo"
  // gives the two words foo and bar.
  for (std::string_view word : ports::split_words(text)) set.insert(qvl_unicode::to_lower(word));
}
}  // namespace
}  // namespace qvl_ffi

using namespace qvl_ffi;

extern "C" {

QvlSession* qvl_session_new(const char* config_json, uint32_t output_mode) {
  try {
    ports::Config config;
    // A NULL document means the default configuration. A document that does not read gives no
    // session at all.
    if (config_json) {
      auto result = ports::Config::read(decoded(config_json));
      if (!result.ok()) return nullptr;
      config = std::move(*result.config);
    }
    // The four ports and the session each hold this `Shared` through shared_ptr. The ports read
    // whatever the C calls last stored there.
    auto shared = std::make_shared<Shared>();
    shared->config = std::move(config);
    shared->dictionary = default_dictionary();
    auto s = std::make_unique<QvlSession>();
    s->shared = shared;
    session::Ports ports{std::make_unique<SharedConfigStore>(shared),
                         std::make_unique<SharedAppContext>(shared),
                         std::make_unique<SharedSurroundingText>(shared),
                         std::make_unique<SharedDictionary>(shared)};
    s->engine =
        std::make_unique<session::ImeSession>(std::move(ports), output_mode == QVL_OUTPUT_REPLACE);
    // Lets run_action hand out preedit text straight from the engine's display.
    s->engine->set_preedit_in_display(true);
    // Ownership passes to the caller, who must free the handle with qvl_session_free.
    return s.release();
  } catch (...) {
    return nullptr;
  }
}

void qvl_session_free(QvlSession* session) {
  try {
    // A NULL handle is a no-op here, as delete on a null pointer is.
    delete session;
  } catch (...) {
  }
}

QvlAction qvl_process_key(QvlSession* s, const char* key_name, bool ctrl, bool alt, bool super) {
  if (!s || !key_name) return QvlAction{};
  return run_action(s, true, [&](session::Action& out) {
    // `true` marks a key call: deletions are counted over the text the frontend last set with
    // qvl_set_surrounding_text.
    s->engine->process_key(session::KeyEvent{key_of(key_name), ctrl, alt, super}, out);
  });
}

QvlAction qvl_process_char(QvlSession* s, uint32_t code_point, bool ctrl, bool alt, bool super) {
  // A non-scalar code point gives the zero record without the engine seeing a key.
  if (!s || !is_scalar(code_point)) return QvlAction{};
  return run_action(s, true, [&](session::Action& out) {
    s->engine->process_key(
        session::KeyEvent{session::Key::character(static_cast<char32_t>(code_point)), ctrl, alt,
                          super},
        out);
  });
}

void qvl_reset(QvlSession* s) {
  if (!s) return;
  // `guarded` needs a result type; the 0 is discarded.
  guarded(s, 0, [&] {
    s->engine->reset();
    return 0;
  });
}

QvlAction qvl_flush(QvlSession* s) {
  if (!s) return QvlAction{};
  // Not a key call: its deletions are counted over the display as it was before the flush.
  return run_action(s, false, [&](session::Action& out) { out = s->engine->flush_composition(); });
}

QvlAction qvl_focus_changed(QvlSession* s, const char* app_id) {
  if (!s) return QvlAction{};
  return run_action(s, false, [&](session::Action& out) {
    if (app_id) {
      // Stored before the engine is told, so the engine reads the new id through SharedAppContext
      // during `focus_changed`.
      s->shared->app_id = decoded(app_id);
    } else {
      s->shared->app_id.reset();
    }
    const std::optional<std::string> id = s->shared->app_id;
    // The engine receives a view of a local copy, so the view does not depend on `Shared::app_id`
    // during the call.
    out = s->engine->focus_changed(id ? std::optional<std::string_view>(*id) : std::nullopt);
  });
}

QvlAction qvl_cursor_moved(QvlSession* s) {
  if (!s) return QvlAction{};
  return run_action(s, false, [&](session::Action& out) { out = s->engine->cursor_moved(); });
}

void qvl_set_surrounding_text(QvlSession* s, const char* text) {
  if (!s) return;
  guarded(s, 0, [&] {
    if (text) {
      // Stored for later key calls only; no engine call happens here. It stays until the next call
      // replaces it or clears it with NULL.
      s->shared->surrounding = decoded(text);
    } else {
      s->shared->surrounding.reset();
    }
    return 0;
  });
}

QvlAction qvl_set_field_kind(QvlSession* s, uint32_t kind) {
  if (!s) return QvlAction{};
  return run_action(s, false, [&](session::Action& out) {
    // The raw number is mapped first, so an unknown kind reaches the engine as Normal.
    out = s->engine->set_field_kind(field_kind_of(kind));
  });
}

QvlAction qvl_set_output_mode(QvlSession* s, uint32_t mode) {
  if (!s) return QvlAction{};
  return run_action(s, false, [&](session::Action& out) {
    // As in qvl_session_new, any mode number other than QVL_OUTPUT_REPLACE means preedit.
    out = s->engine->set_output_mode(mode == QVL_OUTPUT_REPLACE ? ports::OutputMode::Replace
                                                                : ports::OutputMode::Preedit);
  });
}

QvlAction qvl_toggle_vietnamese(QvlSession* s) {
  if (!s) return QvlAction{};
  return run_action(s, false, [&](session::Action& out) { out = s->engine->toggle_vietnamese(); });
}

bool qvl_is_enabled(QvlSession* s) {
  if (!s) return false;
  return guarded(s, false, [&] { return s->engine->vietnamese(); });
}

const char* qvl_display_text(QvlSession* s) {
  if (!s) return nullptr;
  // The display is copied into its own slot. The pointer stays valid until the next
  // qvl_display_text call, whatever other calls happen in between.
  return guarded(s, static_cast<const char*>(nullptr),
                 [&] { return store(s->display_text, s->engine->display()); });
}

uint32_t qvl_profile_output_mode(QvlSession* s) {
  // A NULL session gives 0, the same value the tests expect for QVL_PROFILE_OUTPUT_UNSET.
  if (!s) return 0;
  return guarded(s, 0u, [&]() -> uint32_t {
    const auto& mode = s->engine->profile().output_mode;
    if (!mode) return QVL_PROFILE_OUTPUT_UNSET;
    return *mode == ports::OutputMode::Replace ? QVL_PROFILE_OUTPUT_REPLACE
                                               : QVL_PROFILE_OUTPUT_PREEDIT;
  });
}

uint32_t qvl_profile_backspace_delay_ms(QvlSession* s) {
  if (!s) return 0;
  return guarded(s, 0u, [&] { return s->engine->profile().backspace_delay_ms; });
}

uint32_t qvl_profile_delay_per_char_ms(QvlSession* s) {
  if (!s) return 0;
  return guarded(s, 0u, [&] { return s->engine->profile().delay_per_char_ms; });
}

bool qvl_profile_wait_ack(QvlSession* s) {
  if (!s) return false;
  return guarded(s, false, [&] { return s->engine->profile().wait_ack; });
}

bool qvl_plan_action_with_fallback(QvlSession* s, const QvlAction* action, uint32_t field_kind,
                                   const char* before_text, const char* surrounding_text,
                                   uint32_t cursor_utf16, uint32_t anchor_utf16, bool trusted,
                                   uint32_t fallback, QvlPlan* out) {
  // All arguments are checked before anything is written. On false, `*out` is left exactly as the
  // caller had it. Action kinds above QVL_ACTION_COMMIT and fallbacks above QVL_FALLBACK_ALWAYS
  // are rejected.
  if (fallback > QVL_FALLBACK_ALWAYS || !action || !out || action->kind > QVL_ACTION_COMMIT || !s) {
    return false;
  }
  return guarded(s, false, [&] {
    // A NULL action text is taken as empty.
    std::string text = action->text ? decoded(action->text) : std::string();
    plan::AdapterAction adapter;
    switch (action->kind) {
      case QVL_ACTION_PASS:
        adapter = plan::AdapterAction::none();
        break;
      case QVL_ACTION_PREEDIT:
        adapter = plan::AdapterAction::preedit(std::move(text), action->cursor_utf16);
        break;
      case QVL_ACTION_REPLACE:
        adapter = plan::AdapterAction::replace(
            std::move(text), plan::DeleteCount::utf16(action->delete_utf16), action->forward_key);
        break;
      default:
        // After the check above, only QVL_ACTION_COMMIT reaches this branch.
        adapter = plan::AdapterAction::commit(std::move(text), action->forward_key);
        break;
    }
    // A NULL text before the cursor is taken as empty. A NULL surrounding text is left absent,
    // which is not the same as an empty one.
    const std::string before = before_text ? decoded(before_text) : std::string();
    std::optional<std::string> surrounding;
    if (surrounding_text) surrounding = decoded(surrounding_text);
    plan::PlanContext context;
    // The context holds views into `before` and `surrounding`, which outlive the planning call
    // below.
    context.before_text = before;
    if (surrounding) context.surrounding = std::string_view(*surrounding);
    context.cursor_utf16 = cursor_utf16;
    context.anchor_utf16 = anchor_utf16;
    context.field_kind = field_kind_of(field_kind);
    context.trusted = trusted;
    const plan::AdapterPlan p = plan::plan_action_with_fallback(
        adapter, context, s->engine->profile(), static_cast<plan::ReplaceFallback>(fallback));
    QvlPlan result{};
    result.kind = static_cast<uint32_t>(p.kind);
    result.delete_utf16 = p.delete_utf16;
    result.delete_chars = p.delete_chars;
    result.cursor_utf16 = p.cursor_utf16;
    result.wait_ms = p.wait_ms;
    result.forward_key = p.forward_key;
    // A plan with no text, such as a pure deletion, gives NULL rather than "". Only plans with
    // text overwrite `plan_text`.
    result.text = p.text.empty() ? nullptr : store(s->plan_text, p.text);
    *out = result;
    return true;
  });
}

bool qvl_plan_action(QvlSession* s, const QvlAction* action, uint32_t field_kind,
                     const char* before_text, const char* surrounding_text, uint32_t cursor_utf16,
                     uint32_t anchor_utf16, bool trusted, QvlPlan* out) {
  // The same planning with the replace fallback turned off.
  return qvl_plan_action_with_fallback(s, action, field_kind, before_text, surrounding_text,
                                       cursor_utf16, anchor_utf16, trusted, QVL_FALLBACK_OFF, out);
}

int32_t qvl_char_to_byte_offset(const char* text, uint32_t chars) {
  return offset_of(text, chars,
                   [](const std::string& t, uint32_t n) { return sr::char_to_byte_offset(t, n); });
}

int32_t qvl_char_to_utf16_offset(const char* text, uint32_t chars) {
  return offset_of(text, chars,
                   [](const std::string& t, uint32_t n) { return sr::char_to_utf16_offset(t, n); });
}

int32_t qvl_utf16_to_byte_offset(const char* text, uint32_t units) {
  return offset_of(text, units,
                   [](const std::string& t, uint32_t n) { return sr::utf16_to_byte_offset(t, n); });
}

bool qvl_is_word_codepoint(uint32_t cp) {
  // Non-scalars are refused before the cast, so the word test only ever sees valid code points.
  return is_scalar(cp) && sr::is_word_codepoint(static_cast<char32_t>(cp));
}

const char* qvl_version(void) { return QVL_VERSION_STRING; }

const char* qvl_config_json(QvlSession* s) {
  if (!s) return nullptr;
  // `json_text` is shared by qvl_config_json, qvl_app_profile_json and qvl_config_check. Each call
  // overwrites what the others returned.
  return guarded(s, static_cast<const char*>(nullptr),
                 [&] { return store(s->json_text, s->shared->config.write()); });
}

const char* qvl_app_profile_json(QvlSession* s) {
  if (!s) return nullptr;
  return guarded(s, static_cast<const char*>(nullptr),
                 [&] { return store(s->json_text, s->engine->profile().write()); });
}

bool qvl_apply_config_json(QvlSession* s, const char* patch_json, QvlAction* out) {
  if (!patch_json || !s) return false;
  return guarded(s, false, [&] {
    const std::string patch = decoded(patch_json);
    // The display is copied before the reload, so deletions in the resulting action are counted
    // against the text as it was before the change.
    const std::string before(s->engine->display());
    // The patch is applied to a copy. If it fails, `Shared::config` and the open word stay as they
    // were.
    auto result = s->shared->config.apply_json_patch(patch);
    if (!result.ok()) return false;
    // Written directly rather than through SharedConfigStore::save, so qvl_config_version does not
    // advance.
    s->shared->config = std::move(*result.config);
    // The engine re-reads the configuration through its port. The action it gives, for example
    // committing the open word, is handed out only when the caller asked for it.
    const session::Action action = s->engine->reload_config();
    if (out) *out = to_c_action(s, action, before);
    return true;
  });
}

bool qvl_set_config_json(QvlSession* s, const char* patch_json) {
  return qvl_apply_config_json(s, patch_json, nullptr);
}

uint64_t qvl_config_version(QvlSession* s) {
  if (!s) return 0;
  // Not guarded: it reads a counter and makes no engine call.
  return s->shared->config_version;
}

const char* qvl_config_check(QvlSession* s, const char* config_json) {
  if (!s || !config_json) return nullptr;
  return guarded(s, static_cast<const char*>(nullptr), [&]() -> const char* {
    const auto result = ports::Config::read(decoded(config_json));
    // NULL means the document was accepted. NULL is also returned for NULL arguments or an
    // internal failure, so a non-NULL result alone signals rejection.
    if (result.ok()) return nullptr;
    // Always non-NULL on rejection: an empty error message is replaced by "rejected".
    return store(s->json_text, result.error.empty() ? "rejected" : result.error);
  });
}

void qvl_load_dictionary(QvlSession* s, const char* english, const char* vietnamese) {
  // Nothing to do when both lists are NULL.
  if ((!english && !vietnamese) || !s) return;
  guarded(s, 0, [&] {
    // The session gets its own copy before any list is replaced, so other sessions keep their
    // lists.
    auto& dictionary = s->shared->writable_dictionary();
    if (english) {
      ports::WordSet words;
      insert_words(words, decoded(english));
      // Replaces the whole list; an empty string leaves it empty. A NULL list is kept as it was.
      dictionary.english() = std::move(words);
    }
    if (vietnamese) {
      ports::WordSet words;
      insert_words(words, decoded(vietnamese));
      dictionary.vietnamese() = std::move(words);
    }
    return 0;
  });
}

void qvl_add_dictionary_words(QvlSession* s, const char* text, bool vietnamese) {
  if (!text || !s) return;
  guarded(s, 0, [&] {
    auto& dictionary = s->shared->writable_dictionary();
    // Adds to the chosen list and keeps the words already in it.
    insert_words(vietnamese ? dictionary.vietnamese() : dictionary.english(), decoded(text));
    return 0;
  });
}

const char* qvl_charset_encode(QvlSession* s, const char* charset, const char* text) {
  if (!s || !charset || !text) return nullptr;
  return guarded(s, static_cast<const char*>(nullptr), [&] {
    // Encode and decode share `charset_text`, so each result lasts until the next charset call on
    // this session.
    return store(s->charset_text, qvl_core::charset::encode(decoded(text), decoded(charset)));
  });
}

const char* qvl_charset_decode(QvlSession* s, const char* charset, const char* text) {
  if (!s || !charset || !text) return nullptr;
  return guarded(s, static_cast<const char*>(nullptr), [&] {
    return store(s->charset_text, qvl_core::charset::decode(decoded(text), decoded(charset)));
  });
}

const char* qvl_charset_decode_bytes(QvlSession* s, const char* charset, const uint8_t* data,
                                     size_t length) {
  // `data` must be non-NULL even for a length of 0. The bytes are passed on as they are, without
  // UTF-8 cleaning.
  if (!s || !charset || !data) return nullptr;
  return guarded(s, static_cast<const char*>(nullptr), [&] {
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    // A decoded text containing U+0000 comes back as "", as from every slot.
    return store(s->charset_text, qvl_core::charset::decode_bytes(bytes, decoded(charset)));
  });
}

const uint8_t* qvl_charset_encode_bytes(QvlSession* s, const char* charset, const char* text,
                                        size_t* out_length) {
  if (!s || !charset || !text) return nullptr;
  return guarded(s, static_cast<const uint8_t*>(nullptr), [&]() -> const uint8_t* {
    auto bytes = qvl_core::charset::encode_bytes(decoded(text), decoded(charset));
    // When encoding fails, the earlier bytes and `*out_length` are left untouched.
    if (!bytes) return nullptr;
    s->charset_bytes.assign(bytes->begin(), bytes->end());
    // A non-NULL pointer even for no bytes.
    if (s->charset_bytes.capacity() == 0) s->charset_bytes.reserve(1);
    // `out_length` is optional; the bytes are returned either way.
    if (out_length) *out_length = s->charset_bytes.size();
    return s->charset_bytes.data();
  });
}

const char* qvl_charset_list(void) {
  // Built on the first call, under the language's guarantee that a static local is initialised
  // once. The string is never freed, so the pointer stays valid for the life of the process.
  static const std::string* list = [] {
    auto* text = new std::string;
    for (std::string_view id : qvl_core::charset::CHARSET_IDS) {
      text->append(id);
      text->push_back('\t');
      // One line per charset: id, tab, display name, newline. A charset without a display name
      // shows its id twice.
      text->append(qvl_core::charset::display_name(id).value_or(id));
      text->push_back('\n');
    }
    return text;
  }();
  return list->c_str();
}

}  // extern "C"
