// English words typed among Vietnamese: whether a finished word goes back to
// the keys that typed it. Pure functions over the keys and the composer's
// result; the two lists are indexed once, on first use, and after that a
// verdict allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qvl_core/rules.hpp"

namespace qvl_english {

// Longest word the English list holds: longer words are never transformed.
inline constexpr std::size_t MAX_WORD = 24;

// A sorted, front-coded word list (the format is described in
// scripts/gen-english-lists.py). Building it keeps a sorted table of the
// words' 64-bit hashes, bucketed by their top bits, so that a lookup is a
// hash and a probe or two; two words sharing a hash, the only way to a wrong
// answer, are one chance in 10^14 per lookup.
class WordList {
 public:
  explicit WordList(std::string_view data);

  bool contains(std::string_view word) const noexcept;
  // Every word in order; `f` gets a view valid for the call.
  template <class F>
  void for_each(F&& f) const {
    std::array<char, WORD_BYTES> buf{};
    std::size_t len = 0;
    for (std::size_t pos = 0; pos < data_.size();) {
      pos = next_word(pos, buf, len);
      f(std::string_view(buf.data(), len));
    }
  }
  std::size_t size_bytes() const noexcept { return data_.size(); }

 private:
  static constexpr std::size_t WORD_BYTES = 128;

  // Decodes the line at `pos` on top of the previous word; returns the next line.
  std::size_t next_word(std::size_t pos, std::array<char, WORD_BYTES>& buf,
                        std::size_t& len) const noexcept;

  std::string_view data_;
  std::vector<std::uint64_t> hashes_;   // sorted
  std::vector<std::uint32_t> buckets_;  // where each top-bits value starts in hashes_
  unsigned bucket_shift_ = 63;
};

// Debian's large American English list (wamerican-large), lower case.
const WordList& english_words() noexcept;
// The Vietnamese syllables in use (hunspell-vi), lower case, NFC.
const WordList& vietnamese_syllables() noexcept;

// The keys of a word in lower case, when they are ASCII letters only (no
// other keys can spell an English word) and at most MAX_WORD of them.
class KeyWord {
 public:
  static std::optional<KeyWord> of(std::u32string_view keys) noexcept;
  std::string_view view() const noexcept { return {chars_.data(), size_}; }

 private:
  std::array<char, MAX_WORD> chars_{};
  std::size_t size_ = 0;
};

// The usual keys of a syllable (tone key last) with the tone key moved to just
// before the final consonants, the other common order: tieengs → tieesng.
// Written into `buf`; empty when the keys end in no tone key or have no final
// consonant.
std::string_view tone_before_coda(std::string_view usual,
                                  const qvl_core::rules::InputMethodSpec& spec,
                                  std::array<char, MAX_WORD>& buf) noexcept;

// The user's own word lists, asked with lower-case words.
class UserWords {
 public:
  virtual bool english(std::string_view word) const = 0;
  virtual bool vietnamese(std::string_view word) const = 0;

 protected:
  ~UserWords() = default;
};

enum class Verdict : std::uint8_t {
  NotEnglish,       // the keys spell no English word: the text stands
  Unchanged,        // the text is the keys as typed
  UserVietnamese,   // the user's Vietnamese list has the text
  TypedVietnamese,  // a Vietnamese syllable typed the usual way: the text stands
  English,          // give the keys back as typed
};

// What becomes of a finished word typed as `keys` under `spec`, which the
// composer turned into `text`.
Verdict decide(std::u32string_view keys, std::string_view text,
               const qvl_core::rules::InputMethodSpec& spec, const UserWords& user);

inline bool keep_as_typed(std::u32string_view keys, std::string_view text,
                          const qvl_core::rules::InputMethodSpec& spec, const UserWords& user) {
  return decide(keys, text, spec, user) == Verdict::English;
}

}  // namespace qvl_english
