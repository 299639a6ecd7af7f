/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "xim_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using fcitx::kXimAfterMs;
using fcitx::ximEventFollows;

// A message sent at 50,000 ms of the monotonic clock; the event arrives at
// 50,030 ms.
TEST(XimPacing, OnlyEventsStampedAfterTheMessageCount) {
  constexpr uint64_t kSentUs = 50'000'000;
  constexpr uint64_t kNowUs = 50'030'000;
  struct Case {
    const char* name;
    uint32_t eventMs;
    bool follows;
  };
  const Case cases[] = {
      {"typed before the message", 49'998, false},
      {"stamped just after, possibly ahead of it", 50'000 + kXimAfterMs - 1, false},
      {"stamped well after", 50'000 + kXimAfterMs, true},
      {"libX11's own event, no stamp", 0, true},
      {"a display with another clock, ahead", 900'000, true},
      {"a display with another clock, behind", 1'000, true},
      {"an old event sent back by libX11", 49'800, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ximEventFollows(c.eventMs, kSentUs, kNowUs), c.follows) << c.name;
  }
}

TEST(XimPacing, StampsWrapAround) {
  // The X server's 32-bit millisecond stamp wraps after 49 days.
  const uint64_t wrapUs = (uint64_t{1} << 32) * 1000;
  EXPECT_FALSE(ximEventFollows(0xffff'fff0u, wrapUs - 5'000, wrapUs + 20'000));
  EXPECT_TRUE(ximEventFollows(5, wrapUs - 10'000, wrapUs + 20'000));
}

}  // namespace
