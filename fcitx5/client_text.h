/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_CLIENT_TEXT_H
#define QUORVEL_FCITX5_CLIENT_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fcitx {

// What the application's line before the cursor must read once everything
// sent to it has arrived. Applications over D-Bus report their text late:
// commits and deletions reach them in the order they were sent, but a key
// they handle themselves (one the input method let through or forwarded)
// can land before or after edits sent later. Until a report shows that such
// a key has been handled, nothing may be read from or deleted in the text.
class ClientText {
 public:
  // Quiet time after which a report that disagrees is taken as the truth.
  static constexpr uint64_t kQuietUs = 250'000;

  // The application's current report: its line before the cursor, or none.
  void report(const std::optional<std::string>& line, uint64_t nowUs);
  void committed(std::string_view text, uint64_t nowUs);
  void deleted(uint32_t chars, uint64_t nowUs);
  // A key the application handles itself: Enter starts a new line,
  // Backspace removes a character, a plain character is added; anything
  // else leaves the text unknown.
  enum class KeyEffect { Character, Backspace, NewLine, Nothing, Unknown };
  void keyHandledByApplication(KeyEffect effect, std::string_view character, uint64_t nowUs);
  // A focus change: what the application holds is unknown.
  void forget();
  // The application reset the input context: its cursor may have moved, so
  // the model waits for a report that agrees with it.
  void reset(uint64_t nowUs);

  // Nothing the application handles itself is under way and its text is
  // known: commits and deletions sent now land where the model says.
  bool settled() const { return !pending_ && expected_.has_value(); }
  // A key the application handles itself has not shown in a report yet.
  bool awaitingKey() const { return pending_; }
  // That key will show in a report, which will read otherwise than the one
  // before it; not so for Enter on an empty line, or where nothing is known.
  bool reportWillShowKey() const {
    return pending_ && expected_.has_value() && expected_ != reportAtKey_;
  }
  // A report since the last key the application handled itself reads
  // otherwise than the one before that key: the key, or one before it, has
  // been handled.
  bool reportChangedSinceKey() const { return lastReport_ != reportAtKey_; }
  // The application has reported its text at some time.
  bool reportsText() const { return lastReport_.has_value(); }
  const std::optional<std::string>& line() const { return expected_; }

 private:
  std::optional<std::string> expected_;
  bool pending_ = true;
  // The last report when the last key went to the application: a report
  // equal to it may predate that key.
  std::optional<std::string> reportAtKey_;
  std::optional<std::string> lastReport_;
  uint64_t lastEffectUs_ = 0;
};

// The part of a text after its last line break.
std::string_view lastLine(std::string_view text);

}  // namespace fcitx

#endif
