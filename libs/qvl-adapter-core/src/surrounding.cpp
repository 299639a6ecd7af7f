/*
 * Converts positions in valid UTF-8 text between bytes, characters and UTF-16 units, and checks a
 * planned deletion before the cursor against the application's text. Two private walks do the
 * decoding: find_utf16 advances to an exact UTF-16 boundary, and walk_chars steps over a count of
 * characters. count_utf16 and valid_prefix_utf16 count from lead bytes without decoding. The
 * public conversions wrap these and pass nullopt through. check_replace combines utf16_prefix,
 * utf16_suffix and next_codepoint, and accepts a deletion only when it removes whole characters
 * ending at a collapsed cursor.
 */
#include "qvl_adapter_core/surrounding.hpp"

#include <cstring>

#include "qvl_unicode/unicode.hpp"

namespace qvl_adapter_core::surrounding {
namespace {

using qvl_unicode::decode_at;

// Characters above U+FFFF take a surrogate pair.
std::uint32_t utf16_units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Counts UTF-16 units from lead bytes alone, eight bytes at a time.
std::uint64_t count_utf16(std::string_view text) {
  std::uint64_t total = 0;
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes without an unaligned load. Byte order does not matter, because
    // the mask tests every byte.
    std::memcpy(&word, p + i, 8);
    // With no high bit set, all eight bytes are ASCII at one unit each. Otherwise each byte is
    // classified: a continuation byte 0x80–0xBF adds nothing, a lead byte below 0xF0 adds one, and
    // a four-byte lead adds two. So F0 9F 98 80 adds 2.
    if ((word & 0x8080808080808080ULL) == 0) {
      total += 8;
      continue;
    }
    for (std::size_t k = i; k < i + 8; ++k)
      total += p[k] < 0x80 ? 1 : p[k] < 0xC0 ? 0 : p[k] < 0xF0 ? 1 : 2;
  }
  // The final 0–7 bytes are classified one at a time in the same way.
  for (; i < text.size(); ++i) total += p[i] < 0x80 ? 1 : p[i] < 0xC0 ? 0 : p[i] < 0xF0 ? 1 : 2;
  return total;
}

// Where the walk to UTF-16 position u ends.
struct Boundary {
  std::size_t byte;
  std::uint32_t chars;
};

std::optional<Boundary> find_utf16(std::string_view text, std::uint32_t u) {
  std::uint64_t units = 0;
  std::uint32_t chars = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Tested before decoding, so u=0 stops at byte 0 and each character start is checked once.
    if (units == u) return Boundary{pos, chars};
    const auto d = decode_at(text, pos);
    units += utf16_units(d.cp);
    // Overshooting means u falls between the halves of a surrogate pair. In "a😀b" with u=2, the
    // count goes 1 after "a" and then 3.
    if (units > u) return std::nullopt;
    pos += d.length;
    ++chars;
  }
  // A u equal to the whole length gives the end of the text; any larger u gives nullopt.
  if (units == u) return Boundary{text.size(), chars};
  return std::nullopt;
}

// Walks n characters; also counts their UTF-16 units.
struct CharWalk {
  std::size_t byte;
  std::uint32_t utf16;
};

// Gives nullopt when the text has fewer than n characters; n=0 gives byte 0 and 0 units.
std::optional<CharWalk> walk_chars(std::string_view text, std::uint32_t n) {
  std::size_t pos = 0;
  std::uint32_t utf16 = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (pos >= text.size()) return std::nullopt;
    const auto d = decode_at(text, pos);
    utf16 += utf16_units(d.cp);
    pos += d.length;
  }
  return CharWalk{pos, utf16};
}

}  // namespace

std::optional<std::string_view> char_suffix(std::string_view text, std::uint32_t n) {
  const std::size_t count = qvl_unicode::char_count(text);
  if (count < n) return std::nullopt;
  // Here count >= n, so the walk to count-n characters cannot fail and the dereference holds. With
  // n=0 it returns the empty view at the end.
  const auto start = walk_chars(text, static_cast<std::uint32_t>(count - n));
  return text.substr(start->byte);
}

std::optional<std::string_view> utf16_prefix(std::string_view text, std::uint32_t u) {
  const auto b = find_utf16(text, u);
  if (!b) return std::nullopt;
  return text.substr(0, b->byte);
}

std::optional<std::string_view> utf16_suffix(std::string_view text, std::uint32_t u) {
  // Returns the empty view at once, without counting the text.
  if (u == 0) return std::string_view{};
  const std::uint64_t length = count_utf16(text);
  if (length < u) return std::nullopt;
  // The suffix must start on a boundary. In "a😀b" with u=2 the start is 4-2=2, inside the pair, so
  // the result is nullopt.
  const auto b = find_utf16(text, static_cast<std::uint32_t>(length - u));
  if (!b) return std::nullopt;
  return text.substr(b->byte);
}

std::optional<char32_t> next_codepoint(std::string_view text, std::uint32_t u) {
  const auto b = find_utf16(text, u);
  // A boundary at the very end of the text has no character after it.
  if (!b || b->byte >= text.size()) return std::nullopt;
  return decode_at(text, b->byte).cp;
}

bool is_word_codepoint(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '_';
  }
  return (cp >= 0x00C0 && cp <= 0x024F) || (cp >= 0x0300 && cp <= 0x036F) ||
         (cp >= 0x1E00 && cp <= 0x1EFF);
}

std::optional<std::size_t> char_to_byte_offset(std::string_view text, std::uint32_t n) {
  const auto w = walk_chars(text, n);
  if (!w) return std::nullopt;
  return w->byte;
}

std::optional<std::uint32_t> char_to_utf16_offset(std::string_view text, std::uint32_t n) {
  const auto w = walk_chars(text, n);
  if (!w) return std::nullopt;
  return w->utf16;
}

std::optional<std::size_t> utf16_to_byte_offset(std::string_view text, std::uint32_t u) {
  const auto b = find_utf16(text, u);
  if (!b) return std::nullopt;
  return b->byte;
}

std::optional<std::uint32_t> utf16_to_char_offset(std::string_view text, std::uint32_t u) {
  const auto b = find_utf16(text, u);
  if (!b) return std::nullopt;
  return b->chars;
}

std::uint32_t valid_prefix_utf16(std::string_view text, std::uint32_t n) noexcept {
  // Each byte but a continuation byte starts a character, and the four-byte
  // ones lie past U+FFFF.
  std::uint32_t units = 0;
  std::uint32_t chars = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    // The check runs at each lead byte before it is counted, so counting stops at the character
    // with index n. For "a😀b" and n=2, "a" and the emoji give 3 and "b" breaks. On a shorter text
    // the loop counts all of it.
    if (chars++ == n) break;
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::optional<std::uint32_t> char_suffix_utf16_len(std::string_view text, std::uint32_t n) {
  const auto s = char_suffix(text, n);
  if (!s) return std::nullopt;
  return utf16_len(*s);
}

std::uint32_t utf16_len(std::string_view text) {
  return static_cast<std::uint32_t>(count_utf16(text));
}

std::optional<VerifiedReplace> check_replace(std::string_view before, std::uint32_t u,
                                             const Surrounding& surrounding) {
  // Deleting nothing is never reported as a replacement.
  if (u == 0) return std::nullopt;
  // Any selection is refused outright.
  if (surrounding.cursor_utf16 != surrounding.anchor_utf16) return std::nullopt;
  const auto prefix = utf16_prefix(surrounding.text, surrounding.cursor_utf16);
  // The cursor lies past the text or inside a surrogate pair.
  if (!prefix) return std::nullopt;
  // When before is empty, the tail is cut from the text before the cursor itself. The match below
  // then holds by construction, and only the boundary and word checks can refuse.
  const std::string_view source = before.empty() ? *prefix : before;
  const auto tail = utf16_suffix(source, u);
  if (!tail) return std::nullopt;
  // The bytes to delete must equal the end of the text before the cursor. "chào" against a field
  // ending in "chao" fails here.
  if (tail->size() > prefix->size() || !prefix->ends_with(*tail)) return std::nullopt;
  // Deleting before a cursor that stands inside a word would split the word.
  if (const auto next = next_codepoint(surrounding.text, surrounding.cursor_utf16);
      next && is_word_codepoint(*next)) {
    return std::nullopt;
  }
  // delete_chars counts scalar values: deleting "a😀" is 3 UTF-16 units but 2 characters.
  return VerifiedReplace{std::string(*tail), u,
                         static_cast<std::uint32_t>(qvl_unicode::char_count(*tail))};
}

}  // namespace qvl_adapter_core::surrounding
