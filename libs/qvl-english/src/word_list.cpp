#include <algorithm>
#include <cstring>

#include "embedded/english_word_list.hpp"
#include "embedded/vietnamese_syllable_list.hpp"
#include "qvl_english/english.hpp"

namespace qvl_english {

namespace {

// Lines that continue a block start with '0' plus the shared byte count.
constexpr bool continues_block(char c) noexcept { return c >= '0' && c <= 'O'; }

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

// The start of the first block at or after `pos`, or the end of the data.
std::size_t WordList::next_head(std::size_t pos) const noexcept {
  if (pos != 0 && data_[pos - 1] != '\n') {
    pos = data_.find('\n', pos);
    if (pos == std::string_view::npos) return data_.size();
    ++pos;
  }
  while (pos < data_.size() && continues_block(data_[pos])) {
    pos = data_.find('\n', pos);
    if (pos == std::string_view::npos) return data_.size();
    ++pos;
  }
  return pos;
}

bool WordList::contains(std::string_view word) const noexcept {
  if (word.empty() || word.size() > WORD_BYTES || data_.empty()) return false;
  // Binary search over the blocks by their first word, found from byte offsets.
  std::size_t lo = 0;
  std::size_t hi = data_.size();
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t head = next_head(mid);
    if (head >= hi) {
      hi = mid;
    } else if (line_at(head) <= word) {
      lo = head;
    } else {
      hi = head;
    }
  }
  std::array<char, WORD_BYTES> buf{};
  std::size_t len = 0;
  std::size_t pos = next_word(lo, buf, len);
  while (true) {
    const int order = view(buf, len).compare(word);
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
