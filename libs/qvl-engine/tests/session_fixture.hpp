// In-memory ports over one shared record, and helpers that type key names
// into a session.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qvl_engine/ports.hpp"
#include "qvl_engine/session.hpp"
#include "text_field_sim.hpp"

namespace qvl_engine::session {

// Google Test calls this to print Actions in failure messages. KINDS is indexed by the kind's
// numeric value, so its order must follow the order of the kinds in Action's enum.
inline void PrintTo(const Action& a, std::ostream* os) {
  // Indexed by the kind's numeric value, so its order must follow the order of the kinds in
  // Action's enum.
  static constexpr const char* KINDS[] = {"Pass", "Preedit", "Replace", "Commit"};
  *os << KINDS[static_cast<int>(a.kind)] << "(\"" << a.text << "\", cursor " << a.cursor
      << ", delete " << a.delete_count << (a.forward_key ? ", forward)" : ")");
}

}  // namespace qvl_engine::session

namespace quorvel_test {

using qvl_engine::ports::Config;
using qvl_engine::session::Action;
using qvl_engine::session::ImeSession;
using qvl_engine::session::KeyEvent;

// What the ports read and write; tests change it between calls.
struct World {
  Config config;
  // What current_app reports; nullopt means no application has focus.
  std::optional<std::string> app;
  // The text before the cursor; nullopt means the field offers no surrounding text at all.
  std::optional<std::string> surrounding;
  const TextFieldSim* field = nullptr;  // when set, the surrounding text is its text
  // std::less<> makes the comparison transparent, so contains() can look up a string_view without
  // building a std::string.
  std::set<std::string, std::less<>> english;
  std::set<std::string, std::less<>> vietnamese;
  // Counts calls to save, so tests can check when the session persists a change.
  int saves = 0;
};

// One class implements all four ports over the same World, and every method reads it at call time,
// so changes the test makes between calls are seen.
class WorldPorts final : public qvl_engine::ports::ConfigStore,
                         public qvl_engine::ports::AppContext,
                         public qvl_engine::ports::SurroundingText,
                         public qvl_engine::ports::Dictionary {
 public:
  explicit WorldPorts(std::shared_ptr<World> world) : world_(std::move(world)) {}
  // Returns a copy of the current configuration; edits made to the World later reach the session
  // only through another load.
  Config load() override { return world_->config; }
  // Writes the configuration back into the World, where tests read it, and counts the save.
  void save(const Config& config) override {
    world_->config = config;
    ++world_->saves;
  }
  std::optional<std::string> current_app() override { return world_->app; }
  // A simulated field takes precedence; otherwise only the last max_chars characters of the
  // surrounding text are returned.
  std::optional<std::string> before_cursor(std::size_t max_chars) override {
    if (world_->field) return world_->field->before_cursor(max_chars);
    if (!world_->surrounding) return std::nullopt;
    return std::string(qvl_engine::ports::last_chars(*world_->surrounding, max_chars));
  }
  bool is_english(std::string_view word) const override { return world_->english.contains(word); }
  bool is_vietnamese(std::string_view word) const override {
    return world_->vietnamese.contains(word);
  }

 private:
  std::shared_ptr<World> world_;
};

// Ports holds each port through its own unique_ptr, so four separate instances are made, all over
// the same World.
inline qvl_engine::session::Ports world_ports(const std::shared_ptr<World>& world) {
  return {std::make_unique<WorldPorts>(world), std::make_unique<WorldPorts>(world),
          std::make_unique<WorldPorts>(world), std::make_unique<WorldPorts>(world)};
}

inline std::unique_ptr<ImeSession> make_session(const std::shared_ptr<World>& world,
                                                bool replace_mode) {
  return std::make_unique<ImeSession>(world_ports(world), replace_mode);
}

// A key name, optionally behind "C-", "A-" or "S-" (Super) prefixes.
inline KeyEvent key_event(std::string_view name) {
  // Prefixes are peeled one at a time, e.g. "C-A-x" sets ctrl and alt and leaves "x". A name must
  // be longer than two characters to lose a prefix, so "S-" alone stays a key name. "S" stands for
  // Super, not Shift.
  KeyEvent e;
  while (name.size() > 2 && name[1] == '-' &&
         (name[0] == 'C' || name[0] == 'A' || name[0] == 'S')) {
    (name[0] == 'C' ? e.ctrl : name[0] == 'A' ? e.alt : e.super) = true;
    name.remove_prefix(2);
  }
  // Any name Key::parse does not know becomes an Unknown key.
  e.key = qvl_engine::session::Key::parse(name);
  return e;
}

// Every character of `text` as one key name.
inline std::vector<std::string> chars_of(std::string_view text) {
  // Splits by code point, not by byte, so "ư" or "⌫" each become one key name.
  std::vector<std::string> keys;
  qvl_unicode::for_each_char(text, [&](char32_t c) { keys.push_back(qvl_unicode::encode(c)); });
  return keys;
}

inline Action pass() { return Action::pass(); }
inline Action pre(std::string text) {
  // The preedit cursor sits at the end, counted in characters: "má" is 3 bytes but gives a cursor
  // of 2.
  const auto n = static_cast<std::uint32_t>(qvl_unicode::char_count(text));
  return Action::preedit(std::move(text), n);
}
// del is the number of characters removed before text is written, as in rep("ết", 2) rewriting
// "ệt".
inline Action rep(std::string text, std::uint32_t del, bool forward = false) {
  return Action::replace(std::move(text), del, forward);
}
// forward means the key itself is also passed to the application after the commit, as with Enter
// or Ctrl-C.
inline Action com(std::string text, bool forward = false) {
  return Action::commit(std::move(text), forward);
}

}  // namespace quorvel_test

namespace quorvel_test {

// One row of a scenario table: each key and the action it must give. Steps
// whose name starts with '!' are events instead: "!cursor" (cursor_moved),
// "!flush", "!toggle", "!reload", "!surr=TEXT" (the text before the cursor).
struct Scenario {
  const char* name;
  // Run on a fresh World before the session is built; nullptr keeps the defaults.
  void (*setup)(World&);
  // Chooses replace mode rather than preedit when the session is built.
  bool replace_mode;
  std::vector<std::pair<std::string, Action>> steps;
};

// Lets parameterized test names and failure output show the row's name.
inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Event steps call the session directly. "!surr=" changes only the World and passes; 6 is the
// length of "!surr=". Every other step is parsed as a key name, so prefixes such as "C-" work here
// too.
inline Action run_step(ImeSession& session, World& world, std::string_view step) {
  if (step == "!cursor") return session.cursor_moved();
  if (step == "!flush") return session.flush_composition();
  if (step == "!toggle") return session.toggle_vietnamese();
  if (step == "!reload") return session.reload_config();
  if (step.starts_with("!surr=")) {
    world.surrounding = std::string(step.substr(6));
    return Action::pass();
  }
  return session.process_key(key_event(step));
}

}  // namespace quorvel_test

// Runs a scenario row, reporting the first step that differs.
#define QVL_RUN_SCENARIO(scenario)                                             \
  do {                                                                         \
    const ::quorvel_test::Scenario& s_ = (scenario);                           \
    auto world_ = std::make_shared<::quorvel_test::World>();                   \
    if (s_.setup) s_.setup(*world_);                                           \
    auto session_ = ::quorvel_test::make_session(world_, s_.replace_mode);     \
    for (std::size_t i_ = 0; i_ < s_.steps.size(); ++i_) {                     \
      const auto& [key_, expected_] = s_.steps[i_];                            \
      EXPECT_EQ(::quorvel_test::run_step(*session_, *world_, key_), expected_) \
          << s_.name << ", step " << i_ << " (" << key_ << ")";                \
    }                                                                          \
  } while (false)
