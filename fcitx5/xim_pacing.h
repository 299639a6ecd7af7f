/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_XIM_PACING_H
#define QUORVEL_FCITX5_XIM_PACING_H

#include <cstdint>

namespace fcitx {

// An XIM client shows what the input method sends it in order only when it
// has taken each message before the next one comes, and the input method
// learns that a message was taken only from the client's next event. Fcitx
// holds the client's events after a forwarded key only until the first
// reply the client sends, and a commit brings a reply of its own, so the
// first events after a commit may be ones the client sent before it took
// it; and a busy X server can pass the message on after key events it
// stamped later. The X server stamps each event in milliseconds of its
// monotonic clock, the one of this machine (a tick late at most): an event
// stamped kXimAfterMs after the message went out reached the client behind
// it. Stamps that do not follow this clock (a display on another machine,
// none at all) are not read, and every event counts.
inline constexpr int32_t kXimAfterMs = 10;
bool ximEventFollows(uint32_t eventMs, uint64_t sentUs, uint64_t nowUs);

}  // namespace fcitx

#endif
