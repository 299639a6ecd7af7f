#include "qvl_core/transform.hpp"
#include "qvl_english/english.hpp"
#include "qvl_unicode/unicode.hpp"
#include "vi_syllable/vi_syllable.hpp"

namespace qvl_english {

namespace {

// At most MAX_WORD letters of up to 3 bytes each, plus untransformed keys.
constexpr std::size_t TEXT_BYTES = 4 * MAX_WORD;

// `text` in lower case, in place; nothing when it does not fit.
class LowerText {
 public:
  explicit LowerText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const qvl_unicode::Decoded d = qvl_unicode::decode_at(text, pos);
      pos += d.length;
      const char32_t c = d.cp < 0x80 ? (d.cp >= U'A' && d.cp <= U'Z' ? d.cp + 0x20 : d.cp)
                                     : qvl_unicode::lower_single(d.cp);
      if (size_ + 4 > bytes_.size()) {
        ok_ = false;
        return;
      }
      size_ += qvl_unicode::encode_to(c, bytes_.data() + size_);
    }
  }

  bool ok() const noexcept { return ok_; }
  std::string_view view() const noexcept { return {bytes_.data(), size_}; }

 private:
  std::array<char, TEXT_BYTES> bytes_{};
  std::size_t size_ = 0;
  bool ok_ = true;
};

// The longest syllable, chướng, takes 9 bytes; anything longer is
// no syllable, and what is shorter fits the strings below without the heap.
constexpr std::size_t MAX_SYLLABLE_BYTES = 15;

// hunspell-vi writes hòa or hoà; the composer follows the tone style.
bool is_syllable(std::string_view word) {
  if (word.size() > MAX_SYLLABLE_BYTES) return false;
  if (vietnamese_syllables().contains(word)) return true;
  const auto [plain, tone] = vi_syllable::strip_tone(word);
  if (tone == 0) return false;
  for (const auto style : {vi_syllable::ToneStyle::Old, vi_syllable::ToneStyle::New}) {
    const std::string placed = vi_syllable::place_tone(plain, tone, style);
    if (placed != word && vietnamese_syllables().contains(placed)) return true;
  }
  return false;
}

bool same_as_keys(std::u32string_view keys, std::string_view text) noexcept {
  if (keys.size() != text.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view tone_before_coda(std::string_view usual,
                                  const qvl_core::rules::InputMethodSpec& spec,
                                  std::array<char, MAX_WORD>& buf) noexcept {
  if (usual.size() < 2 || usual.size() > buf.size() ||
      !spec.tone_of(static_cast<unsigned char>(usual.back()))) {
    return {};
  }
  constexpr std::string_view CODA_LETTERS = "cghmnpt";
  std::size_t coda = usual.size() - 1;
  while (coda > 0 && CODA_LETTERS.find(usual[coda - 1]) != std::string_view::npos) --coda;
  if (coda == usual.size() - 1) return {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < coda; ++i) buf[n++] = usual[i];
  buf[n++] = usual.back();
  for (std::size_t i = coda; i + 1 < usual.size(); ++i) buf[n++] = usual[i];
  return {buf.data(), n};
}

std::optional<KeyWord> KeyWord::of(std::u32string_view keys) noexcept {
  if (keys.empty() || keys.size() > MAX_WORD) return std::nullopt;
  KeyWord word;
  for (char32_t k : keys) {
    if (k >= U'A' && k <= U'Z') k += U'a' - U'A';
    if (k < U'a' || k > U'z') return std::nullopt;
    word.chars_[word.size_++] = static_cast<char>(k);
  }
  return word;
}

Verdict decide(std::u32string_view keys, std::string_view text,
               const qvl_core::rules::InputMethodSpec& spec, const UserWords& user) {
  if (same_as_keys(keys, text)) return Verdict::Unchanged;
  const std::optional<KeyWord> word = KeyWord::of(keys);
  if (!word || !(english_words().contains(word->view()) || user.english(word->view()))) {
    return Verdict::NotEnglish;
  }
  const LowerText lower(text);
  if (!lower.ok()) return Verdict::English;
  if (user.vietnamese(lower.view())) return Verdict::UserVietnamese;
  // A Vietnamese typist types a syllable with its marks doubled in place and
  // the tone key last or just before the final consonants; a key swallowed or
  // undone on the way, a tone key inside or before the vowels, or a syllable
  // nobody writes all mean English.
  if (is_syllable(lower.view())) {
    const std::optional<std::string> usual = qvl_core::transform::to_raw(lower.view(), spec);
    std::array<char, MAX_WORD> moved{};
    if (usual &&
        (*usual == word->view() || (usual->size() == word->view().size() &&
                                    tone_before_coda(*usual, spec, moved) == word->view()))) {
      return Verdict::TypedVietnamese;
    }
  }
  return Verdict::English;
}

}  // namespace qvl_english
