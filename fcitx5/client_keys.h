/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_CLIENT_KEYS_H
#define QUORVEL_FCITX5_CLIENT_KEYS_H

#include <fcitx-utils/key.h>
#include <fcitx/inputcontext.h>
#include <fcitx/instance.h>

namespace fcitx {

// The symbol of a key as the client sees it. Fcitx's XIM frontend reads a
// key's symbol from its own keyboard state, whose modifiers can lag behind
// the client's at typing speed (Shift+1 arrives as "1" with Shift held);
// the event's modifiers are the client's own. The symbol is read again from
// the keymap under those modifiers. Keys of other frontends, and keys
// without a code, keep their symbol.
KeySym clientKeySym(Instance* instance, InputContext& ic, const Key& key);

}  // namespace fcitx

#endif
