// Every letter the composer can show, worked out once: its code point and
// its UTF-8 bytes, so that rendering a word costs a table read per letter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vi_syllable/vi_syllable.hpp"

namespace qvl_core::transform::detail {

// 0 for no mark, then the four marks.
constexpr std::uint8_t mark_code(std::optional<vi_syllable::Mark> mark) noexcept {
  return mark ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(*mark) + 1) : 0;
}
constexpr std::optional<vi_syllable::Mark> mark_of_code(std::uint8_t code) noexcept {
  if (code == 0) return std::nullopt;
  return static_cast<vi_syllable::Mark>(code - 1);
}
inline constexpr std::uint8_t HORN = mark_code(vi_syllable::Mark::Horn);

constexpr bool is_latin_lower(char32_t c) noexcept { return c >= U'a' && c <= U'z'; }

struct Glyph {
  char32_t cp;
  std::array<char, 3> utf8;  // every composed letter lies in the BMP
  std::uint8_t length;
};

class GlyphTable {
 public:
  static constexpr std::size_t MARKS = 5;
  static constexpr std::size_t TONES = 6;

  // Built on first use.
  static const GlyphTable& get() {
    static const GlyphTable table;
    return table;
  }

  // `base` in a–z, `mark` a mark code, `tone` 0–5.
  const Glyph& at(char32_t base, std::uint8_t mark, std::uint8_t tone, bool upper) const noexcept {
    return table_[((static_cast<std::size_t>(base - U'a') * MARKS + mark) * 2 + (upper ? 1 : 0)) *
                      TONES +
                  tone];
  }

  // The lower-case letter without tone, for the grammar.
  char32_t plain(char32_t base, std::uint8_t mark) const noexcept {
    return plain_[static_cast<std::size_t>(base - U'a') * MARKS + mark];
  }

 private:
  GlyphTable();
  std::array<Glyph, 26 * MARKS * 2 * TONES> table_;
  std::array<char32_t, 26 * MARKS> plain_;
};

}  // namespace qvl_core::transform::detail
