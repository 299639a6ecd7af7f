// What a word's keys gave, remembered by the keys: a word typed before costs
// one lookup per key instead of composing it again. Real text repeats its
// words, so most keys find their word here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvl_core/rules.hpp"
#include "qvl_core/transform.hpp"

namespace qvl_engine::session {

// A tree over ASCII keys: a node stands for the keys from the root to it,
// typed as a word's first keys. It holds what the session showed after the
// last of them and the composer's state then, and, once a word has ended
// there, what the word ended as. A typing text is followed by U+0000 and
// stays in place until the cache empties and a node is added after that.
// Bounded: when full it is emptied, and the words fill it again.
class WordCache {
 public:
  using Node = std::uint32_t;
  static constexpr Node NONE = UINT32_MAX;
  static constexpr Node ROOT = 0;
  // Keys deeper than this are not remembered.
  static constexpr std::size_t MAX_DEPTH = qvl_core::transform::MAX_KEYS;
  static constexpr std::size_t MAX_NODES = 1u << 14;

  // The word's text and the session's flags for it.
  struct Outcome {
    std::string_view text;
    std::uint32_t chars = 0;
    bool gave_up = false;
    bool given_back = false;
    bool alternative = false;
  };

  // What the outcomes depend on besides the keys; the cache empties itself
  // when they change.
  struct Settings {
    const qvl_core::rules::InputMethodSpec* spec = nullptr;
    qvl_core::transform::ComposeOptions options;
    bool smart_caps = false;

    bool operator==(const Settings&) const = default;
  };

  void use(const Settings& settings) noexcept {
    if (settings == settings_) return;
    settings_ = settings;
    clear();
  }

  // The node for `node`'s keys and then `key`, or NONE.
  Node child(Node node, char32_t key) const noexcept {
    if (key >= 0x80 || slots_.empty()) return NONE;
    for (std::size_t i = slot_of(node, key);; i = (i + 1) & (SLOTS - 1)) {
      const std::uint16_t n = slots_[i];
      if (n == 0) return NONE;
      const NodeData& d = nodes_[n];
      if (d.parent == node && d.key == key) return n;
    }
  }

  Outcome typing(Node node) const noexcept {
    const NodeData& d = nodes_[node];
    return outcome(d.typing_offset, d.typing_bytes, d.typing_chars, d.typing_flags);
  }
  std::optional<Outcome> finished(Node node) const noexcept {
    const NodeData& d = nodes_[node];
    if ((d.finished_flags & KNOWN) == 0) return std::nullopt;
    return outcome(d.finished_offset, d.finished_bytes, 0, d.finished_flags);
  }

  // Remembers `typing` and the composer's `state`, when known, for `node`'s
  // keys and then `key`, `depth` keys in all; NONE when that cannot be (a
  // key past ASCII, too deep, too long a text, or the cache full, which then
  // empties it).
  Node add(Node node, char32_t key, std::size_t depth, const Outcome& typing,
           const qvl_core::transform::WordState* state);
  // How many keys lead to `node`.
  std::size_t depth(Node node) const noexcept;
  // The composer's state after `node`'s keys, into `state`; false when it
  // is not known.
  bool state(Node node, qvl_core::transform::WordState& state) const noexcept;
  void set_finished(Node node, const Outcome& finished);
  void clear() noexcept;

 private:
  // Twice the nodes, so that a lookup seldom passes more than one slot.
  static constexpr std::size_t SLOTS = 2 * MAX_NODES;
  // A node's typing text, U+0000, then its state in a few bytes.
  static constexpr std::size_t TEXT_BYTES = 32 * MAX_NODES;
  static constexpr std::uint8_t KNOWN = 1, GAVE_UP = 2, GIVEN_BACK = 4, ALTERNATIVE = 8, STATE = 16;

  // 16 bytes: the keys' node, and where its texts are.
  struct NodeData {
    std::uint32_t typing_offset = 0;
    std::uint32_t finished_offset = 0;
    std::uint16_t parent = 0;
    std::uint8_t key = 0;
    std::uint8_t typing_bytes = 0;
    std::uint8_t typing_chars = 0;
    std::uint8_t typing_flags = 0;
    std::uint8_t finished_bytes = 0;
    std::uint8_t finished_flags = 0;
  };
  static_assert(MAX_NODES <= UINT16_MAX);

  static std::size_t slot_of(Node node, char32_t key) noexcept {
    const std::uint32_t h = ((node << 7) | static_cast<std::uint32_t>(key)) * 0x9E3779B1u;
    return h >> (32 - 15);
  }
  static_assert(SLOTS == 1u << 15);

  Outcome outcome(std::uint32_t offset, std::uint8_t bytes, std::uint8_t chars,
                  std::uint8_t flags) const noexcept {
    return {std::string_view(text_.get() + offset, bytes), chars, (flags & GAVE_UP) != 0,
            (flags & GIVEN_BACK) != 0, (flags & ALTERNATIVE) != 0};
  }
  static std::uint8_t flags_of(const Outcome& o) noexcept {
    return static_cast<std::uint8_t>(KNOWN | (o.gave_up ? GAVE_UP : 0) |
                                     (o.given_back ? GIVEN_BACK : 0) |
                                     (o.alternative ? ALTERNATIVE : 0));
  }
  // Where `text` now starts in text_; false when it does not fit with
  // `room` bytes more.
  bool store(std::string_view text, std::uint32_t& offset, std::size_t room = 0);

  Settings settings_;
  // Node numbers, 0 for an empty slot: the root is no one's child.
  std::vector<std::uint16_t> slots_;
  std::vector<NodeData> nodes_;
  // TEXT_BYTES, taken whole with the nodes; the first text_size_ are used.
  std::unique_ptr<char[]> text_;
  std::size_t text_size_ = 0;
};

}  // namespace qvl_engine::session
