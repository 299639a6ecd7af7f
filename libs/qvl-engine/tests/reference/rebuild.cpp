/*
 * Turns composed Vietnamese text back into the keys that type it for a given input method. Each
 * character is split into base, mark, tone and case. Its base letter is typed, followed by the
 * mark key. One tone key, taken from the last toned letter, goes at the end. rebuild accepts the
 * keys only when composing them again gives exactly the same text.
 */
#include "qvl_unicode/unicode.hpp"
#include "reference/transform.hpp"

namespace qvl_reference::transform {

namespace {

bool is_ascii_letter(char32_t c) noexcept { return c >= U'a' && c <= U'z'; }

}  // namespace

std::optional<std::string> to_raw(std::string_view text, const InputMethodSpec& spec) {
  std::string keys;
  std::optional<vi_syllable::DecomposedChar> prev;
  std::uint8_t tone = 0;
  bool tone_upper = false;
  bool ok = true;
  qvl_unicode::for_each_char(text, [&](char32_t c) {
    if (!ok) return;
    const vi_syllable::DecomposedChar d = vi_syllable::decompose_char(c);
    // Any character whose base is not a–z makes the whole text unrebuildable.
    if (!is_ascii_letter(d.base)) {
      ok = false;
      return;
    }
    // The last toned letter decides, case included; the tone key goes after
    // every letter.
    if (d.tone != 0) {
      tone = d.tone;
      tone_upper = d.upper;
    }
    const char32_t letter = d.upper ? qvl_unicode::upper_single(d.base) : d.base;
    qvl_unicode::append_utf8(keys, letter);
    if (d.mark) {
      const auto key = spec.mark_key(d.base, *d.mark);
      if (!key) {
        ok = false;
        return;
      }
      // The mark key is upper-cased only when it is a letter and the marked letter is upper-case.
      qvl_unicode::append_utf8(
          keys, d.upper && is_ascii_letter(*key) ? qvl_unicode::upper_single(*key) : *key);
    } else if (prev && !prev->mark && prev->base == d.base &&
               spec.mark_key(d.base, Mark::Circumflex) == d.base) {
      // "aa" would type â: one more a takes the mark off again.
      qvl_unicode::append_utf8(keys, letter);
    }
    prev = d;
  });
  if (!ok) return std::nullopt;
  if (tone != 0) {
    const auto key = spec.tone_key(tone);
    if (!key) return std::nullopt;
    // The tone key follows the case of the last toned letter.
    qvl_unicode::append_utf8(
        keys, tone_upper && is_ascii_letter(*key) ? qvl_unicode::upper_single(*key) : *key);
  }
  return keys;
}

std::optional<std::u32string> rebuild(std::string_view text, const InputMethodSpec& spec,
                                      ComposeOptions options) {
  const auto raw = to_raw(text, spec);
  if (!raw) return std::nullopt;
  std::u32string keys = qvl_unicode::decode(*raw);
  // The check is not final, and any difference from the input text rejects the keys.
  if (transform(keys, spec, options, false).text != text) return std::nullopt;
  return keys;
}

}  // namespace qvl_reference::transform
