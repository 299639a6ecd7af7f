/*
 * Fills the glyph table once by composing each base letter a–z with every mark code, tone and
 * case, storing each code point with its UTF-8 bytes, and keeps the toneless lower-case form per
 * base and mark for plain().
 */
#include "glyphs.hpp"

#include "qvl_unicode/unicode.hpp"
#include "vi_syllable/internal_error.hpp"

namespace qvl_core::transform::detail {

GlyphTable::GlyphTable() {
  for (char32_t base = U'a'; base <= U'z'; ++base) {
    for (std::uint8_t m = 0; m < MARKS; ++m) {
      for (std::uint8_t tone = 0; tone < TONES; ++tone) {
        for (bool upper : {false, true}) {
          // Same index as at(): base 'b', mark 1, upper, tone 2 gives ((1*5+1)*2+1)*6+2 = 80.
          Glyph& g =
              table_[((static_cast<std::size_t>(base - U'a') * MARKS + m) * 2 + (upper ? 1 : 0)) *
                         TONES +
                     tone];
          g.cp = vi_syllable::compose_char(base, mark_of_code(m), tone, upper);
          std::array<char, 4> bytes{};
          g.length = static_cast<std::uint8_t>(qvl_unicode::encode_to(g.cp, bytes.data()));
          if (g.length > g.utf8.size()) throw vi_syllable::InternalError("glyph outside the BMP");
          for (std::size_t i = 0; i < g.utf8.size(); ++i) g.utf8[i] = bytes[i];
          if (tone == 0 && !upper) plain_[static_cast<std::size_t>(base - U'a') * MARKS + m] = g.cp;
        }
      }
    }
  }
}

}  // namespace qvl_core::transform::detail
