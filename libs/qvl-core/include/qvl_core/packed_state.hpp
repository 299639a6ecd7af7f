// A composer's word state in a few bytes, for keeping many of them: a state
// taken back from its bytes steps on as the state itself would.
#pragma once

#include <cstddef>

#include "qvl_core/transform.hpp"

namespace qvl_core::transform {

// The most bytes a packed state takes.
inline constexpr std::size_t PACKED_STATE_BYTES = 7 + MAX_KEYS + 2 * MAX_LETTERS;

// Writes `s` to `out`, which has room for PACKED_STATE_BYTES, and gives the
// bytes written; 0 when a key or a letter of it is past ASCII, which only
// ASCII keys guarantee.
std::size_t pack_state(const WordState& s, char* out) noexcept;
// The state packed at `bytes` into `s`.
void unpack_state(const char* bytes, WordState& s) noexcept;

}  // namespace qvl_core::transform
