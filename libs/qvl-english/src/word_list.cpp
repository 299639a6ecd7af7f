/*
 * Builds the lookup tables behind the two embedded word lists and decodes their front-coded text.
 * The constructor walks every word through for_each and next_word and keeps only their hashes,
 * sorted and deduplicated, plus an index of where each value of the top bits begins. contains
 * hashes the query and scans one bucket. Each list is built on the first call of its accessor.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "embedded/english_word_list.hpp"
#include "embedded/vietnamese_syllable_list.hpp"
#include "qvl_english/english.hpp"

namespace qvl_english {

namespace {

// Lines that continue a block start with '0' plus the shared byte count.
constexpr bool continues_block(char c) noexcept { return c >= '0' && c <= 'O'; }

// Hashes are computed at run time for both the list and the query, so they only have to agree
// within one process.
std::uint64_t word_hash(std::string_view word) noexcept {
  return std::hash<std::string_view>{}(word);
}

}  // namespace

WordList::WordList(std::string_view data) : data_(data) {
  for_each([&](std::string_view w) { hashes_.push_back(word_hash(w)); });
  std::sort(hashes_.begin(), hashes_.end());
  hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
  // About two hashes per bucket.
  unsigned bits = 1;
  while (bits < 24 && (std::size_t{1} << (bits + 1)) <= hashes_.size()) ++bits;
  // The loop leaves between one and two hashes per bucket: 10000 hashes stop it at bits 13, giving
  // 8192 buckets indexed by the top 13 bits.
  bucket_shift_ = 64 - bits;
  // One extra entry closes the last bucket, so buckets_[b + 1] exists for every b that contains
  // computes.
  buckets_.assign((std::size_t{1} << bits) + 1, 0);
  std::size_t i = 0;
  for (std::size_t b = 0; b + 1 < buckets_.size(); ++b) {
    buckets_[b] = static_cast<std::uint32_t>(i);
    while (i < hashes_.size() && (hashes_[i] >> bucket_shift_) == b) ++i;
  }
  buckets_.back() = static_cast<std::uint32_t>(hashes_.size());
}

std::size_t WordList::next_word(std::size_t pos, std::array<char, WORD_BYTES>& buf,
                                std::size_t& len) const noexcept {
  std::size_t end = data_.find('\n', pos);
  if (end == std::string_view::npos) end = data_.size();
  std::string_view line = data_.substr(pos, end - pos);
  std::size_t shared = 0;
  if (!line.empty() && continues_block(line[0])) {
    // Clamped to the previous word's length, so only bytes that word wrote are reused.
    shared = std::min<std::size_t>(static_cast<std::size_t>(line[0] - '0'), len);
    line.remove_prefix(1);
  }
  const std::size_t n = std::min(line.size(), WORD_BYTES - shared);
  std::memcpy(buf.data() + shared, line.data(), n);
  len = shared + n;
  // Without a final line feed this is one past the end; for_each stops either way because pos is
  // no longer below data_.size().
  return end + 1;
}

bool WordList::contains(std::string_view word) const noexcept {
  if (hashes_.empty()) return false;
  const std::uint64_t h = word_hash(word);
  const std::size_t b = h >> bucket_shift_;
  for (std::size_t i = buckets_[b]; i < buckets_[b + 1]; ++i) {
    // Sorted order lets the first hash not below h settle it; a different word with the same hash
    // also answers true.
    if (hashes_[i] >= h) return hashes_[i] == h;
  }
  return false;
}

const WordList& english_words() noexcept {
  static const WordList list(quorvel_embedded::english_word_list());
  return list;
}

const WordList& vietnamese_syllables() noexcept {
  static const WordList list(quorvel_embedded::vietnamese_syllable_list());
  return list;
}

}  // namespace qvl_english
