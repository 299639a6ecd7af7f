// A composer's word state in a few bytes, for keeping many of them: a state
// taken back from its bytes steps on as the state itself would.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qvl_core/transform.hpp"

namespace qvl_core::transform {

// Appends `s` to `out`; false, leaving `out` as it was, when a key or a
// letter of it is past ASCII, which only ASCII keys guarantee.
bool pack_state(const WordState& s, std::string& out);
// The state packed at the start of `bytes` into `s`; the bytes it took.
std::size_t unpack_state(std::string_view bytes, WordState& s) noexcept;

}  // namespace qvl_core::transform
