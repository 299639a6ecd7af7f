/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "client_text.h"

#include <fcitx-utils/utf8.h>

namespace fcitx {

std::string_view lastLine(std::string_view text) {
  const size_t newline = text.find_last_of('\n');
  return newline == std::string_view::npos ? text : text.substr(newline + 1);
}

void ClientText::report(const std::optional<std::string>& line, uint64_t nowUs) {
  // No report (Firefox at times cannot read its text) says nothing about the
  // text: the last one stands, so that a late report equal to it is still
  // recognised as late.
  if (!line) {
    return;
  }
  lastReport_ = line;
  const bool quiet = nowUs - lastEffectUs_ >= kQuietUs;
  if (pending_) {
    if ((expected_ && *line == *expected_ && line != reportAtKey_) || quiet) {
      expected_ = *line;
      pending_ = false;
    }
    return;
  }
  // Only commits and deletions are under way: a different report is either
  // late or the application changed its text on its own.
  if (quiet && (!expected_ || *line != *expected_)) {
    expected_ = *line;
  }
}

void ClientText::committed(std::string_view text, uint64_t nowUs) {
  lastEffectUs_ = nowUs;
  if (expected_) {
    expected_->append(text);
    *expected_ = std::string(lastLine(*expected_));
  }
}

void ClientText::deleted(uint32_t chars, uint64_t nowUs) {
  lastEffectUs_ = nowUs;
  if (!expected_) {
    return;
  }
  const size_t length = utf8::lengthValidated(*expected_);
  if (length == utf8::INVALID_LENGTH || length < chars) {
    forget();
    return;
  }
  expected_->resize(static_cast<size_t>(utf8::ncharByteLength(expected_->begin(), length - chars)));
}

void ClientText::keyHandledByApplication(KeyEffect effect, std::string_view character,
                                         uint64_t nowUs) {
  if (effect == KeyEffect::Nothing) {
    return;
  }
  lastEffectUs_ = nowUs;
  pending_ = true;
  reportAtKey_ = lastReport_;
  if (!expected_) {
    return;
  }
  switch (effect) {
    case KeyEffect::Character:
      expected_->append(character);
      break;
    case KeyEffect::Backspace:
      if (expected_->empty()) {
        expected_.reset();
      } else {
        deleted(1, nowUs);
        pending_ = true;
      }
      break;
    case KeyEffect::NewLine:
      expected_->clear();
      break;
    case KeyEffect::Nothing:
    case KeyEffect::Unknown:
      expected_.reset();
      break;
  }
}

void ClientText::reset(uint64_t nowUs) {
  pending_ = true;
  reportAtKey_ = lastReport_;
  lastEffectUs_ = nowUs;
}

void ClientText::forget() {
  expected_.reset();
  pending_ = true;
}

}  // namespace fcitx
