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

// Two bits of a filter with 16 bits per word: about one absent word in 70
// gets past it.
std::uint64_t filter_hash(std::string_view word) noexcept {
  const std::uint64_t h = std::hash<std::string_view>{}(word);
  return h * 0x9E3779B97F4A7C15ull;
}

}  // namespace

std::string_view WordList::line_at(std::size_t pos) const noexcept {
  const std::size_t end = data_.find('\n', pos);
  return data_.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

std::size_t WordList::next_word(std::size_t pos, std::array<char, WORD_BYTES>& buf,
                                std::size_t& len) const noexcept {
  std::string_view line = line_at(pos);
  const std::size_t next = pos + line.size() + 1;
  std::size_t shared = 0;
  if (!line.empty() && continues_block(line[0])) {
    shared = std::min<std::size_t>(static_cast<std::size_t>(line[0] - '0'), len);
    line.remove_prefix(1);
  }
  const std::size_t n = std::min(line.size(), WORD_BYTES - shared);
  std::memcpy(buf.data() + shared, line.data(), n);
  len = shared + n;
  return next;
}

WordList::WordList(std::string_view data) : data_(data) {
  std::size_t words = 0;
  for (std::size_t pos = 0; pos < data_.size();) {
    if (!continues_block(data_[pos])) heads_.push_back(static_cast<std::uint32_t>(pos));
    ++words;
    const std::size_t end = data_.find('\n', pos);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  std::size_t bits = 64;
  while (bits < 16 * words) bits *= 2;
  filter_.assign(bits / 64, 0);
  filter_mask_ = bits - 1;
  for_each([&](std::string_view w) {
    const std::uint64_t h = filter_hash(w);
    for (const std::uint64_t b : {h & filter_mask_, (h >> 32) & filter_mask_}) {
      filter_[b / 64] |= std::uint64_t{1} << (b % 64);
    }
  });
}

bool WordList::may_contain(std::string_view word) const noexcept {
  const std::uint64_t h = filter_hash(word);
  for (const std::uint64_t b : {h & filter_mask_, (h >> 32) & filter_mask_}) {
    if ((filter_[b / 64] & (std::uint64_t{1} << (b % 64))) == 0) return false;
  }
  return true;
}

bool WordList::contains(std::string_view word) const noexcept {
  if (word.empty() || word.size() > WORD_BYTES || heads_.empty() || !may_contain(word)) {
    return false;
  }
  // The last block whose first word is not after `word`.
  const auto block = std::upper_bound(
      heads_.begin(), heads_.end(), word,
      [this](std::string_view w, std::uint32_t head) { return w < line_at(head); });
  if (block == heads_.begin()) return false;
  std::array<char, WORD_BYTES> buf{};
  std::size_t len = 0;
  std::size_t pos = next_word(*(block - 1), buf, len);
  while (true) {
    const int order = std::string_view(buf.data(), len).compare(word);
    if (order == 0) return true;
    if (order > 0 || pos >= data_.size() || !continues_block(data_[pos])) return false;
    pos = next_word(pos, buf, len);
  }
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
