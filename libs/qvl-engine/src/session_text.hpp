// Small text helpers shared by the session's sources.
#pragma once

#include <cstddef>
#include <string_view>

#include "qvl_unicode/unicode.hpp"

namespace qvl_engine::session::text {

constexpr bool is_ascii_letter(char32_t c) noexcept {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool is_ascii_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

inline std::size_t chars(std::string_view s) noexcept { return qvl_unicode::char_count(s); }

constexpr bool is_continuation(char byte) noexcept {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// chars() of a text the session built itself, valid UTF-8 by construction:
// every byte but the continuation bytes starts a character.
constexpr std::size_t valid_chars(std::string_view s) noexcept {
  std::size_t n = 0;
  for (char byte : s) n += is_continuation(byte) ? 0 : 1;
  return n;
}

// Byte offset where the last character of a UTF-8 text starts.
inline std::size_t last_char_start(std::string_view s) noexcept {
  std::size_t pos = s.size();
  while (pos > 0) {
    --pos;
    if (!is_continuation(s[pos])) break;
  }
  return pos;
}

}  // namespace qvl_engine::session::text
