/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "xim_pacing.h"

namespace fcitx {

bool ximEventFollows(uint32_t eventMs, uint64_t sentUs, uint64_t nowUs) {
  // The stamps wrap after 49 days: compare differences.
  const auto age = static_cast<int32_t>(static_cast<uint32_t>(nowUs / 1000) - eventMs);
  if (eventMs == 0 || age < -50 || age > 10'000) {
    return true;
  }
  return static_cast<int32_t>(eventMs - static_cast<uint32_t>(sentUs / 1000)) >= kXimAfterMs;
}

}  // namespace fcitx
