/*
 * Checks the surrounding conversions on small fixed texts with multi-byte and astral characters.
 * They include every cut position in "a😀b" and the agreement of the lead-byte count with the
 * decoding walk. They also cover the word ranges at their edges and each way check_replace
 * refuses.
 */
#include "qvl_adapter_core/surrounding.hpp"

#include <gtest/gtest.h>

namespace s = qvl_adapter_core::surrounding;
using std::nullopt;
using std::optional;
using std::string_view;

namespace {
const string_view kSmiley =
    "a\xF0\x9F\x98\x80"
    "b";                                      // a😀b: UTF-16 lengths 1, 2, 1
// Four characters in six bytes: ệ takes three.
const string_view kViet = "vi\xE1\xBB\x87t";  // việt
}  // namespace

TEST(Surrounding, CharSuffix) {
  // In "tiếng", ế is three bytes, so the last three characters start at byte 2.
  EXPECT_EQ(s::char_suffix("ti\xE1\xBA\xBFng", 2), "ng");
  EXPECT_EQ(s::char_suffix("ti\xE1\xBA\xBFng", 3), "\xE1\xBA\xBFng");
  EXPECT_EQ(s::char_suffix("ab", 3), nullopt);
  EXPECT_EQ(s::char_suffix("", 0), "");
  // The last two characters of "a😀b" take 2 + 1 = 3 units; four characters of a three-character
  // text give nullopt.
  EXPECT_EQ(s::char_suffix_utf16_len(kSmiley, 2), 3u);
  EXPECT_EQ(s::char_suffix_utf16_len(kSmiley, 4), nullopt);
}

TEST(Surrounding, Utf16CutsRefuseToSplitSurrogatePairs) {
  struct Case {
    std::uint32_t u;
    optional<string_view> prefix, suffix;
    optional<std::uint32_t> chars;
    optional<std::size_t> bytes;
  };
  // Each row gives the prefix and suffix of length u, then the character and byte offsets of u. At
  // u=2 both cuts fall inside the pair (the suffix starts at 4-2=2), and u=5 is past the 4 units.
  const Case cases[] = {
      {0, "", "", 0, 0},
      {1, "a", "b", 1, 1},
      {2, nullopt, nullopt, nullopt, nullopt},
      {3, "a\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80"
       "b",
       2, 5},
      {4, kSmiley, kSmiley, 3, 6},
      {5, nullopt, nullopt, nullopt, nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    EXPECT_EQ(s::utf16_prefix(kSmiley, c.u), c.prefix);
    EXPECT_EQ(s::utf16_suffix(kSmiley, c.u), c.suffix);
    EXPECT_EQ(s::utf16_to_char_offset(kSmiley, c.u), c.chars);
    EXPECT_EQ(s::utf16_to_byte_offset(kSmiley, c.u), c.bytes);
  }
  // The text's units are 1 + 2 + 1.
  EXPECT_EQ(s::utf16_len(kSmiley), 4u);
  EXPECT_EQ(s::utf16_suffix("", 1), nullopt);
  // Below, 8 ASCII units, 2 for the emoji, 8 more and 4 for việt give 22 from 26 bytes. The first
  // eight bytes take the all-ASCII path, and the last two bytes take the byte-by-byte tail.
  EXPECT_EQ(s::utf16_prefix("", 0), "");
  // Long texts take the eight-bytes-at-a-time path.
  EXPECT_EQ(s::utf16_len("abcdefgh\xF0\x9F\x98\x80"
                         "abcdefgh"
                         "vi\xE1\xBB\x87t"),
            22u);
}

TEST(Surrounding, CharacterOffsets) {
  // Character 3 ends after byte 5 (v, i, three-byte ệ), 4 is the end of the text, and 5 lies past
  // it.
  EXPECT_EQ(s::char_to_byte_offset(kViet, 3), 5u);
  EXPECT_EQ(s::char_to_byte_offset(kViet, 4), 6u);
  EXPECT_EQ(s::char_to_byte_offset(kViet, 5), nullopt);
  // The emoji is one character but two UTF-16 units.
  EXPECT_EQ(s::char_to_utf16_offset("\xF0\x9F\x98\x80"
                                    "a",
                                    1),
            2u);
  EXPECT_EQ(s::char_to_utf16_offset("\xF0\x9F\x98\x80"
                                    "a",
                                    2),
            3u);
  EXPECT_EQ(s::char_to_utf16_offset("\xF0\x9F\x98\x80"
                                    "a",
                                    3),
            nullopt);
  // UTF-16 position 2 lies just after the four bytes of the emoji.
  EXPECT_EQ(s::utf16_to_byte_offset("\xF0\x9F\x98\x80"
                                    "a",
                                    2),
            4u);
  EXPECT_EQ(s::next_codepoint("ab", 1), U'b');
  EXPECT_EQ(s::next_codepoint("ab", 2), nullopt);
  EXPECT_EQ(s::next_codepoint(kSmiley, 1), U'\U0001F600');
  // Position 2 is inside the emoji's surrogate pair, so no character starts there.
  EXPECT_EQ(s::next_codepoint(kSmiley, 2), nullopt);
}

// The engine's own text is counted from lead bytes alone; the count agrees
// with the decoding walk, and covers all of a text shorter than asked.
TEST(Surrounding, WellFormedPrefixesCountAsTheDecodingWalkDoes) {
  // value_or covers an n beyond the text. For "việt" and n=6 the walk gives nullopt, and both
  // sides should be 4. The empty text gives 0 for every n.
  for (const string_view text : {kSmiley, kViet, string_view()}) {
    for (std::uint32_t n = 0; n < 7; ++n) {
      EXPECT_EQ(s::valid_prefix_utf16(text, n),
                s::char_to_utf16_offset(text, n).value_or(s::utf16_len(text)))
          << text << " " << n;
    }
  }
}

TEST(Surrounding, WordCodepoints) {
  // The ranges are whole blocks, so Đ, ß and U+00D7 from Latin-1 count. So do the combining mark
  // U+0301 and U+1EA1 from Latin Extended Additional.
  for (char32_t c :
       {U'_', U'7', U'a', U'Z', U'\u0110', U'\u00DF', U'\u00D7', U'\u0301', U'\u1EA1', U'\u024F'}) {
    EXPECT_TRUE(s::is_word_codepoint(c)) << static_cast<std::uint32_t>(c);
  }
  // Each false case lies just outside a range (U+00BF below Latin-1 letters, U+0250 after
  // Extended-B, U+1F00 after Extended Additional) or is punctuation or another script.
  for (char32_t c :
       {U'-', U' ', U'\u00BF', U'\u03B1', U'\u2019', U'\u20AC', U'\u0250', U'\u1F00'}) {
    EXPECT_FALSE(s::is_word_codepoint(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(Surrounding, CheckReplace) {
  const string_view xin = "xin chao";
  struct Case {
    const char* name;
    string_view before;
    std::uint32_t u;
    s::Surrounding field;
    optional<s::VerifiedReplace> expected;
  };
  // Fields are {text, cursor, anchor} in UTF-16 units. In "xa😀" with the cursor at 4, deleting 3
  // units removes "a😀", which is 2 characters; deleting 1 unit would cut the pair. An 8-byte tail
  // cannot end a 4-byte prefix, and "ao" has only 2 of the 4 units asked for.
  const Case cases[] = {
      {"matches", "chao", 4, {xin, 8, 8}, s::VerifiedReplace{"chao", 4, 4}},
      {"word character after the cursor", "chao", 4, {"xin chaox", 8, 8}, nullopt},
      {"space after the cursor",
       "chao",
       4,
       {"xin chao ti\xE1\xBA\xBFp", 8, 8},
       s::VerifiedReplace{"chao", 4, 4}},
      {"selection", "chao", 4, {xin, 8, 4}, nullopt},
      {"byte mismatch", "ch\xC3\xA0o", 4, {xin, 8, 8}, nullopt},
      {"empty before text", "", 4, {xin, 8, 8}, s::VerifiedReplace{"chao", 4, 4}},
      {"nothing to delete", "chao", 0, {xin, 8, 8}, nullopt},
      {"cursor off the text", "chao", 4, {xin, 9, 9}, nullopt},
      {"deletion longer than the field", "xin chao", 8, {"chao", 4, 4}, nullopt},
      {"before text shorter than the deletion", "ao", 4, {xin, 8, 8}, nullopt},
      {"astral character counted once",
       "a\xF0\x9F\x98\x80",
       3,
       {"xa\xF0\x9F\x98\x80", 4, 4},
       s::VerifiedReplace{"a\xF0\x9F\x98\x80", 3, 2}},
      {"cut inside a surrogate pair",
       "a\xF0\x9F\x98\x80",
       1,
       {"xa\xF0\x9F\x98\x80", 4, 4},
       nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s::check_replace(c.before, c.u, c.field), c.expected) << c.name;
  }
}
