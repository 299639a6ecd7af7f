// The end-of-word hook of the english_words option.
#include "qvl_engine/session.hpp"
#include "qvl_english/english.hpp"

namespace qvl_engine::session {

namespace {

// The session's word lists: its English set, and the words the user added to
// its Vietnamese set (the built-in ones hold á, ì, đi and the like, which must
// not outweigh as, if, did).
class SessionWords final : public qvl_english::UserWords {
 public:
  explicit SessionWords(const ports::Dictionary& dictionary) : dictionary_(dictionary) {}

  bool english(std::string_view word) const override { return dictionary_.is_english(word); }
  bool vietnamese(std::string_view word) const override {
    return dictionary_.is_vietnamese(word) &&
           !ports::WordListDictionary::shared_default()->is_vietnamese(word);
  }

 private:
  const ports::Dictionary& dictionary_;
};

}  // namespace

bool ImeSession::english_kept(std::string_view text) const {
  if (!config_.english_words || gave_up_) return false;
  return qvl_english::keep_as_typed(raw_, text, *spec_, SessionWords(*ports_.dictionary));
}

}  // namespace qvl_engine::session
