/*
 * Packs a WordState into a flat byte buffer and reads it back. The layout is a seven-byte header
 * of counts, stroke position, optional keys, flag bits and tone, then one byte per literal key and
 * two per letter. pack_state returns 0 for a state whose stroke position exceeds a byte or whose
 * keys or letter bases are not ASCII code points 1–127. unpack_state takes the counts from the
 * header as they stand.
 */
#include "qvl_core/packed_state.hpp"

#include <cstdint>

namespace qvl_core::transform {
namespace {

// The bytes: letters, literal keys, stroke_pos, undone_key, last_key (0 for
// none), the four flags, the tone; then the literal keys, one byte each;
// then the letters, two bytes each: the base, and the flags with the mark.
constexpr std::size_t HEADER = 7;
// Ties the buffer size to the largest state: seven header bytes, one per key up to MAX_KEYS, two
// per letter up to MAX_LETTERS.
static_assert(PACKED_STATE_BYTES == HEADER + MAX_KEYS + 2 * MAX_LETTERS);
constexpr std::uint8_t UNDONE = 1, LITERAL_REST = 2, TRANSFORMED = 4, STROKE_OPEN = 8;
constexpr std::uint8_t UPPER = 1, FROM_KEY = 2, PLAIN_U = 4, MARKED = 8;

// A key takes one byte and byte 0 stands for no key, so only code points 1–127 pass.
constexpr bool is_key(char32_t c) noexcept { return c != 0 && c < 0x80; }

}  // namespace

std::size_t pack_state(const WordState& s, char* out) noexcept {
  if (s.stroke_pos > UINT8_MAX || (s.undone_key && !is_key(*s.undone_key)) ||
      (s.last_key && !is_key(*s.last_key))) {
    // A return of 0 means nothing usable was packed; the loops below can also return 0 after
    // writing some bytes.
    return 0;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(out);
  bytes[0] = static_cast<std::uint8_t>(s.letters.size());
  bytes[1] = static_cast<std::uint8_t>(s.literal_keys.size());
  bytes[2] = static_cast<std::uint8_t>(s.stroke_pos);
  bytes[3] = static_cast<std::uint8_t>(s.undone_key.value_or(0));
  bytes[4] = static_cast<std::uint8_t>(s.last_key.value_or(0));
  bytes[5] = static_cast<std::uint8_t>(
      (s.undone ? UNDONE : 0) | (s.literal_rest ? LITERAL_REST : 0) |
      (s.transformed ? TRANSFORMED : 0) | (s.stroke_open ? STROKE_OPEN : 0));
  bytes[6] = s.tone;
  std::uint8_t* b = bytes + HEADER;
  for (char32_t k : s.literal_keys) {
    if (!is_key(k)) return 0;
    *b++ = static_cast<std::uint8_t>(k);
  }
  // The mark goes in the high nibble above the four flag bits, and MARKED tells no mark from mark
  // 0: an upper-case letter from a key with mark 2 gives 1|2|8|(2<<4) = 43.
  for (const Letter& l : s.letters) {
    if (!is_key(l.base)) return 0;
    *b++ = static_cast<std::uint8_t>(l.base);
    *b++ = static_cast<std::uint8_t>((l.upper ? UPPER : 0) | (l.from_key ? FROM_KEY : 0) |
                                     (l.plain_u ? PLAIN_U : 0) |
                                     (l.mark ? MARKED | static_cast<unsigned>(*l.mark) << 4 : 0));
  }
  // Bytes written: 3 letters and 2 literal keys give 7+2+6 = 15.
  return static_cast<std::size_t>(b - bytes);
}

void unpack_state(const char* bytes, WordState& s) noexcept {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes);
  const std::size_t letters = b[0];
  const std::size_t literal = b[1];
  s.stroke_pos = b[2];
  s.undone_key = b[3] != 0 ? std::optional<char32_t>(b[3]) : std::nullopt;
  s.last_key = b[4] != 0 ? std::optional<char32_t>(b[4]) : std::nullopt;
  s.undone = (b[5] & UNDONE) != 0;
  s.literal_rest = (b[5] & LITERAL_REST) != 0;
  s.transformed = (b[5] & TRANSFORMED) != 0;
  s.stroke_open = (b[5] & STROKE_OPEN) != 0;
  s.tone = b[6];
  b += HEADER;
  // Literal keys are read before letters, in the order pack_state wrote them.
  s.literal_keys.resize_for_overwrite(literal);
  for (char32_t& k : s.literal_keys) k = *b++;
  s.letters.resize_for_overwrite(letters);
  for (Letter& l : s.letters) {
    const std::uint8_t flags = b[1];
    l.base = b[0];
    l.upper = (flags & UPPER) != 0;
    l.from_key = (flags & FROM_KEY) != 0;
    l.plain_u = (flags & PLAIN_U) != 0;
    l.mark =
        (flags & MARKED) != 0 ? std::optional<Mark>(static_cast<Mark>(flags >> 4)) : std::nullopt;
    b += 2;
  }
}

}  // namespace qvl_core::transform
