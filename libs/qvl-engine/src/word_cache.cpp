/*
 * Caches what each typed key sequence produced, as a tree of nodes reached from parent and key
 * through an open-addressing table in slots_. Each node keeps its parent, key and offsets into one
 * shared text buffer. add appends a child holding the typing text, a NUL and, when given, a packed
 * word state; set_finished later attaches the finished text. All storage is taken on the first
 * add. When nodes or text run out, the whole cache is cleared rather than evicted.
 */
#include "qvl_engine/word_cache.hpp"

#include <algorithm>
#include <cstring>

#include "qvl_core/packed_state.hpp"

namespace qvl_engine::session {

namespace {
// The most bytes after a typing text: U+0000 and a packed state.
constexpr std::size_t STATE_BYTES = 1 + qvl_core::transform::PACKED_STATE_BYTES;
}  // namespace

WordCache::Node WordCache::add(Node node, char32_t key, std::size_t depth, const Outcome& typing,
                               const qvl_core::transform::WordState* state) {
  // Keys and text lengths must fit the node's 8-bit fields; other cases are simply not cached.
  if (key >= 0x80 || depth > MAX_DEPTH || typing.text.size() > UINT8_MAX) return NONE;
  if (slots_.empty()) {
    // Taken whole on first use, so that no key allocates later.
    slots_.resize(SLOTS);
    nodes_.reserve(MAX_NODES);
    nodes_.emplace_back();  // the root
    text_ = std::make_unique_for_overwrite<char[]>(TEXT_BYTES);
  }
  NodeData data;
  // STATE_BYTES is reserved past the text, so the NUL and packed state written next stay in
  // bounds.
  if (nodes_.size() == MAX_NODES || !store(typing.text, data.typing_offset, STATE_BYTES)) {
    clear();
    return NONE;
  }
  data.parent = static_cast<std::uint16_t>(node);
  data.key = static_cast<std::uint8_t>(key);
  data.typing_bytes = static_cast<std::uint8_t>(typing.text.size());
  data.typing_chars = static_cast<std::uint8_t>(typing.chars);
  data.typing_flags = flags_of(typing);
  text_[text_size_++] = '\0';
  if (state != nullptr) {
    const std::size_t packed = qvl_core::transform::pack_state(*state, text_.get() + text_size_);
    text_size_ += packed;
    if (packed != 0) data.typing_flags |= STATE;
  }
  const auto added = static_cast<std::uint16_t>(nodes_.size());
  nodes_.push_back(data);
  std::size_t i = slot_of(node, key);
  while (slots_[i] != 0) i = (i + 1) & (SLOTS - 1);
  slots_[i] = added;
  return added;
}

void WordCache::set_finished(Node node, const Outcome& finished) {
  NodeData& d = nodes_[node];
  // When the finished text is too long or does not fit, the node keeps no finished text and the
  // cache is not cleared.
  if (finished.text.size() > UINT8_MAX) return;
  // Most words end as they showed: the same bytes serve both.
  if (finished.text == typing(node).text) {
    d.finished_offset = d.typing_offset;
  } else if (!store(finished.text, d.finished_offset)) {
    return;
  }
  d.finished_bytes = static_cast<std::uint8_t>(finished.text.size());
  d.finished_flags = flags_of(finished);
}

std::size_t WordCache::depth(Node node) const noexcept {
  std::size_t n = 0;
  // Counts parent links up to ROOT, so the root has depth 0.
  for (; node != ROOT; node = nodes_[node].parent) ++n;
  return n;
}

bool WordCache::state(Node node, qvl_core::transform::WordState& state) const noexcept {
  const NodeData& d = nodes_[node];
  if ((d.typing_flags & STATE) == 0) return false;
  // The state sits just past the typing text and its NUL, where add packed it.
  qvl_core::transform::unpack_state(text_.get() + d.typing_offset + d.typing_bytes + 1, state);
  return true;
}

bool WordCache::store(std::string_view text, std::uint32_t& offset, std::size_t room) {
  if (text_size_ + text.size() + room > TEXT_BYTES) return false;
  offset = static_cast<std::uint32_t>(text_size_);
  std::memcpy(text_.get() + text_size_, text.data(), text.size());
  text_size_ += text.size();
  return true;
}

void WordCache::clear() noexcept {
  // The allocations and the root node are kept, so later adds still allocate nothing.
  if (slots_.empty()) return;
  std::fill(slots_.begin(), slots_.end(), std::uint16_t{0});
  nodes_.resize(1);
  text_size_ = 0;
}

}  // namespace qvl_engine::session
